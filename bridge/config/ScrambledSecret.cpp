/*
 * Turns a password into its stored text and back. Each byte is shifted by a table entry picked by
 * its position and followed by one filler byte, and the pairs are then Base64 encoded. Reading
 * back skips the fillers and subtracts the same entries, so a change to the table or the pairing
 * makes values already stored unreadable.
 */
#include "bridge/config/ScrambledSecret.h"

#include <random>
#include <vector>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/core/Base64.h"

using zelvo::core::base64Decode;
using zelvo::core::base64Encode;

namespace zelvo::config {

using defaults::kScrambleTable;

std::string scrambleValue(const std::string& plain) {
    std::random_device device;
    std::mt19937 engine(device());
    return scrambleValue(plain, [&engine] { return static_cast<std::uint32_t>(engine()); });
}

std::string scrambleValue(const std::string& plain, const FillerSource& filler) {
    std::vector<unsigned char> scrambled;
    scrambled.reserve(plain.size() * 2);
    for (std::size_t p = 0; p < plain.size(); ++p) {
        // The sum wraps modulo 256 and the subtraction undoes it: 250 shifted by 10 is stored as
        // 4, and 4 - 10 gives 250 again.
        scrambled.push_back(static_cast<unsigned char>(static_cast<unsigned char>(plain[p]) +
                                                       kScrambleTable[p % kScrambleTable.size()]));
        scrambled.push_back(static_cast<unsigned char>(filler() & 0xFFu));
    }
    return base64Encode(scrambled.data(), scrambled.size());
}

std::string unscrambleValue(const std::string& stored) {
    const std::vector<unsigned char> decoded = base64Decode(stored);
    std::string plain;
    plain.reserve(decoded.size() / 2 + 1);
    for (std::size_t i = 0; i < decoded.size(); i += 2) {  // odd positions hold fillers
        const auto offset = kScrambleTable[(i / 2) % kScrambleTable.size()];
        plain.push_back(static_cast<char>(static_cast<unsigned char>(decoded[i] - offset)));
    }
    return plain;
}

}  // namespace zelvo::config
