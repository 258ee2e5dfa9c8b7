// UTF-8 text to the single-byte code page of a locale, and to Windows-1250 in particular.
#pragma once

#include <locale>
#include <string>

namespace zelvo::bill {

// A locale whose wide-character narrowing writes Windows-1250 bytes ('?' where the page has none).
const std::locale& windows1250Locale();

// UTF-8 text up to its terminating zero, one byte per character in the locale's code page ('?' for what
// the page lacks); std::range_error("bad conversion") for invalid UTF-8.
std::string utf8ToLocale(const char* utf8, const std::locale& locale);

// FmException -1228 when the Windows-1250 locale cannot be built; invalid UTF-8 as utf8ToLocale.
std::string toWindows1250(const std::string& utf8);

}  // namespace zelvo::bill
