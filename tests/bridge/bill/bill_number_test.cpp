#include <gtest/gtest.h>

#include <sstream>

#include "bridge/bill/BillNumber.h"

TEST(BillNumber, TextHasTwoDecimalsAndKeepsTheSign) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{7.5, "7.50"}, {-3, "-3.00"}, {0, "0.00"}, {1e7, "10000000.00"}};
    for (const auto& c : cases) {
        BillNumber number(c.value);
        EXPECT_EQ(number.value, c.value);
        EXPECT_EQ(number.text, c.text) << c.value;
    }
}

TEST(BillNumber, MadeWithoutValueIsZeroWithEmptyText) {
    BillNumber number;
    EXPECT_EQ(number.value, 0);
    EXPECT_EQ(number.text, "");
}

TEST(BillNumber, ScannedTextIsKeptAsItIs) {
    BillNumber number(12.5, "12.5");
    EXPECT_EQ(number.text, "12.5");
}

TEST(BillNumber, WriteWithoutSignDropsEveryMinus) {
    const struct {
        BillNumber number;
        const char* written;
    } cases[] = {{BillNumber(-12.5), "12.50"}, {BillNumber(0.0), "0.00"}, {BillNumber(-5, "--5"), "5"}};
    for (const auto& c : cases) {
        std::ostringstream out;
        writeWithoutSign(out, c.number) << '|';
        EXPECT_EQ(out.str(), std::string(c.written) + "|");
    }
}
