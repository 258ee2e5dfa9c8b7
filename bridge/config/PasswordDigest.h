// Password digest of the settings dialog's users: Base64 of the SHA-256 of the password's bytes.
#pragma once

#include <string>

namespace zelvo {

// `password` holds Windows-1250 bytes; the result is always 44 characters. Throws std::runtime_error
// (without the password in its text) when libcrypto fails.
std::string passwordDigest(const std::string& password);

}  // namespace zelvo
