// Windows-1250 bytes of a UTF-8 string literal, converted at compile time.
// Usage: std::string text = W1250("Aplikácia je už spustená");  (a character outside the code page fails
// to compile)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Cp1250Table.h"

namespace platform::codec {

template <std::size_t N>
struct Cp1250Text {
    char bytes[N]{};  // never longer than the UTF-8 source
    std::size_t size = 0;

    consteval explicit Cp1250Text(const char (&utf8)[N]) {
        const std::size_t length = N - 1;  // without the terminating zero
        std::size_t pos = 0;
        while (pos < length) {
            const long cp = detail::decodeUtf8(utf8, length, pos);
            if (cp < 0) throw "W1250: invalid UTF-8 in literal";
            const int byte = detail::cp1250ByteOf(static_cast<char32_t>(cp));
            if (byte < 0) throw "W1250: character outside Windows-1250";
            bytes[size++] = static_cast<char>(byte);
        }
    }

    constexpr std::string_view view() const { return {bytes, size}; }
    constexpr const char* c_str() const { return bytes; }
    std::string str() const { return std::string(bytes, size); }
    constexpr operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }
};

}  // namespace platform::codec

#define W1250(literal) (::platform::codec::Cp1250Text<sizeof(literal)>(literal))
