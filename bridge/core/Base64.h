// Base64 (RFC 4648, standard alphabet) and the tilde-hex notation of raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelvo::core {

// Padded, no line breaks.
std::string base64Encode(const void* data, std::size_t length);
// Lenient: stops at the first '=' or byte outside the alphabet and returns what came before.
std::vector<unsigned char> base64Decode(const std::string& text);
// "~1B~74" for the bytes 0x1B 0x74: a tilde and two upper-case hex digits per byte.
std::string toTildeHex(const std::string& bytes);

}  // namespace zelvo::core
