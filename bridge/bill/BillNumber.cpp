#include "bridge/bill/BillNumber.h"

#include <algorithm>

#include "bridge/core/Utils.h"

BillNumber::BillNumber(double number) : value(number), text(doubleToString(number, 2)) {}

std::ostream& writeWithoutSign(std::ostream& out, const BillNumber& number) {
    std::string digits = number.text;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    return out << digits;
}
