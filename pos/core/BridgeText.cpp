/*
 * Filters text byte by byte into a new string.
 */
#include "pos/core/BridgeText.h"

namespace pos::core {

std::string clean_bridge_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, or accented letters could compare negative and be dropped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '^') continue;
        out += c;
    }
    return out;
}

}  // namespace pos::core
