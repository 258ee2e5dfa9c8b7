/*
 * Checks both ways a BillNumber gets its text: formatted from a double with two decimals, or
 * handed in beside the value and kept. Formatting is held against std::to_chars over hand-picked,
 * evenly stepped and random doubles, so the class's own formatting may not differ from it in a
 * single digit. withoutSign is run on numbers of both kinds.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bridge/bill/BillNumber.h"

using zelvo::bill::BillNumber;
using zelvo::bill::withoutSign;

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

// The text is the one std::to_chars gives with two decimals, also where the exact value of the double
// lies on or next to the half cent, for signed zeros and at the ends of the shortcut's range.
TEST(BillNumber, TextIsToCharsWithTwoDecimals) {
    // The largest double has 309 digits before the point, so with sign, point and two decimals it
    // still fits into 400 characters.
    auto toChars = [](double value) {
        char digits[400];
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
        return std::string(digits, result.ptr);
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.005,
                                  0.015,
                                  0.025,
                                  1.005,
                                  2.675,
                                  -2.675,
                                  0.125,
                                  0.375,
                                  -0.125,
                                  -0.001,
                                  1e-300,
                                  5e-324,
                                  1e15,
                                  -1e15,
                                  999999999999999.9,
                                  1e16,
                                  1e300,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int k = -4000; k <= 4000; ++k) {
        // Eighths are exact in a double, so for an odd k the tie rule decides: 0.125 gives 0.12
        // and 0.375 gives 0.38.
        values.push_back(k / 8.0);     // exact ties at the half cent
        values.push_back(k / 1000.0);  // next to them
        values.push_back(k * 1000003.125);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double mantissa = std::uniform_real_distribution<double>(-1, 1)(random);
        values.push_back(std::ldexp(mantissa, std::uniform_int_distribution<int>(-20, 52)(random)));
        double raw;
        const std::uint64_t bits = random();
        // Raw bits reach what the scaled values above do not: subnormals, huge magnitudes,
        // infinities and NaNs.
        std::memcpy(&raw, &bits, sizeof raw);
        values.push_back(raw);
    }
    for (double value : values) {
        const std::string expected = toChars(value);
        // Texts are compared, as a NaN value equals nothing, not even itself.
        ASSERT_EQ(BillNumber(value).text, expected) << std::hexfloat << value;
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

TEST(BillNumber, WithoutSignDropsEveryMinus) {
    // The last case shows that the text is what gets stripped: both minuses of "--5" go and no
    // decimals are added, although the value is -5.
    const struct {
        BillNumber number;
        const char* written;
    } cases[] = {{BillNumber(-12.5), "12.50"}, {BillNumber(0.0), "0.00"}, {BillNumber(-5, "--5"), "5"}};
    for (const auto& c : cases) EXPECT_EQ(withoutSign(c.number), c.written);
}
