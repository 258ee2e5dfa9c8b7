// Reading a whole file without exceptions.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The whole content of `path`, or nothing when it cannot be opened or a read fails (a folder, or a
// /proc file whose process ended after the open). Reads until the end rather than trusting the size,
// which /proc files give as 0. Never throws but for memory.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace platform
