/*
 * Converts UTF-8 to single-byte text in two steps: decode to wide characters, then narrow them
 * through the ctype facet of a locale. toWindows1250 supplies a locale whose facet is replaced by
 * one that looks up the codec's table.
 */
#include "bridge/bill/EKasaText.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "bridge/core/FmException.h"
#include "platform/Cp1250Table.h"

namespace zelvo::bill {

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

// Narrowing through the codec's one table of the code page.
class Cp1250Ctype : public std::ctype<wchar_t> {
  protected:
    char do_narrow(wchar_t c, char dfault) const override {
        const int byte = platform::codec::detail::cp1250ByteOf(static_cast<char32_t>(c));
        return byte < 0 ? dfault : static_cast<char>(byte);
    }
    // The range form is a separate virtual, so it needs its own override to reach the table;
    // utf8ToLocale calls this one.
    const wchar_t* do_narrow(const wchar_t* low, const wchar_t* high, char dfault, char* to) const override {
        for (; low != high; ++low, ++to) *to = do_narrow(*low, dfault);
        return high;
    }
};

}  // namespace

const std::locale& windows1250Locale() {
    // Built once, on first use. The locale owns the facet and deletes it, so there is no delete
    // here.
    static const std::locale locale(std::locale::classic(), new Cp1250Ctype);
    return locale;
}

std::string utf8ToLocale(const char* utf8, const std::locale& locale) {
    const std::size_t size = utf8 ? std::strlen(utf8) : 0;
    std::wstring wide;
    // Each character takes at least one byte, so the byte count is enough room.
    wide.reserve(size);
    std::size_t pos = 0;
    while (pos < size) {
        const long cp = platform::codec::detail::decodeUtf8(utf8, size, pos);
        if (cp < 0) throw std::range_error("bad conversion");
        wide += static_cast<wchar_t>(cp);
    }
    std::string out(wide.size(), '\0');
    std::use_facet<std::ctype<wchar_t>>(locale).narrow(wide.data(), wide.data() + wide.size(), '?',
                                                       out.data());
    return out;
}

std::string toWindows1250(const std::string& utf8) {
    const std::locale* locale = nullptr;
    // Only building the locale is guarded; std::range_error from the conversion below reaches the
    // caller unchanged.
    try {
        locale = &zelvo::bill::windows1250Locale();
    } catch (const std::exception& e) {
        throw FmException(code::kMissingLocale, std::string("Missing locale .1250: ") + e.what());
    }
    return utf8ToLocale(utf8.c_str(), *locale);
}

}  // namespace zelvo::bill
