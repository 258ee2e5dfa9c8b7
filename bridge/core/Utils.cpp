/*
 * Converts numbers, local times, typed keys and code-page bytes into the forms the bridge
 * exchanges. Both lenient number readers first reduce their input to digits, minus signs and full
 * stops, then hand it to readDecimal, so the locale never affects the result. parseDateTime walks
 * one position through the text with readField and readLiteral, each moving it only on success.
 * Nothing is remembered between calls, though the time functions depend on the process's time zone
 * and userDecimalSeparator on the environment's locale.
 */
#include "bridge/core/Utils.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::core {

namespace {

// Code points of the code page 852 bytes 0x80..0xFF.
constexpr char16_t kCp852High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // F8
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Zero is a valid digit, so anything else is reported as -1 and callers test for >= 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading blanks, an optional 0x, then hexadecimal digits up to the first other byte (no sign); the
// low 8 bits of that number, however many digits it has.
unsigned char readHexItem(const std::string& item) {
    std::size_t i = 0;
    while (i < item.size() && isBlank(item[i])) ++i;
    // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" therefore reads
    // as its 0 and stops at the x.
    if (i + 2 < item.size() && item[i] == '0' && (item[i + 1] == 'x' || item[i + 1] == 'X') &&
        hexValue(item[i + 2]) >= 0) {
        i += 2;
    }
    unsigned value = 0;
    for (; i < item.size() && hexValue(item[i]) >= 0; ++i) {
        // Masking at each step keeps the value below 256, so a long item cannot overflow: "0x128"
        // goes 0x1, 0x12, then 0x128 cut to 0x28.
        value = (value * 16 + static_cast<unsigned>(hexValue(item[i]))) & 0xFFu;
    }
    return static_cast<unsigned char>(value);
}

// Reads a number field of at most maxDigits digits (leading blanks skipped) within [lo, hi].
bool readField(const std::string& text, std::size_t& pos, int maxDigits, int lo, int hi, int& out) {
    // Works on a copy of the position, so a failed read leaves both pos and out as they were.
    std::size_t i = pos;
    while (i < text.size() && text[i] == ' ') ++i;
    int value = 0;
    int digits = 0;
    // Digits beyond maxDigits stay unread and make the next readLiteral fail: of "123" with a
    // limit of 2, the 3 is left where a separator is expected.
    while (i < text.size() && digits < maxDigits && isDigitChar(text[i])) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || value < lo || value > hi) return false;
    pos = i;
    out = value;
    return true;
}

bool readLiteral(const std::string& text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Reads `text` (optional minus, digits, optional point and digits) from its start as a double. A
// number too large for a double reads as the largest value of its sign, so range checks refuse it
// rather than seeing 0; one too small to tell from zero reads as 0. False when nothing can be read.
bool readDecimal(const std::string& text, double& value, const char*& end) {
    // from_chars ignores the locale and stops at the first character that does not fit; end lets
    // the caller see whether anything was left over.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    end = result.ptr;
    if (result.ec == std::errc()) return true;
    if (result.ec != std::errc::result_out_of_range) return false;
    // Out of range leaves value unset and does not say in which direction, so the digits must
    // tell: one other than 0 before the point means too large, none means too small.
    const bool negative = text.front() == '-';
    bool large = false;
    for (const char* p = text.data() + (negative ? 1 : 0); p < end && *p != '.'; ++p) large |= *p != '0';
    value = large ? std::numeric_limits<double>::max() : 0.0;
    if (negative) value = -value;
    return true;
}

}  // namespace

char16_t userDecimalSeparator() {
    char16_t separator = u'.';
    // The empty name selects the environment's locale without changing the one the process runs
    // in. If that locale cannot be loaded, the full stop stands.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return separator;
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    // Only a separator of one ASCII byte fits the single char16_t without decoding; a longer one
    // leaves the full stop.
    if (radix != nullptr && radix[0] != '\0' && static_cast<unsigned char>(radix[0]) < 0x80 &&
        radix[1] == '\0') {
        separator = static_cast<char16_t>(radix[0]);
    }
    // radix may point into the locale's own data, so the locale is released only after the byte
    // has been copied.
    freelocale(user);
    return separator;
}

std::string doubleToString(double value, std::int16_t decimals) {
    const int precision = decimals < 0 ? 0 : decimals;
    // The largest double has 309 digits before the point; 330 leaves room for them, the sign and
    // the point besides the decimals.
    std::string out(static_cast<std::size_t>(precision) + 330, '\0');
    auto result =
        std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, precision);
    out.resize(result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - out.data()) : 0);
    return out;
}

