// RX7100N: the eKasa bridge, with its windows, or without them when ZELVO_HEADLESS is 1 (servers, CI,
// the demo).
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "bridge/app/BridgeShell.h"
#include "bridge/ui/WindowedBridge.h"

int main() {
    const char* headless = std::getenv("ZELVO_HEADLESS");
    if (!headless || std::string_view(headless) != "1") return zelvo::ui::runWindowedBridge();
    // Before any thread starts, so that only the shell's wait receives them.
    BridgeShell::blockStopSignals();
    BridgeShell shell(std::cerr,
                      BridgeShell::reconnectIntervalFrom(std::getenv(BridgeShell::kReconnectVariable)));
    return shell.run();
}
