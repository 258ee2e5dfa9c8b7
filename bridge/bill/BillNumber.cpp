#include "bridge/bill/BillNumber.h"

#include <algorithm>
#include <charconv>

BillNumber::BillNumber(double number) : value(number) {
    // Fixed notation of the largest double needs 309 digits before the point.
    char digits[330];
    const auto result = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 2);
    if (result.ec == std::errc()) text.assign(digits, result.ptr);
}

std::ostream& writeWithoutSign(std::ostream& out, const BillNumber& number) {
    std::string digits = number.text;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    return out << digits;
}
