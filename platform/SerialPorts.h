// The serial ports of this computer, as the operating system's device tree lists them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Name of the environment variable that, when set and not empty, replaces the sysfs root "/sys" (tests
// point it at a folder of their own).
inline constexpr const char* kSysfsRootVariable = "ZELVO_SYSFS_ROOT";

// The ttys of <sysfsRoot>/class/tty that have a device link (a driver behind them, unlike the virtual
// consoles and pseudo-terminals), as "/dev/<name>" in byte order of the names. A missing folder lists
// nothing.
std::vector<std::string> serialPortPaths(const std::string& sysfsRoot);
// The same under $ZELVO_SYSFS_ROOT, else "/sys".
std::vector<std::string> serialPortPaths();

}  // namespace platform
