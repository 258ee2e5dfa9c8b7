// RX7100N: the eKasa bridge, with its windows, or without them when ZELVO_HEADLESS is 1 (servers, CI,
// the demo).
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "bridge/app/BridgeShell.h"
#include "bridge/ui/WindowedBridge.h"
#include "platform/Version.h"

using zelvo::app::BridgeShell;

namespace {

// Goes to stdout when asked for and to stderr after a bad argument; neither place adds a newline,
// so the text ends with its own.
constexpr const char* kUsage =
    "usage: RX7100N [--help | --version]\n"
    "The eKasa bridge: takes bills from a point of sale and registers them through the PPEKK.\n"
    "It reads its settings from its program folder (ZELVO_PROGRAM_DIR, else its own folder):\n"
    "qorvcfg.ini and config.ini. ZELVO_HEADLESS=1 runs it without windows; README lists the\n"
    "environment and the exit statuses, docs/bill-interface.md the bills it takes.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view argument = argv[1];
        // The option must stand alone: "--help x" falls through to the error below, which names
        // --help.
        if (argc == 2 && argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argc == 2 && argument == "--version") {
            std::cout << "RX7100N " << platform::kSuiteVersion << "\n";
            return 0;
        }
        std::cerr << "RX7100N: unknown argument '" << argument << "'\n" << kUsage;
        // 2 is not among the statuses of BridgeShell, so a caller can tell a bad command line from
        // a failed start.
        return 2;
    }
    const char* headless = std::getenv("ZELVO_HEADLESS");
    // Just the exact text "1" selects the shell; unset, empty, "0" or "true" open the windows.
    if (!headless || std::string_view(headless) != "1") return zelvo::ui::runWindowedBridge();
    // Before any thread starts, so that only the shell's wait receives them.
    BridgeShell::blockStopSignals();
    // The shell keeps a reference to the stream, which must outlive it, as std::cerr does. An
    // unset variable arrives as a null pointer.
    BridgeShell shell(std::cerr,
                      BridgeShell::reconnectIntervalFrom(std::getenv(BridgeShell::kReconnectVariable)));
    return shell.run();
}
