// A file's whole content as bytes, read or replaced in one call.
#pragma once

#include <fstream>
#include <string>

#include "platform/ReadFile.h"

namespace test_support {

// Empty when the file cannot be read, as a /proc file of a process that ended during the read.
inline std::string readFile(const std::string& path) { return platform::readWholeFile(path).value_or(""); }

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace test_support
