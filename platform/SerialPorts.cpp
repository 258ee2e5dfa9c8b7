/*
 * Walks the tty class folder of a sysfs tree and turns the entries backed by a device into sorted
 * /dev paths.
 */
#include "platform/SerialPorts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::vector<std::string> serialPortPaths(const std::string& sysfsRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(fs::path(sysfsRoot) / "class" / "tty", error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        // Kept apart from error, so that one unreadable entry is skipped and does not end the
        // walk.
        std::error_code ignored;
        if (fs::exists(entries->path() / "device", ignored))
            names.push_back(entries->path().filename().string());
    }
    // Byte order puts ttyS10 before ttyS2.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back("/dev/" + name);
    return paths;
}

std::vector<std::string> serialPortPaths() {
    const char* root = std::getenv(kSysfsRootVariable);
    return serialPortPaths(root && *root ? root : "/sys");
}

}  // namespace platform
