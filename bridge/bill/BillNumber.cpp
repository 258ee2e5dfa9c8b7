#include "bridge/bill/BillNumber.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace zelvo::bill {

namespace {

// Below this, a value in whole cents has at most 17 digits.
constexpr double kCentsLimit = 1e15;

// The text that to_chars gives for |number| < kCentsLimit, without its general path: the exact value
// times 100, taken from the double's bits, rounded to whole cents half to even as to_chars rounds.
// Written backwards, ending just before `end`; the first character is returned.
char* twoDecimals(double number, char* end) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent != 0) mantissa |= std::uint64_t{1} << 52;
    // |number| = mantissa * 2^power; below kCentsLimit the power is at most -3.
    const int shift = 1075 - (exponent == 0 ? 1 : exponent);
    const std::uint64_t scaled = mantissa * 100;  // below 2^60
    std::uint64_t cents = 0;
    if (shift < 62) {  // else the value is below half a cent
        cents = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && cents % 2 != 0)) ++cents;
    }
    char* p = end;
    for (int i = 0; i < 2; ++i, cents /= 10) *--p = static_cast<char>('0' + cents % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + cents % 10);
        cents /= 10;
    } while (cents != 0);
    if (bits >> 63) *--p = '-';
    return p;
}

}  // namespace

BillNumber::BillNumber(double number) { assign(number); }

void BillNumber::assign(double number) {
    value = number;
    if (std::fabs(number) < kCentsLimit) {
        char digits[24];
        const char* const end = digits + sizeof digits;
        const char* const first = twoDecimals(number, digits + sizeof digits);
        text.assign(first, static_cast<std::size_t>(end - first));
        return;
    }
    // Fixed notation of the largest double needs 309 digits before the point.
    char digits[330];
    const auto result = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 2);
    if (result.ec == std::errc()) {
        text.assign(digits, result.ptr);
    } else {
        text.clear();
    }
}

std::string withoutSign(const BillNumber& number) {
    std::string digits = number.text;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    return digits;
}

}  // namespace zelvo::bill
