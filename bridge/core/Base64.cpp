/*
 * Converts bytes to Base64 and back, and to tilde-hex. Encoder and decoder both work on a 24-bit
 * group that holds three bytes or four 6-bit values. The decoder computes each value from
 * character ranges instead of searching the alphabet, so the two must stay in step.
 */
#include "bridge/core/Base64.h"

namespace zelvo::core {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // Rounds up to whole groups of four characters: 32 bytes give 34 / 3 * 4 = 44.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    const std::size_t rest = length - i;
    if (rest > 0) {
        // One byte left over gives two characters and "==", two bytes give three and "=": "A"
        // becomes "QQ==" and "AB" becomes "QUI=".
        unsigned group = bytes[i] << 16;
        if (rest == 2) group |= bytes[i + 1] << 8;
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::vector<unsigned char> base64Decode(const std::string& text) {
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (const char ch : text) {
        const int value = valueOf(static_cast<unsigned char>(ch));
        if (value < 0) break;  // '=', line breaks and strangers all end the text
        group = (group << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(group >> 16));
            out.push_back(static_cast<unsigned char>(group >> 8));
            out.push_back(static_cast<unsigned char>(group));
            group = 0;
            count = 0;
        }
    }
    // A single leftover character carries 6 bits, less than a byte, and is dropped. Otherwise the
    // shift lines the bits up as in a full group: "QQ" leaves 0x410, and 12 bits further left that
    // is 0x410000, whose top byte is "A".
    if (count >= 2) {
        group <<= 6 * (4 - count);
        out.push_back(static_cast<unsigned char>(group >> 16));
        if (count == 3) out.push_back(static_cast<unsigned char>(group >> 8));
    }
    return out;
}

std::string toTildeHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index.
        const auto b = static_cast<unsigned char>(ch);
        out += '~';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace zelvo::core
