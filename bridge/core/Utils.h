// Number, time, character and code-page conversions used all over the bridge.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zelvo::core {

// The decimal separator of the user's regional settings (LC_NUMERIC of the environment).
char16_t userDecimalSeparator();

// Fixed-point text with exactly `decimals` digits after a full stop; never grouped, never an exponent.
std::string doubleToString(double value, std::int16_t decimals);

// Lenient reading of typed text: the first '.' or ',' is the decimal separator (whichever the user's own
// is), later ones are dropped, a minus counts only in front; 0 when nothing can be read. A number too
// large for a double reads as the largest double of its sign.
long double uniToLongDouble(const std::u16string& text);

// Lenient reading of bill text: every '.' or ',' becomes a full stop, the first minus stays where it is,
// and the longest number at the start of what is kept is read; 0 when nothing can be read. A number too
// large for a double reads as the largest double of its sign.
long double strToLongDouble(const std::string& text);

// An amount in whole cents, halves away from zero. The amount is first taken to a millionth, so a cent
// amount (or a half cent) that a double holds a little below its decimal value counts as that value.
std::int64_t toCents(double amount);

// The VAT contained in a gross amount at a whole percentage, in whole cents with halves away from zero,
// computed exactly.
std::int64_t vatCents(std::int64_t grossCents, std::int64_t percent);

// The text with its first comma replaced by a full stop.
std::u16string commaToDot(const std::u16string& text);

// "Rok: 2025 Mesiac: 3 Deň: 7 Čas: 09:05:02" in local time, as Windows-1250 bytes.
std::string formatLabelledTime(const std::time_t& time);
// The same text of a broken-down time.
std::string formatLabelledTime(const std::tm& broken);
// The breakdown that a value made by mktime with tm_isdst 0 came from: the local standard time's
// digits, on summer dates too (where a plain local breakdown runs one shift ahead).
std::tm localStandardTime(std::time_t time);
// The local time now in a strftime `format` (at most 63 bytes of text).
std::string localTimeNow(const char* format);

// "%Y-%m-%dT%H:%M:%S" read over the current local time; fields after a misfit keep the current values.
std::tm parseDateTime(const std::string& text);

bool isDigitChar(char c);
bool isAllDigits(const std::string& text);
std::string digitsOnly(const std::string& text);

// Every byte of text lies in one of the "x-y" ranges of pattern ("0-9a-zA-Z"); bytes compare signed.
bool matchesCharRanges(std::string_view text, std::string_view pattern);

// Digits pass; '.' and ',' pass as the user's decimal separator (replaced in place).
bool numericKeyFilter(char16_t& ch, char16_t decimalSeparator = userDecimalSeparator());

// Backspace, Tab, Enter, Left, Right, Insert, Delete.
bool isControlKey(std::uint16_t key);

// PPEKK texts in code page 852 to Windows-1250 ('?' where Windows-1250 has no such letter).
std::string cp852ToAnsi(const std::string& text);

// "0x02,0x01,0x28" -> bytes; each comma-separated item read as a hexadecimal number, its low byte kept.
std::string hexListToBytes(const std::string& text);

// A text from the device or the link as it may go into an answer file, a journal, a log or a screen:
// without control characters (bytes below 32 and 127), which would break its lines and fields.
std::string withoutControls(std::string text);

}  // namespace zelvo::core
