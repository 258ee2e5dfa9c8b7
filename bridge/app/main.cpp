// RX7100N: the eKasa bridge, run without windows.
#include <cstdlib>
#include <iostream>

#include "bridge/app/BridgeShell.h"

int main() {
    // Before any thread starts, so that only the shell's wait receives them.
    BridgeShell::blockStopSignals();
    BridgeShell shell(std::cerr,
                      BridgeShell::reconnectIntervalFrom(std::getenv(BridgeShell::kReconnectVariable)));
    return shell.run();
}