long double uniToLongDouble(const std::u16string& text) {
    std::string kept;
    bool separatorSeen = false;
    for (char16_t ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            kept += static_cast<char>(ch);
        } else if (ch == u'.' || ch == u',') {
            // The first separator of either kind becomes the user's own, which the conversion then reads
            // back as the decimal point; here that point is the full stop of the C locale.
            if (!separatorSeen) kept += '.';
            separatorSeen = true;
        } else if (ch == u'-') {
            // A minus after anything already kept is dropped, and so is a second one. "-1 234,50"
            // is kept as "-1234.50".
            if (kept.empty()) kept += '-';
        }
    }
    if (kept.empty()) return 0;
    double value = 0;
    const char* end = nullptr;
    if (!readDecimal(kept, value, end) || end != kept.data() + kept.size()) return 0;
    return value;
}

long double strToLongDouble(const std::string& text) {
    std::string kept;
    bool minusSeen = false;
    for (char c : text) {
        if (isDigitChar(c)) {
            kept += c;
        } else if (c == '.' || c == ',') {
            kept += '.';
        } else if (c == '-' && !minusSeen) {
            // Unlike in uniToLongDouble, a minus in the middle is kept and ends the number there:
            // "12-3" reads as 12, and "12.5.3" as 12.5.
            kept += '-';
            minusSeen = true;
        }
    }
    double value = 0;
    const char* end = nullptr;
    return readDecimal(kept, value, end) ? value : 0;
}

std::int64_t toCents(double amount) {
    // The sign is set aside because the integer division below truncates; adding half a cent
    // rounds away from zero only for a magnitude.
    const double magnitude = std::fabs(amount);
    std::int64_t cents = 0;
    // Below this limit the millionths stay under 1e18 and fit 64 bits. Infinity and NaN fail both
    // this comparison and the next, and so end at the largest value.
    if (magnitude < 1e12) {
        const std::int64_t millionths = std::llround(magnitude * 1e6);
        // 1.005 is held slightly low, yet becomes 1005000 millionths; adding 5000 and dividing by
        // 10000 gives 101 cents.
        cents = (millionths + 5'000) / 10'000;
    } else {
        // Far beyond every amount limit, where millionths would not fit: whole cents are near enough.
        cents = magnitude < 9e16 ? std::llround(magnitude * 100) : std::numeric_limits<std::int64_t>::max();
    }
    return amount < 0 ? -cents : cents;
}

std::int64_t vatCents(std::int64_t grossCents, std::int64_t percent) {
    // Refusing percentages of zero or less also keeps the divisor above 100.
    if (grossCents == 0 || percent <= 0) return 0;
    // |gross| * p / (100 + p), a remainder of half the divisor or more going up.
    const __int128 magnitude = grossCents < 0 ? -static_cast<__int128>(grossCents) : grossCents;
    // 128 bits hold the product of any two 64-bit values. For 1000 cents at 20 percent, 20000 /
    // 120 is 166 with remainder 80; doubled, that is 160, at least 120, so the result is 167.
    const __int128 divisor = 100 + static_cast<__int128>(percent);
    const __int128 product = magnitude * percent;
    const auto vat =
        static_cast<std::int64_t>(product / divisor + (product % divisor * 2 >= divisor ? 1 : 0));
    return grossCents < 0 ? -vat : vat;
}

std::u16string commaToDot(const std::u16string& text) {
    std::u16string out = text;
    auto pos = out.find(u',');
    if (pos != std::u16string::npos) out[pos] = u'.';
    return out;
}

std::string formatLabelledTime(const std::time_t& time) {
    std::tm tm{};
    if (localtime_r(&time, &tm) == nullptr) return {};
    return formatLabelledTime(tm);
}

std::string localTimeNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[64];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, length);
}

std::string formatLabelledTime(const std::tm& tm) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out =
        "Rok: " + std::to_string(tm.tm_year + 1900L) + " Mesiac: " + std::to_string(tm.tm_mon + 1);
    out += W1250(" Deň: ").str() + std::to_string(tm.tm_mday);
    out += W1250(" Čas: ").str() + clock;
    return out;
}

std::tm localStandardTime(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return {};
    if (local.tm_isdst <= 0) return local;
    // The same wall clock read as standard time lies later by the summer shift; the standard offset is
    // the summer one less that shift.
    std::tm asStandard = local;
    // Set on a copy, because mktime may rewrite the fields it is given and local is still needed
    // as the fallback.
    asStandard.tm_isdst = 0;
    const std::time_t later = std::mktime(&asStandard);
    if (later == -1) return local;
    // With a summer offset of 7200 s and a shift of 3600 s, this adds 3600 s to time: 12:00 on the
    // summer clock is 10:00 UTC, and comes out as 11:00.
    const std::time_t shifted = time + local.tm_gmtoff - (later - time);
    std::tm standard{};
    // The offset is already inside shifted, so it is broken down as UTC; the local conversion
    // would add it twice.
    if (gmtime_r(&shifted, &standard) == nullptr) return local;
    standard.tm_isdst = 0;
    return standard;
}

