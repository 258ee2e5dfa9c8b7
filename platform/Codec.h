// Conversions between UTF-8 / UTF-16 and the Windows-1250 bytes the bridge keeps its text in.
#pragma once

#include <string>
#include <string_view>

namespace platform::codec {

// '?' for characters Windows-1250 lacks; throws std::range_error("bad conversion") on invalid UTF-8.
std::string utf8ToWindows1250(std::string_view utf8);
std::string windows1250ToUtf8(std::string_view bytes);
std::u16string windows1250ToUtf16(std::string_view bytes);
// For values that come as UTF-8 beside Windows-1250 labels; throws std::range_error("bad conversion") on
// invalid UTF-8.
std::u16string utf8ToUtf16(std::string_view utf8);
// '?' for characters Windows-1250 lacks, lone surrogates included.
std::string utf16ToWindows1250(std::u16string_view text);

}  // namespace platform::codec
