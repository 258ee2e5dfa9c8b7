/*
 * Finds the folder of the running program, taking the environment's override first and otherwise
 * cutting the executable's path at its last slash.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string executablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink does not say when it cuts the text, so a result that fills the buffer, 256 of
        // 256 bytes, is read again with 512.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);  // may have been cut short
    }
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string programFolder() {
    if (const char* overridden = std::getenv(kProgramDirVariable); overridden && *overridden) {
        return withoutTrailingSlashes(overridden);
    }
    const std::string exe = executablePath();
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    // A program directly under the root yields "/", since an empty text means that no folder was
    // found.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace platform
