// The number conversions of the operator forms, on the user's decimal separator and without grouping:
// typed text to numbers and numbers to the texts the forms show.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/core/Utils.h"

namespace zelvo::core {

// A text that is no number of the asked kind; the message quotes it.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user's separator as a byte ('.' when it is no ASCII character).
char userSeparatorByte();

// The whole text must be a number: an optional sign, digits with at most one separator (a digit on at
// least one side), an optional exponent ("E", an optional sign, digits). No blanks, no grouping.
double strToFloat(std::string_view text, char separator = userSeparatorByte());

// An optional sign and digits, within the signed 32-bit range.
std::int32_t strToInt(std::string_view text);

// General form: 15 significant digits, trailing zeros dropped; scientific ("1,5E20", "1E-6") past 15
// integer digits or below 0.00001.
std::string floatToStr(double value, char separator = userSeparatorByte());

// Fixed form: `precision` significant digits at most, `digits` decimals. Past `precision` integer digits
// the exponent form: `precision` digits, "E", the exponent's sign and at least `digits` digits (at most 4).
// A value that rounds to zero shows without a sign.
std::string floatToStrF(double value, int precision, int digits, char separator = userSeparatorByte());

}  // namespace zelvo::core
