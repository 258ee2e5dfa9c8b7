/*
 * Converts text between UTF-8, UTF-16 and Windows-1250, one character at a time and without state
 * kept between calls. Conversions into Windows-1250 write '?' for a character the code page lacks,
 * whereas UTF-8 that cannot be decoded throws std::range_error and gives no partial result. Both
 * UTF-8 readers rely on decodeUtf8 to move the position forward.
 */
#include "platform/Codec.h"

#include <stdexcept>

#include "platform/Cp1250Table.h"

namespace platform::codec {

namespace {

char byteOf(char32_t cp) {
    const int byte = detail::cp1250ByteOf(cp);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

// The unsigned cast must come first: where char is signed, byte 0x8A would be negative and pass
// for ASCII. As unsigned it picks entry 0x0A of the table.
char16_t codePointOf(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x80 ? char16_t{b} : detail::kCp1250High[b - 0x80];
}

// Three bytes are enough for a 16-bit value. U+0160 takes two, C5 A0; U+20AC takes three, E2 82
// AC.
void appendUtf8(std::string& out, char16_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string utf8ToWindows1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const long cp = detail::decodeUtf8(utf8, utf8.size(), pos);
        if (cp < 0) throw std::range_error("bad conversion");
        out += byteOf(static_cast<char32_t>(cp));
    }
    return out;
}

std::string windows1250ToUtf8(std::string_view bytes) {
    std::string out;
    // An estimate only; the string grows by itself when many characters need three bytes.
    out.reserve(bytes.size() * 2);
    for (char byte : bytes) appendUtf8(out, codePointOf(byte));
    return out;
}

std::u16string windows1250ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes) out += codePointOf(byte);
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const long cp = detail::decodeUtf8(utf8, utf8.size(), pos);
        if (cp < 0) throw std::range_error("bad conversion");
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 leaves 0xF600 after the subtraction and becomes the pair D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf16ToWindows1250(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the end counts
        // as a lone one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;  // a pair stands for one character beyond the code page
            out += '?';
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += '?';
        } else {
            out += byteOf(unit);
        }
    }
    return out;
}

}  // namespace platform::codec
