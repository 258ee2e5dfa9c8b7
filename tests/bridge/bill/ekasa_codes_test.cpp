/*
 * Pins the lookup tables behind the receipt codes and the functions that read an item code's type,
 * VAT index, regulation and sign. Fixed sizes and hand-written rows check the tables from outside,
 * and loops over the whole item table check the functions against each other, so an edit in one
 * place shows up as a disagreement. Blanks become N in a separate step before the lookup, and a
 * code without a row raises an FmException that quotes it.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;

using namespace zelvo::bill;

TEST(EKasaCodes, TablesHoldTheirRowsAndEmptyCodesAreRows) {
    EXPECT_EQ(receiptTypeCodes().size(), 5u);
    EXPECT_EQ(customerIdTypeCodes().at(NoCustomerId), "");
    EXPECT_EQ(specialRegulationCodes().at(NoRegulation), "");
    EXPECT_EQ(sellerIdTypeCodes().at(NoSellerId), "");
    EXPECT_EQ(sellerIdTypeCodes().at(SellerIC_DPH), "IC_DPH");
    // Type 0 is what a text line carries, so it must not name a row.
    EXPECT_EQ(itemTypeCodes().count(0), 0u);
    EXPECT_EQ(vatRateTexts().at(3), "20.00");
    EXPECT_EQ(vatRateTexts().at(2), "0.00");
    EXPECT_EQ(codeOf(receiptTypeCodes(), VK), "VK");
    // A paragon type has no row and is named by the first row.
    EXPECT_EQ(codeOf(receiptTypeCodes(), ParagonPD), "PD");
    EXPECT_EQ(codeOf(receiptTypeCodes(), ParagonUF), "PD");
}

TEST(EKasaCodes, ClassificationTablesHaveTheirSizesAndNoCorrectionItem) {
    EXPECT_EQ(itemTypeBySequence().size(), 86u);
    EXPECT_EQ(specialRegulationBySequence().size(), 60u);
    std::map<int, int> perType;
    for (const auto& [code, type] : itemTypeBySequence()) ++perType[type];
    // The counts add up to the 86 rows. Comparing the whole map also proves that no row has type
    // O; the extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(perType, (std::map<int, int>{{K, 42}, {VO, 2}, {V, 18}, {Z, 8}, {OZ, 8}, {VP, 8}}));
    for (const auto& [code, regulation] : specialRegulationBySequence()) {
        EXPECT_TRUE(itemTypeBySequence().count(code)) << code;
        EXPECT_TRUE(code[0] == '3' || code[0] == '6') << code;
    }
}

TEST(EKasaCodes, WhatAnItemCodeGivesAnItem) {
    // A last letter R moves the VAT index: 4ANN gives 0 and 4ANR 3, 5ANN gives 1 and 5ANR 4.
    const struct {
        const char* code;
        int type;
        int vat;
        int regulation;
        bool negative;
    } cases[] = {
        {"1NNN", K, 0, 0, false},   {"1NON", V, 0, 0, true},    {"2NNN", K, 1, 0, false},
        {"2NON", V, 1, 0, true},    {"3NNP", K, 2, PDP, false}, {"3NOP", V, 2, PDP, true},
        {"3NNN", K, 2, OOD, false}, {"3NOZ", V, 2, ZPS, true},  {"4AON", K, 0, 0, false},
        {"4DON", K, 0, 0, false},   {"4ANN", V, 0, 0, true},    {"4ANR", V, 3, 0, true},
        {"4BNN", Z, 0, 0, true},    {"4CNN", OZ, 0, 0, true},   {"4DNN", VP, 0, 0, true},
        {"5CON", K, 1, 0, false},   {"5ANN", V, 1, 0, true},    {"5ANR", V, 4, 0, true},
        {"5BNN", Z, 1, 0, true},    {"5CNN", OZ, 1, 0, true},   {"5DNN", VP, 1, 0, true},
        {"6BOK", K, 2, CK, false},  {"6ANT", V, 2, PT, true},   {"6BNU", Z, 2, UD, true},
        {"6CNZ", OZ, 2, ZPS, true}, {"6DNP", VP, 2, PDP, true}, {"7NNN", K, 2, 0, false},
        {"7NON", VO, 2, 0, true},   {"8AON", K, 2, 0, false},   {"8ANN", VO, 2, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(itemTypeOf(c.code), c.type) << c.code;
        EXPECT_EQ(vatIndexOf(c.code), c.vat) << c.code;
        EXPECT_EQ(specialRegulationOf(c.code), c.regulation) << c.code;
        EXPECT_EQ(isNegativeItemCode(c.code), c.negative) << c.code;
    }
    // Every code of a kind other than K is negative, every K code is not; type and regulation at once
    // are the two read apart.
    for (const auto& [code, type] : itemTypeBySequence()) {
        EXPECT_EQ(isNegativeItemCode(code), type != K) << code;
        EXPECT_EQ(itemTypeAndRegulationOf(code), std::make_pair(type, specialRegulationOf(code))) << code;
    }
}

TEST(EKasaCodes, BlanksReadAsN) {
    EXPECT_EQ(normalizeItemCode("3  P"), "3NNP");
    EXPECT_EQ(itemTypeOf(normalizeItemCode("1   ")), K);
}

TEST(EKasaCodes, UnknownCodeIsRefusedWithItsText) {
    // The match is exact: 1nnn fails on its case although 1NNN has a row.
    for (const char* code : {"2ANN", "4AOR", "1nnn", "9NNN"}) {
        EXPECT_THROW(itemTypeAndRegulationOf(code), FmException) << code;
        try {
            itemTypeOf(code);
            // ADD_FAILURE lets the loop go on to the next code, where FAIL would leave the test.
            ADD_FAILURE() << code;
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -553);
            EXPECT_EQ(std::string(e.what()),
                      W1250("Sekvencia: ").str() + code + W1250(" nie je v zozname sekvencií").str());
        }
    }
}
