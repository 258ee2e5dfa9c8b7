/*
 * Checks text values against validators looked up by name, at the edges of what each one accepts.
 * A table runs values through the static validate call, which answers true or false for a known
 * name and throws for an unknown one.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/bill/XmlValidator.h"

using zelvo::bill::XmlValidator;

TEST(XmlValidator, ChecksAtTheirBoundaries) {
    // Lengths sit on both sides of each limit, such as 255 and 256, or 15 to 18 digits. The row
    // with 128 bytes of 0x9E would fail if each were counted as the two bytes a UTF-8 letter
    // takes, as that makes 256.
    const struct {
        const char* check;
        std::string value;
        bool valid;
    } cases[] = {
        {"String1To255", "", false},
        {"String1To255", "a", true},
        {"String1To255", std::string(255, 'x'), true},
        {"String1To255", std::string(256, 'x'), false},
        {"String1To255", std::string(128, '\x9E'), true},  // bytes are counted, not letters
        {"String1To1024", std::string(1024, 'x'), true},
        {"String1To1024", std::string(1025, 'x'), false},
        {"String1To1024", "", false},
        {"CashRegisterCode", std::string(16, '7'), true},
        {"CashRegisterCode", std::string(17, '0'), true},
        {"CashRegisterCode", std::string(15, '1'), false},
        {"CashRegisterCode", std::string(18, '1'), false},
        {"CashRegisterCode", "123456789012345A", false},
        {"CashRegisterCode", "12345678901234 5", false},
        {"CashRegisterCode", "", false},
        {"CashRegisterType", "STANDARD", true},
        {"CashRegisterType", "PORTABLE", true},
        {"CashRegisterType", "Standard", false},
        {"CashRegisterType", "PORTABLE ", false},
        {"CashRegisterType", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlValidator::validate(c.check, c.value), c.valid) << c.check << " [" << c.value << "]";
    }
    // The table uses four names, so a newly registered validator fails here until it is given
    // cases.
    EXPECT_EQ(XmlValidator::validators().size(), 4u);
}

TEST(XmlValidator, UnknownCheckIsAPlainRuntimeError) {
    try {
        XmlValidator::validate("String1To100", "x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Validator map does not contains String1To100");
    }
}
