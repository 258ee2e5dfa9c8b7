// Start-up check that the shared libraries the bridge needs can be loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// File names of the OpenSSL libraries the bridge links: libcrypto first, then libssl.
std::vector<std::string> openSslLibraryNames();

// Loads each library by file name, in order, and keeps it loaded for the life of the process. The name
// of the first one that does not load, or nothing when all load.
std::optional<std::string> firstMissingLibrary(const std::vector<std::string>& names);

}  // namespace platform
