/*
 * Converts between numbers and text, with the decimal separator of floating point values given by
 * the caller. strToFloat checks the syntax itself and passes a normalised copy to readCDouble;
 * strToInt works digit by digit, and both throw ConversionError for malformed or too large input.
 * In the other direction, floatToStr and floatToStrF take rounded digits from decimalOf and
 * arrange them in plain or exponent notation. signOf adds the minus last, since only the finished
 * text shows whether the value rounded to zero.
 */
#include "bridge/core/NumberConversions.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zelvo::core {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void notFloat(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

// strtod in the "C" locale, whatever LC_NUMERIC says.
double readCDouble(const std::string& text, bool& overflow) {
    // Created once, even under concurrent first calls, and kept for the life of the process.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    const double value = strtod_l(text.c_str(), nullptr, c);
    // ERANGE also reports results too small for a double; only infinite ones count as overflow, so
    // "1e-999" is accepted.
    overflow = errno == ERANGE && std::isinf(value);
    return value;
}

// The magnitude rounded to `significant` digits: the digits and the decimal exponent of the first.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal decimalOf(double magnitude, int significant) {
    char buffer[64];
    // Rounding may carry into the exponent: 9.99 to two digits prints as 1.0e+01, giving "10" and
    // 1. The loop below skips non-digits, so the printed decimal point does not matter.
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, magnitude);
    Decimal d;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (isDigit(*p)) d.digits += *p;
    if (*p == 'e') d.exponent = std::atoi(p + 1);
    return d;
}

std::string signOf(double value, const std::string& body) {
    // -0.001 shown with two decimals is "0.00", so it gets no minus.
    const bool zero = std::none_of(body.begin(), body.end(), [](char c) { return c >= '1' && c <= '9'; });
    return (value < 0 && !zero ? "-" : "") + body;
}

std::string specialText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

}  // namespace

char userSeparatorByte() {
    const char16_t separator = userDecimalSeparator();
    // A separator outside ASCII does not fit the one byte the converters work with, so the full
    // stop stands in.
    return separator < 0x80 ? static_cast<char>(separator) : '.';
}

double strToFloat(std::string_view text, char separator) {
    std::size_t i = 0;
    std::string plain;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) plain += text[i];
    if (i < text.size() && text[i] == separator) {
        plain += '.';
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) plain += text[i];
    }
    // Digits on either side are enough: with ',' as separator, "5," and ",5" pass, but a lone ","
    // does not.
    if (digits == 0) notFloat(text);
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        std::size_t exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits) plain += text[i];
        // strtod would read "1e" as 1 and ignore the rest, so an exponent without digits is
        // refused here.
        if (exponentDigits == 0) notFloat(text);
    }
    if (i != text.size()) notFloat(text);
    bool overflow = false;
    const double value = readCDouble(plain, overflow);
    if (overflow) notFloat(text);
    return value;
}

std::int32_t strToInt(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    if (i == text.size()) throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        // Tested before the multiplication, so the magnitude stays far below the 64-bit limit
        // however long the text is; the exact 32-bit range is checked after the loop.
        if (!isDigit(text[i]) || magnitude > (std::int64_t{1} << 32))
            throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    // Negated in 64 bits, so "-2147483648" passes while "2147483648" is refused below.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<std::int32_t>(value);
}

std::string floatToStr(double value, char separator) {
    if (!std::isfinite(value)) return specialText(value);
    if (value == 0) return "0";
    constexpr int kPrecision = 15;
    const Decimal d = decimalOf(std::fabs(value), kPrecision);
    std::string body;
    // Plain notation serves exponents -5 to 14: 0.00001 stays plain, while 0.000001 becomes "1E-6"
    // and 1e15 becomes "1E15".
    if (d.exponent + 1 > kPrecision || d.exponent < -5) {
        std::string rest = d.digits.substr(1);
        rest.erase(rest.find_last_not_of('0') + 1);
        body = d.digits.substr(0, 1);
        if (!rest.empty()) body += separator + rest;
        body += 'E';
        if (d.exponent < 0) body += '-';
        body += std::to_string(std::abs(d.exponent));
    } else {
        std::string whole, fraction;
        if (d.exponent >= 0) {
            whole = d.digits.substr(0, static_cast<std::size_t>(d.exponent) + 1);
            fraction = d.digits.substr(static_cast<std::size_t>(d.exponent) + 1);
        } else {
            whole = "0";
            // 0.00125 has exponent -3, so two zeros go before its digits.
            fraction = std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
        }
        // When the fraction is all zeros, find_last_not_of returns npos and npos + 1 is 0, so all
        // of it goes and no separator is added.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        body = whole;
        if (!fraction.empty()) body += separator + fraction;
    }
    return signOf(value, body);
}

std::string floatToStrF(double value, int precision, int digits, char separator) {
    if (!std::isfinite(value)) return specialText(value);
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    const double magnitude = std::fabs(value);
    const Decimal d = value == 0 ? Decimal{std::string(static_cast<std::size_t>(precision), '0'), 0}
                                 : decimalOf(magnitude, precision);
    std::string body;
    // The number has more whole digits than the precision allows: 12345.6 with precision 3, digits
    // 2 and '.' gives "1.23E+04". Here digits sets the least width of the exponent, capped at
    // four.
    if (d.exponent + 1 > precision) {
        body = d.digits.substr(0, 1);
        if (precision > 1) body += separator + d.digits.substr(1);
        std::string exponent = std::to_string(std::abs(d.exponent));
        const std::size_t least = static_cast<std::size_t>(std::min(digits, 4));
        if (exponent.size() < least) exponent.insert(0, least - exponent.size(), '0');
        body += d.exponent < 0 ? "E-" : "E+";
        body += exponent;
        return signOf(value, body);
    }
    // 3.14159 with precision 15 and digits 2 has 14 significant digits left after the point, so
    // this branch prints 3.14.
    if (precision - (d.exponent + 1) >= digits) {
        // Enough significant digits: round the value itself to the decimals.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, magnitude);
        body = buffer;
        if (const auto point = body.find('.'); point != std::string::npos) body[point] = separator;
    } else {
        // The significant digits end before the decimals do: zeros after them.
        const auto wholeDigits = static_cast<std::size_t>(d.exponent) + 1;
        body = d.digits.substr(0, wholeDigits);
        std::string fraction = d.digits.substr(wholeDigits);
        fraction.resize(static_cast<std::size_t>(digits), '0');
        if (digits > 0) body += separator + fraction;
    }
    return signOf(value, body);
}

}  // namespace zelvo::core