std::tm parseDateTime(const std::string& full) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Anything after an embedded NUL byte is ignored.
    const std::string text = full.substr(0, full.find('\0'));
    std::size_t pos = 0;
    int value = 0;
    if (!readField(text, pos, 4, 0, 9999, value)) return tm;
    // Each field is stored as soon as it is read, so "2025-03-07" alone gives that date with the
    // present time of day.
    tm.tm_year = value - 1900;
    if (!readLiteral(text, pos, '-') || !readField(text, pos, 2, 1, 12, value)) return tm;
    tm.tm_mon = value - 1;
    if (!readLiteral(text, pos, '-') || !readField(text, pos, 2, 1, 31, value)) return tm;
    tm.tm_mday = value;
    if (!readLiteral(text, pos, 'T') || !readField(text, pos, 2, 0, 23, value)) return tm;
    tm.tm_hour = value;
    if (!readLiteral(text, pos, ':') || !readField(text, pos, 2, 0, 59, value)) return tm;
    tm.tm_min = value;
    // The range up to 61 leaves room for leap seconds.
    if (!readLiteral(text, pos, ':') || !readField(text, pos, 2, 0, 61, value)) return tm;
    tm.tm_sec = value;
    return tm;
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

bool isAllDigits(const std::string& text) {
    // Without this check an empty text would pass as a number.
    if (text.empty()) return false;
    for (char c : text) {
        if (!isDigitChar(c)) return false;
    }
    return true;
}

std::string digitsOnly(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (isDigitChar(c)) out += c;
    }
    return out;
}

namespace {

// Every byte of text in one of the pattern's ranges, read straight from the pattern at every byte.
bool matchesPatternRanges(std::string_view text, std::string_view pattern) {
    // Reached only for patterns of more than eight ranges, so the rule for a pattern without
    // ranges is left to matchesCharRanges.
    for (char c : text) {
        const auto b = static_cast<signed char>(c);
        bool inside = false;
        for (std::size_t i = 1; i + 1 < pattern.size() && !inside; ++i) {
            inside = pattern[i] == '-' && static_cast<signed char>(pattern[i - 1]) <= b &&
                     b <= static_cast<signed char>(pattern[i + 1]);
        }
        if (!inside) return false;
    }
    return true;
}

}  // namespace

bool matchesCharRanges(std::string_view text, std::string_view pattern) {
    // The ranges gathered once, without allocating, for the patterns of a few ranges that callers use.
    constexpr std::size_t kGathered = 8;
    // As signed values, bytes from 0x80 up are negative and sort below ASCII, so a range from a
    // letter up to such a byte matches nothing.
    signed char low[kGathered];
    signed char high[kGathered];
    std::size_t ranges = 0;
    // A '-' at either end of the pattern has no neighbour on one side and forms no range.
    for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '-') continue;
        if (ranges == kGathered) return matchesPatternRanges(text, pattern);
        low[ranges] = static_cast<signed char>(pattern[i - 1]);
        high[ranges] = static_cast<signed char>(pattern[i + 1]);
        ++ranges;
    }
    // A pattern without any range restricts nothing, so every text passes.
    if (ranges == 0) return true;
    for (char c : text) {
        const auto b = static_cast<signed char>(c);
        bool inside = false;
        for (std::size_t r = 0; r < ranges && !inside; ++r) inside = low[r] <= b && b <= high[r];
        if (!inside) return false;
    }
    return true;
}

// A refused character is left unchanged. Callers that omit decimalSeparator have the locale loaded
// anew on each call.
bool numericKeyFilter(char16_t& ch, char16_t decimalSeparator) {
    if (ch >= u'0' && ch <= u'9') return true;
    if (ch == u'.' || ch == u',') {
        ch = decimalSeparator;
        return true;
    }
    return false;
}

// Takes key codes, not characters: 46 is Delete here but also the character code of '.', so the
// two must not be mixed.
bool isControlKey(std::uint16_t key) {
    switch (key) {
        case 8:
        case 9:
        case 13:
        case 37:
        case 39:
        case 45:
        case 46:
            return true;
        default:
            return false;
    }
}

std::string cp852ToAnsi(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        // Without the unsigned cast, a high byte could be negative where char is signed and would
        // miss the table. 0x82 takes entry 2, U+00E9.
        const auto byte = static_cast<unsigned char>(c);
        wide += byte < 0x80 ? static_cast<char16_t>(byte) : kCp852High[byte - 0x80];
    }
    return platform::codec::utf16ToWindows1250(wide);
}

std::string hexListToBytes(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    // An empty item between commas yields a zero byte, while a trailing comma adds nothing:
    // "0x02,,0x28" gives three bytes, "0x02," one.
    while (pos < text.size()) {
        std::size_t comma = text.find(',', pos);
        std::size_t end = comma == std::string::npos ? text.size() : comma;
        out += static_cast<char>(readHexItem(text.substr(pos, end - pos)));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string withoutControls(std::string text) {
    std::erase_if(text, [](char c) {
        // Compared as unsigned, so that Windows-1250 letters from 0x80 up are not taken for values
        // below 32 and dropped.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
    return text;
}

}  // namespace zelvo::core
