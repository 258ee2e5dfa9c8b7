/*
 * Pins how items and receipts are checked when they are built and how their amounts and VAT are
 * added up. An ItemDraft becomes an EKasaItem and a ReceiptDraft an EKasaReceipt; the constructors
 * refuse bad drafts with an FmException, and the receipt fills in a tender and an issue date that
 * were not given. ItemSums then takes the item lines and a table of rates and yields the sums per
 * rate. One test sends bill texts through the loader to compare the results with whole-cent
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/EKasaReceipt.h"
#include "bridge/bill/EscAttributesLoader.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/bill/BillTestSupport.h"

using zelvo::bill::BillNumber;
using zelvo::bill::EKasaItem;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::ItemDraft;
using zelvo::bill::ItemSums;
using zelvo::bill::ReceiptDraft;
using zelvo::bill::ReceiptLine;
using zelvo::bill::Tenders;

namespace {

using billtest::expectFm;

// Starts from a default EKasaItem and sets the fields directly, which passes by the check in the
// ItemDraft constructor: a V item can be made here without a reference receipt id.
ReceiptLine item(int type, double price, int vat = 0) {
    EKasaItem item;
    item.itemType = type;
    item.price = BillNumber(price);
    item.vatRate = vat;
    return ReceiptLine(std::move(item));
}

class ReceiptTest : public ::testing::Test {
  protected:
    // Indexed by an item's vatRate: 0 and 3 feed the basic sums, 1 and 4 the reduced ones, and 2
    // is tax free. Five entries make 0 to 4 the valid range.
    static constexpr zelvo::config::VatRates kRates{20, 10, 0, 20, 10};

    // The fixed creation date keeps the results independent of the clock. A declared total that
    // differs from the item sum, such as the default 0, does not stop the construction.
    static EKasaReceipt build(int type, std::vector<ReceiptLine> lines, double declared = 0) {
        ReceiptDraft draft;
        draft.type_ = type;
        draft.items_ = std::move(lines);
        draft.declaredTotal = declared;
        draft.creationDate_ = "2021-03-05T14:07:09+01:00";
        return EKasaReceipt(std::move(draft));
    }
};

}  // namespace

TEST(EKasaItemTest, TotalPrice) {
    EKasaItem a;
    // A given price wins over unit price times quantity, which would be 6, and keeps its own text.
    a.price = BillNumber(12.5, "12.5");
    a.unitPrice = BillNumber(3.0);
    a.quantity = BillNumber(2.0);
    EXPECT_EQ(a.totalPrice().text, "12.5");

    EKasaItem b;
    // Without a price the product is used, 2.5 * 3 = 7.5, and its text is made with two decimals.
    b.unitPrice = BillNumber(2.5);
    b.quantity = BillNumber(3.0);
    EXPECT_EQ(b.totalPrice().value, 7.5);
    EXPECT_EQ(b.totalPrice().text, "7.50");

    EKasaItem c;
    EXPECT_EQ(c.totalPrice().value, 0);
    EXPECT_EQ(c.totalPrice().text, "0.00");

    EKasaItem d;
    // NaN counts as a given price, so the result is its own text and not a product.
    d.price = BillNumber(NAN, "x");
    EXPECT_EQ(d.totalPrice().text, "x");
}

TEST(EKasaItemTest, ReturnedOrCorrectedItemNeedsReferenceReceiptId) {
    for (int type : {zelvo::bill::V, zelvo::bill::O}) {
        ItemDraft draft;
        draft.itemType = type;
        expectFm([&] { EKasaItem{std::move(draft)}; }, -117,
                 W1250("Opravná a Vrátená položka musí obsahovať ReferenceReceiptId"));
        // A second draft is needed because the first one was moved from.
        ItemDraft withId;
        withId.itemType = type;
        withId.referenceReceiptId = "O-123";
        EXPECT_EQ(EKasaItem(std::move(withId)).referenceReceiptId, "O-123");
    }
    ItemDraft sale;
    sale.itemType = zelvo::bill::K;
    EXPECT_NO_THROW(EKasaItem{std::move(sale)});
}

TEST(EKasaItemTest, CompleteFlag) {
    // Seller id and seller id type count only as a pair: both or neither leaves the item complete,
    // one alone does not. The last case shows that a single missing field, here the name, is
    // enough to make it incomplete.
    const struct {
        bool sellerId;
        bool sellerIdType;
        bool dropName;
        bool complete;
    } cases[] = {{false, false, false, true},
                 {true, true, false, true},
                 {true, false, false, false},
                 {false, true, false, false},
                 {false, false, true, false}};
    for (const auto& c : cases) {
        ItemDraft draft;
        draft.itemType = zelvo::bill::K;
        draft.nameSet = !c.dropName;
        draft.typeSet = draft.quantitySet = draft.vatSet = draft.priceSet = true;
        draft.sellerIdSet = c.sellerId;
        draft.sellerIdTypeSet = c.sellerIdType;
        EXPECT_EQ(EKasaItem(std::move(draft)).complete, c.complete);
    }
}

TEST(EKasaItemTest, TextLineIsADefaultItem) {
    ReceiptLine line = ReceiptLine::textLine("Ďakujeme");
    EXPECT_EQ(line.itemType, 0);
    EXPECT_FALSE(line.complete);
    EXPECT_TRUE(line.isTextLine());
}

TEST_F(ReceiptTest, VatOfASaleWithAReturn) {
    // VAT is taken from the sum of the rate, not item by item: 8.00 * 20 / 120 gives 1.33, while
    // 1.67 for the K item less 0.33 for the V item would give 1.34.
    EKasaReceipt receipt = build(zelvo::bill::PD, {item(zelvo::bill::K, 10.0), item(zelvo::bill::V, 2.0)});
    ItemSums sums(receipt.items(), kRates);
    EXPECT_DOUBLE_EQ(sums.amount, 8.0);
    EXPECT_DOUBLE_EQ(sums.basicVatAmount, 1.33);
    EXPECT_DOUBLE_EQ(sums.taxBaseBasic, 6.67);
    // With no tender in the draft the constructor adds one of type 1 over the total.
    ASSERT_EQ(receipt.tenders.size(), 1u);
    EXPECT_EQ(receipt.tenders[0].first, 1);
    EXPECT_DOUBLE_EQ(receipt.tenders[0].second, 8.0);
    EXPECT_DOUBLE_EQ(receipt.total(), 8.0);
}

TEST_F(ReceiptTest, SumsPerRateWithHalvesAwayFromZero) {
    // 0.27 at 20 % holds 0.045: the half cent goes away from zero, for negative sums too.
    std::vector<ReceiptLine> lines{item(zelvo::bill::K, 0.27, 0), item(zelvo::bill::K, 11.0, 1),
                                   item(zelvo::bill::K, 5.0, 2),  item(zelvo::bill::K, 12.0, 3),
                                   item(zelvo::bill::K, 2.2, 4),  item(zelvo::bill::VO, 1.0, 2)};
    ItemSums sums(lines, kRates);
    EXPECT_NEAR(sums.basicVatAmount, 0.05 + 2.0, 1e-9);   // 0.045 -> 0.05, 12 -> 2.00
    EXPECT_NEAR(sums.reducedVatAmount, 1.0 + 0.2, 1e-9);  // 11 -> 1.00, 2.2 -> 0.20
    // The VO item counts in the tax-free sum, 5.00 - 1.00, and is also kept apart in voAmount.
    EXPECT_NEAR(sums.taxFreeAmount, 4.0, 1e-9);
    EXPECT_NEAR(sums.voAmount, -1.0, 1e-9);
    // The base is the gross less the rounded VAT: 0.27 + 12.00 - 2.05 = 10.22.
    EXPECT_NEAR(sums.taxBaseBasic, 12.27 - 2.05, 1e-9);
    EXPECT_NEAR(sums.taxBaseReduced, 13.2 - 1.2, 1e-9);

    std::vector<ReceiptLine> negative{item(zelvo::bill::Z, -0.27, 0)};
    EXPECT_NEAR(ItemSums(negative, kRates).basicVatAmount, -0.05, 1e-9);
}

// The VAT follows the rates the caller hands over, letter by letter; the item sum needs none.
TEST_F(ReceiptTest, VatFollowsTheGivenRates) {
    const std::vector<ReceiptLine> lines{item(zelvo::bill::K, 12.0, 0), item(zelvo::bill::K, 11.0, 1)};
    // Traced for 23 and 19 %: 12 * 23 / 123 = 2.2439 becomes 2.24, and 11 * 19 / 119 = 1.7563
    // becomes 1.76. A rate of 0 leaves the whole gross as base.
    const struct {
        zelvo::config::VatRates rates;
        double basic;
        double reduced;
    } cases[] = {{{20, 10, 0, 0, 0}, 2.0, 1.0}, {{23, 19, 0, 0, 0}, 2.24, 1.76}, {{0, 0, 0, 0, 0}, 0, 0}};
    for (const auto& c : cases) {
        const ItemSums sums(lines, c.rates);
        EXPECT_NEAR(sums.basicVatAmount, c.basic, 1e-9) << c.rates[0];
        EXPECT_NEAR(sums.reducedVatAmount, c.reduced, 1e-9) << c.rates[1];
        EXPECT_NEAR(sums.taxBaseBasic, 12.0 - c.basic, 1e-9) << c.rates[0];
        EXPECT_DOUBLE_EQ(sums.amount, 23.0);
    }
    EXPECT_DOUBLE_EQ(build(zelvo::bill::PD, lines).total(), 23.0);
}

// Every cent amount 0.01 to 999.99 read from a bill at 20 % (code 1NNN) and 10 % (code 2NNN) against VAT
// in exact decimal arithmetic: gross * p / (100 + p) with the half cent away from zero, the base the
// gross less that VAT.
TEST_F(ReceiptTest, VatAndBaseOfEveryCentAmountReadFromABill) {
    const struct {
        const char* code;
        std::int64_t percent;
        bool basic;
    } rates[] = {{"1NNN", 20, true}, {"2NNN", 10, false}};
    for (const auto& rate : rates) {
        int wrong = 0;
        for (std::int64_t cents = 1; cents <= 99'999; ++cents) {
            char amount[16];
            // Split in whole numbers so that the text is exact and the cents keep their leading
            // zero: 5 becomes 0.05.
            std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(cents / 100),
                          static_cast<long long>(cents % 100));
            const std::string bill =
                "^DX^k\x1B" + std::string(rate.code) + " " + amount + "\r\n\x1Bk " + amount + "\r\n";
            const auto receipt = zelvo::bill::EscAttributesLoader(bill).load();
            const ItemSums sums(receipt->items(), kRates);
            // Twice the quotient, rounded up, halved: the half cent goes up.
            const std::int64_t divisor = 100 + rate.percent;
            // For 27 cents at 20 % this is (1080 + 120) / 240 = 5, where the exact VAT is 4.5
            // cents.
            const std::int64_t vat = (2 * cents * rate.percent + divisor) / (2 * divisor);
            const std::int64_t base = cents - vat;
            const double gotVat = rate.basic ? sums.basicVatAmount : sums.reducedVatAmount;
            const double gotBase = rate.basic ? sums.taxBaseBasic : sums.taxBaseReduced;
            // Compared without a tolerance: each sum has to be the very double that the cent count
            // divided by 100 gives.
            if (gotVat != static_cast<double>(vat) / 100 || gotBase != static_cast<double>(base) / 100) {
                // Counting goes on after the fifth message, so a broken rule gives a short log and
                // still the full number.
                if (++wrong <= 5) {
                    ADD_FAILURE() << rate.code << " " << amount << ": VAT " << gotVat << " base " << gotBase
                                  << ", expected " << vat << " and " << base << " cents";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << rate.code;
    }
}

TEST_F(ReceiptTest, VatOfHalfCentsGoesAwayFromZero) {
    // 2.13 at 20 % holds 0.355, which no double stores exactly, so rounding the plain quotient
    // could go either way. 0.05 at 10 % holds about 0.0045 and goes to zero.
    const struct {
        double gross;
        int index;
        double vat;
    } cases[] = {
        {0.09, 0, 0.02}, {2.13, 0, 0.36}, {-0.09, 0, -0.02}, {-2.13, 3, -0.36},
        {0.03, 0, 0.01}, {0.11, 1, 0.01}, {0.05, 1, 0.0},    {-0.11, 4, -0.01},
    };
    for (const auto& c : cases) {
        const ItemSums sums(std::vector<ReceiptLine>{item(zelvo::bill::K, c.gross, c.index)}, kRates);
        const bool basic = c.index == 0 || c.index == 3;
        EXPECT_EQ(basic ? sums.basicVatAmount : sums.reducedVatAmount, c.vat) << c.gross;
    }
}

TEST_F(ReceiptTest, SignRuleAndTextLines) {
    // A Z item is taken off whichever sign its price has, so -1.5 and 1.5 both count as -1.5. The
    // OZ and K prices here keep their signs, which makes -1.0 in total.
    std::vector<ReceiptLine> lines{item(zelvo::bill::Z, -1.5), item(zelvo::bill::Z, 1.5),
                                   ReceiptLine::textLine("x"), item(zelvo::bill::OZ, 4.0),
                                   item(zelvo::bill::K, -2.0)};
    lines[2].price = BillNumber(100.0);  // a text line counts nothing
    ItemSums sums(lines, kRates);
    EXPECT_DOUBLE_EQ(sums.amount, -1.5 - 1.5 + 4.0 - 2.0);
}

TEST_F(ReceiptTest, VatIndexOutsideTheRatesIsRefused) {
    // Index 5 is one past the last rate. An index below zero has to be refused in the same way,
    // not read from outside the table.
    std::vector<ReceiptLine> lines{item(zelvo::bill::K, 1.0, 5)};
    EXPECT_THROW(ItemSums(lines, kRates), std::out_of_range);
    lines[0].vatRate = -1;
    EXPECT_THROW(ItemSums(lines, kRates), std::out_of_range);
}

TEST_F(ReceiptTest, VoucherExchangeMustBalance) {
    // A receipt with a VP item has to come to zero in whole cents: -5.00 needs 5.00 of other
    // items, and 6.00 leaves 1.00 over.
    EXPECT_NO_THROW(build(zelvo::bill::PD, {item(zelvo::bill::VP, -5.0), item(zelvo::bill::K, 5.0)}));
    // Balanced in cents though not exactly zero in doubles.
    EXPECT_NO_THROW(build(zelvo::bill::PD, {item(zelvo::bill::VP, -0.3), item(zelvo::bill::K, 0.1),
                                            item(zelvo::bill::K, 0.2)}));
    // A VP item of zero needs no counterpart.
    EXPECT_NO_THROW(build(zelvo::bill::PD, {item(zelvo::bill::VP, 0.0)}));
    expectFm(
        [] {
            build(zelvo::bill::PD, {item(zelvo::bill::VP, -5.0), item(zelvo::bill::K, 6.0)});
        },
        -512, "Voucher price minus items price has to equal zero");
    expectFm([] { build(zelvo::bill::PD, {item(zelvo::bill::VP, -5.0)}); }, -512,
             "Voucher price minus items price has to equal zero");
}

TEST_F(ReceiptTest, ReceiptWithoutItems) {
    for (int type : {zelvo::bill::PD, zelvo::bill::ND, zelvo::bill::ParagonPD}) {
        expectFm([&] { build(type, {}); }, -116, W1250("Bloček musí obsahovať aspoň jednu položku"));
    }
    // A UF receipt may be empty. Its total is the declared amount, so the added tender takes 250
    // and the difference is 0.
    EKasaReceipt invoice = build(zelvo::bill::UF, {}, 250);
    ASSERT_EQ(invoice.tenders.size(), 1u);
    EXPECT_EQ(invoice.tenders[0], (std::pair<std::uint8_t, double>{1, 250.0}));
    EXPECT_EQ(invoice.total(), 250);
    EXPECT_EQ(invoice.sumDifference(), 0);
    // Text lines alone pass the check.
    EKasaReceipt text = build(zelvo::bill::PD, {ReceiptLine::textLine("x")});
    EXPECT_EQ(text.total(), 0);
}

TEST_F(ReceiptTest, GivenTendersAndIssueDateStay) {
    ReceiptDraft draft;
    draft.items_ = {item(zelvo::bill::K, 10.0)};
    // Given tenders are neither replaced nor sorted.
    draft.tenders = {{3, 4.0}, {1, 6.0}};
    draft.issueDate_ = "2021-01-01T10:00:00+01:00";
    draft.creationDate_ = "2021-03-05T14:07:09+01:00";
    // The 0.004 over the item sum is neither rounded off nor refused; it stays visible in
    // sumDifference().
    draft.declaredTotal = 10.004;
    EKasaReceipt receipt(std::move(draft));
    EXPECT_EQ(receipt.tenders, (Tenders{{3, 4.0}, {1, 6.0}}));
    EXPECT_EQ(receipt.issueDate(), "2021-01-01T10:00:00+01:00");
    EXPECT_NEAR(receipt.sumDifference(), 0.004, 1e-9);
    EXPECT_EQ(build(zelvo::bill::PD, {item(zelvo::bill::K, 1.0)}).issueDate(), "2021-03-05T14:07:09+01:00");
}

TEST_F(ReceiptTest, TypeRules) {
    // A VK total is the declared 50 and not the item sum of 3, so there is no difference to
    // report.
    EKasaReceipt deposit = build(zelvo::bill::VK, {item(zelvo::bill::K, 3.0)}, 50);
    EXPECT_EQ(deposit.total(), 50);
    EXPECT_EQ(deposit.sumDifference(), 0);
    // The numbers are written out, so this also pins 5 and 6 as the paragon types.
    for (int type = 0; type <= 6; ++type) {
        deposit.setType(type);
        EXPECT_EQ(deposit.isParagon(), type == 5 || type == 6);
    }
}

TEST_F(ReceiptTest, ResetKeepsTendersAndPostTotalLines) {
    // No tender is passed in, so the one that outlives the reset is the one the constructor added.
    EKasaReceipt receipt = build(zelvo::bill::UF, {item(zelvo::bill::K, 3.0)}, 3);
    receipt.postTotalLines.push_back({"EUR", false});
    receipt.cancellation = true;
    receipt.reset();
    EXPECT_EQ(receipt.type(), zelvo::bill::PD);
    EXPECT_EQ(receipt.customerIdType(), zelvo::bill::NoCustomerId);
    EXPECT_TRUE(receipt.items().empty());
    EXPECT_FALSE(receipt.cancellation);
    EXPECT_EQ(receipt.declaredTotal, 0);
    // Whoever fills the receipt again after reset() still finds these two lists from the previous
    // use.
    EXPECT_EQ(receipt.tenders.size(), 1u);
    EXPECT_EQ(receipt.postTotalLines.size(), 1u);
}
