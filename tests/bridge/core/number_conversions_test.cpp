/*
 * Checks the conversions between numbers and text that take the decimal separator as an argument,
 * plus the integer parser. Each test runs a table or list of inputs through one function, and no
 * state passes between the tests. The parsers must consume the whole text or throw a
 * ConversionError whose message quotes it. The two formatters differ in how they choose digits:
 * one writes as few as the value needs, the other a fixed count of decimals within a limit of
 * significant digits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bridge/core/NumberConversions.h"

using zelvo::core::ConversionError;
using zelvo::core::floatToStr;
using zelvo::core::floatToStrF;
using zelvo::core::strToFloat;
using zelvo::core::strToInt;

namespace {

TEST(NumberConversionsTest, StrToFloatTakesOnlyAWholeNumberWithTheGivenSeparator) {
    struct Case {
        const char* text;
        char separator;
        bool valid;
        double value;
    };
    const std::vector<Case> cases = {
        {"12,30", ',', true, 12.3},
        {"12.30", '.', true, 12.3},
        {"12.30", ',', false, 0},  // the other separator
        {"12,30", '.', false, 0},
        {"-5", ',', true, -5},
        {"+5", ',', true, 5},
        {"12,", ',', true, 12},  // typed on the way to decimals
        {",5", ',', true, 0.5},
        {",", ',', false, 0},
        {"-", ',', false, 0},
        {"", ',', false, 0},
        {"1,2,", ',', false, 0},  // a second separator
        {"1 000", ',', false, 0},
        {"1.000,5", ',', false, 0},  // grouping
        {" 5", ',', false, 0},
        {"5a", ',', false, 0},
        {"1,0000000E+09", ',', true, 1e9},  // the fixed form's exponent form reads back
        {"1E-6", ',', true, 1e-6},
        {"2e3", '.', true, 2000},
        {"1E", ',', false, 0},
        {"1E+", ',', false, 0},
        {"1E999", ',', false, 0},  // beyond a double
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(strToFloat(c.text, c.separator), c.value);
        } else {
            // The message is checked as well as the type, so the call sits in a try block.
            // ADD_FAILURE only records the failure, and the loop goes on to the next case.
            try {
                strToFloat(c.text, c.separator);
                ADD_FAILURE() << "no conversion error";
            } catch (const ConversionError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.text) + "' is not a valid floating point value");
            }
        }
    }
}

TEST(NumberConversionsTest, StrToIntTakesTheSigned32BitRange) {
    EXPECT_EQ(strToInt("0"), 0);
    EXPECT_EQ(strToInt("007"), 7);
    EXPECT_EQ(strToInt("-12"), -12);
    EXPECT_EQ(strToInt("+12"), 12);
    EXPECT_EQ(strToInt("2147483647"), 2147483647);
    // The lowest int is written as a difference because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    EXPECT_EQ(strToInt("-2147483648"), -2147483647 - 1);
    for (const char* bad :
         {"2147483648", "-2147483649", "99999999999999999999", "", "-", "1,5", "1e3", " 1", "x"}) {
        SCOPED_TRACE(bad);
        try {
            strToInt(bad);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(NumberConversionsTest, FloatToStrIsTheShortestGeneralForm) {
    struct Case {
        double value;
        char separator;
        const char* text;
    };
    // At most 15 significant digits are kept: 0.1 + 0.2 is stored as 0.30000000000000004 and comes
    // out as 0,3. A 16-digit whole number is rounded to 15 digits and moves to exponent form. On
    // the small side, 0.00001 is still written out while 0.000001 becomes 1E-6.
    const std::vector<Case> cases = {
        {0, ',', "0"},
        {5, ',', "5"},
        {12.3, ',', "12,3"},
        {12.3, '.', "12.3"},
        {-0.5, ',', "-0,5"},
        {0.1 + 0.2, ',', "0,3"},  // 15 significant digits
        {123456789012345.0, ',', "123456789012345"},
        {1234567890123456.0, ',', "1,23456789012346E15"},
        {1e20, ',', "1E20"},
        {0.00001, ',', "0,00001"},
        {0.000001, ',', "1E-6"},
        {-1.5e-7, '.', "-1.5E-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(floatToStr(c.value, c.separator), c.text);
    }
}

TEST(NumberConversionsTest, FloatToStrFIsFixedUpToThePrecisionThenExponent) {
    struct Case {
        double value;
        int precision;
        int digits;
        char separator;
        const char* text;
    };
    // Precision limits significant digits and digits sets the decimals. 1234567.891 rounds to
    // 1234567.9 at eight digits and is then padded to 1234567,90. 99999999.996 rounds to
    // 100000000, which needs nine digits before the separator, so it takes the exponent form.
    const std::vector<Case> cases = {
        {40, 8, 2, ',', "40,00"},
        {-20, 8, 2, ',', "-20,00"},
        {40, 8, 2, '.', "40.00"},
        {0.004, 8, 2, ',', "0,00"},
        {-0.004, 8, 2, ',', "0,00"},  // no sign on a zero
        {0.005, 8, 2, ',', "0,01"},
        {1234567.891, 8, 2, ',', "1234567,90"},  // eight significant digits
        {12345678.91, 8, 2, ',', "12345679,00"},
        {123456789, 8, 2, ',', "1,2345679E+08"},
        {-100000000, 8, 2, ',', "-1,0000000E+08"},
        {99999999.996, 8, 2, ',', "1,0000000E+08"},  // rounds past the precision
        {5, 8, 0, ',', "5"},
        {std::nan(""), 8, 2, ',', "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(floatToStrF(c.value, c.precision, c.digits, c.separator), c.text);
    }
}

}  // namespace
