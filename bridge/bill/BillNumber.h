// An amount, quantity or price of a bill: its value and the text it travels as.
#pragma once

#include <string>
#include <utility>

namespace zelvo::bill {

struct BillNumber {
    double value = 0;
    std::string text;  // empty when made without a value

    BillNumber() = default;
    // Text in fixed notation with exactly two decimals: 7.5 gives "7.50", -3 gives "-3.00".
    explicit BillNumber(double number);
    // As BillNumber(number), the text's room used again.
    void assign(double number);
    // Value and text as scanned from a bill, kept as they are.
    BillNumber(double number, std::string scanned) : value(number), text(std::move(scanned)) {}
};

// The device takes amounts without sign: the stored text with every '-' removed.
std::string withoutSign(const BillNumber& number);

}  // namespace zelvo::bill
