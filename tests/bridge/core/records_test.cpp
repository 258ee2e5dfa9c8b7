/*
 * Checks how makeSaleRecord turns a receipt, a VAT payer source and a rate table into a stored
 * sale record. Fakes stand in for the receipt, its lines and the device; a test fills their public
 * fields, makes the call and compares the record. The record's letter comes from the receipt's
 * command, the signs of amount and tenders from its type and cancelled flag, and each item's VAT
 * from the rate table. The device fake also counts its reads, so the tests can tell when the
 * device is asked at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "bridge/core/SaleRecords.h"

using namespace zelvo::core;

namespace {

// A receipt line whose answers are plain fields. A sale line has a code and no free text; a text
// line is built with an empty code and the text as the last argument.
struct FakeLine : SaleLineSource {
    std::string text, esc, lineName, lineUnit;
    double price = 0, qty = 0;
    int rate = 0;

    // The code, price and rate index come first because nearly all cases set them; the defaults
    // make a single piece of an ordinary item.
    FakeLine(std::string e, double p, int r, std::string n = "item", std::string u = "ks", double q = 1,
             std::string t = "")
        : text(std::move(t)),
          esc(std::move(e)),
          lineName(std::move(n)),
          lineUnit(std::move(u)),
          price(p),
          qty(q),
          rate(r) {}

    std::string freeText() const override { return text; }
    std::string escSequence() const override { return esc; }
    double totalPrice() const override { return price; }
    std::string name() const override { return lineName; }
    std::string unit() const override { return lineUnit; }
    double quantity() const override { return qty; }
    int vatRate() const override { return rate; }
};

struct FakeReceipt : SaleReceiptSource {
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the b would join the escape. The commands with v or V below need no split, since
    // those are not hex digits.
    std::string command =
        "\x1b"
        "b";
    double sum = 0;
    int type = 0;
    bool cancelled = false;
    int paragon = 0;
    std::vector<FakeLine> lines;
    std::vector<std::pair<std::int16_t, double>> tenders;

    std::string commandText() const override { return command; }
    double total() const override { return sum; }
    int receiptType() const override { return type; }
    bool isCancelled() const override { return cancelled; }
    int paragonNumber() const override { return paragon; }
    std::size_t lineCount() const override { return lines.size(); }
    // Returns a reference into the vector, so it holds only until the lines are changed. An index
    // past the end throws instead of reading stray memory.
    const SaleLineSource& line(std::size_t index) const override { return lines.at(index); }
    std::vector<std::pair<std::int16_t, double>> tenderTable() const override { return tenders; }
};

struct FakeDevice : VatPayerSource {
    bool payer = true;
    bool fail = false;
    int reads = 0;
    bool isVatPayer() override {
        // Counted before the failure is thrown, so a failed read counts too.
        ++reads;
        if (fail) throw std::runtime_error("device read failed");
        return payer;
    }
};

// A line's rate is an index into this table, not a percentage: 0 gives 20, 1 gives 10 and 4 gives
// 5.
const std::array<std::int16_t, 5> kRates = {20, 10, 0, 23, 5};

TEST(MakeSaleRecord, LinesAndTenders) {
    FakeReceipt receipt;
    receipt.sum = 17.5;
    receipt.paragon = 12;
    receipt.lines = {
        FakeLine("3NNP", 10.0, 0, "Chlieb", "ks", 2),
        FakeLine("", 0, 0, "", "", 0, "Dakujeme za nakup"),  // text line
        FakeLine("3NNPX", 5.0, 1, "Mlieko", "l", 1.5),
        FakeLine("3N", 2.5, 4, "Obal", "ks", 1),
    };
    receipt.tenders = {{1, 10.0}, {0, 0.0}, {3, 7.5}};
    FakeDevice device;

    const SaleRecord record = makeSaleRecord(receipt, device, kRates);
    EXPECT_EQ(record.type, 'b');
    EXPECT_EQ(record.amount, 17.5);
    EXPECT_TRUE(record.isParagon);
    ASSERT_EQ(record.items.size(), 3u);
    EXPECT_STREQ(record.items[0].escSeq, "3NNP");
    EXPECT_EQ(record.items[0].amount, 10.0);
    EXPECT_EQ(record.items[0].vat, 20);
    EXPECT_EQ(record.items[0].name, "Chlieb");
    EXPECT_EQ(record.items[0].mj, "ks");
    EXPECT_EQ(record.items[0].quantity, 2);
    EXPECT_STREQ(record.items[1].escSeq, "3NNP");  // a longer code keeps its first four characters
    EXPECT_EQ(record.items[1].vat, 10);
    EXPECT_EQ(record.items[1].quantity, 1.5);
    // Five bytes are compared because a string comparison would stop at the first zero and miss
    // leftovers behind a short code.
    EXPECT_EQ(std::memcmp(record.items[2].escSeq, "3N\0\0\0", 5), 0);
    EXPECT_EQ(record.items[2].vat, 5);
    EXPECT_EQ(device.reads, 1);  // one read for all the sale lines

    ASSERT_EQ(record.tenders.size(), 3u);  // zero payments stay listed, in table order
    EXPECT_EQ(record.tenders[0].tag, 1);
    EXPECT_EQ(record.tenders[0].value, 10.0);
    EXPECT_EQ(record.tenders[1].tag, 0);
    EXPECT_EQ(record.tenders[1].value, 0.0);
    EXPECT_EQ(record.tenders[2].tag, 3);
}

// Withdrawals and cancelled receipts end up negative whichever sign the total came with, so 50 and
// -50 both give -50. Other receipts keep the sign they have. Both signs are tried because simply
// negating the total would turn an already negative one positive.
TEST(MakeSaleRecord, SignOfTheAmount) {
    struct Case {
        const char* command;
        int type;
        bool cancelled;
        double total;
        char letter;
        double amount;
    } cases[] = {
        {"\x1bv", 3, false, 50.0, 'v', -50.0},  // withdrawal
        {"\x1bv", 3, false, -50.0, 'v', -50.0},
        {"\x1b"
         "B",
         1, true, -20.0, 'B', -20.0},  // cancelled invoice payment
        {"\x1b"
         "B",
         1, true, 20.0, 'B', -20.0},
        {"\x1b"
         "B",
         1, false, 20.0, 'B', 20.0},
        {"\x1bV", 4, false, 30.0, 'V', 30.0},  // deposit
        {"\x1b"
         "b",
         0, false, -4.5, 'b', -4.5},  // a receipt of returned goods keeps its sign
        {"\x1b"
         "b",
         0, true, 4.5, 'b', -4.5},
    };
    for (const auto& c : cases) {
        FakeReceipt receipt;
        receipt.command = c.command;
        receipt.type = c.type;
        receipt.cancelled = c.cancelled;
        receipt.sum = c.total;
        FakeDevice device;
        const SaleRecord record = makeSaleRecord(receipt, device, kRates);
        EXPECT_EQ(record.type, c.letter);
        EXPECT_EQ(record.amount, c.amount) << c.type << " " << c.cancelled << " " << c.total;
        EXPECT_FALSE(record.isParagon);
    }
}

// A refund is money paid out: a cancelled receipt's tenders add up to its amount, sign included.
TEST(MakeSaleRecord, CancelledReceiptTendersCarryTheSignOfItsAmount) {
    using Table = std::vector<std::pair<std::int16_t, double>>;
    // The tenders are flipped together, and only when their sum disagrees in sign with the
    // record's amount. With change, 20.00 and -3.69 add up to 16.31 while the amount is -16.31, so
    // both change sign and the change becomes positive. Tenders of -125.5 already match and stay.
    // Making each tender negative on its own would break the case with change.
    const struct {
        const char* what;
        int type;
        bool cancelled;
        double total;
        Table tenders;
        Table stored;
    } cases[] = {
        {"storno invoice paid in two tenders",
         1,
         true,
         125.5,
         {{1, 100.0}, {3, 25.5}},
         {{1, -100.0}, {3, -25.5}}},
        {"storno invoice with a negative total", 1, true, -125.5, {{1, 125.5}}, {{1, -125.5}}},
        {"storno already paid out", 1, true, 125.5, {{1, -125.5}}, {{1, -125.5}}},
        {"storno with change in another tender",
         0,
         true,
         16.31,
         {{1, 20.0}, {2, -3.69}},
         {{1, -20.0}, {2, 3.69}}},
        {"storno of nothing", 0, true, 0.0, {{1, 0.0}}, {{1, 0.0}}},
        {"invoice payment", 1, false, 125.5, {{1, 125.5}}, {{1, 125.5}}},
        {"receipt of returned goods", 0, false, -4.5, {{1, -4.5}}, {{1, -4.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReceipt receipt;
        receipt.type = c.type;
        receipt.cancelled = c.cancelled;
        receipt.sum = c.total;
        receipt.tenders = c.tenders;
        FakeDevice device;
        const SaleRecord record = makeSaleRecord(receipt, device, kRates);
        Table stored;
        for (const SaleTender& tender : record.tenders) stored.emplace_back(tender.tag, tender.value);
        // Exact comparison works because changing a sign loses no digits. Order counts too, so the
        // tenders must stay in table order.
        EXPECT_EQ(stored, c.stored);
    }
}

TEST(MakeSaleRecord, OnlyTextLinesGiveNoItemsButTheTenders) {
    FakeReceipt receipt;
    receipt.lines = {FakeLine("", 0, 0, "", "", 0, "text"), FakeLine("", 0, 0, "", "", 0, "more")};
    receipt.tenders = {{1, 0.0}};
    FakeDevice device;
    const SaleRecord record = makeSaleRecord(receipt, device, kRates);
    EXPECT_TRUE(record.items.empty());
    EXPECT_EQ(record.tenders.size(), 1u);
    // With no sale line there is no VAT to work out, so the device is left alone and a receipt of
    // text alone does not depend on it.
    EXPECT_EQ(device.reads, 0);
}

TEST(MakeSaleRecord, NoVatPayerGivesZeroVat) {
    FakeReceipt receipt;
    // Index 9 lies outside the rate table, yet nothing is thrown: for a seller who pays no VAT the
    // rate is zero without a lookup.
    receipt.lines = {FakeLine("3NNP", 1, 0), FakeLine("3NNP", 1, 1), FakeLine("3NNP", 1, 9)};
    FakeDevice device;
    device.payer = false;
    const SaleRecord record = makeSaleRecord(receipt, device, kRates);
    ASSERT_EQ(record.items.size(), 3u);
    for (const auto& item : record.items) EXPECT_EQ(item.vat, 0);
}

// Each failure leaves as an exception, so the caller never gets a half-filled record. A device
// error passes through with its own type and is not taken for "no VAT payer".
TEST(MakeSaleRecord, FailuresBuildNothing) {
    FakeReceipt receipt;
    receipt.lines = {FakeLine("3NNP", 1, 0)};
    FakeDevice failing;
    failing.fail = true;
    EXPECT_THROW(makeSaleRecord(receipt, failing, kRates), std::runtime_error);

    FakeDevice device;
    // 5 is the first index past the five rates. Together with -1 below it covers both ends of the
    // range.
    receipt.lines = {FakeLine("3NNP", 1, 5)};
    EXPECT_THROW(makeSaleRecord(receipt, device, kRates), std::out_of_range);
    receipt.lines = {FakeLine("3NNP", 1, -1)};
    EXPECT_THROW(makeSaleRecord(receipt, device, kRates), std::out_of_range);

    // The lines go first, so that the bad rate left from the step before cannot throw in place of
    // the empty command, which has no letter to take the type from.
    receipt.lines.clear();
    receipt.command.clear();
    EXPECT_THROW(makeSaleRecord(receipt, device, kRates), std::invalid_argument);
}

}  // namespace
