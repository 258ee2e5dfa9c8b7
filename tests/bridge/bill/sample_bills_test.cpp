// The committed sample bills (also the fuzzing corpus) parsed end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BillTestSupport.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/config/Configuration.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillKind;
using zelvo::bill::commandEquals;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::ESC_b;
using zelvo::bill::ESC_XD;
using zelvo::bill::parseBill;
using zelvo::bill::ParsedBill;
using zelvo::bill::PrinterSequences;
using zelvo::bill::ReceiptLine;
using zelvo::bill::Tenders;

using namespace billtest;

namespace {

// Binary mode hands the parser the committed bytes unchanged, line ends and CP1250 letters
// included. A file that can't be opened leaves the stream empty, so the check names the path;
// being an EXPECT, it records the failure and still returns the empty string. An ASSERT can't be
// used here because it needs a void function.
std::string readBill(const char* name) {
    const auto path = std::filesystem::path(ZELVO_TESTS_ROOT) / "bridge" / "bill" / "bills" / name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << path;
    return out.str();
}

// Parses with default-constructed printer sequences, which suits the samples that don't check bold
// text. The text sample sets sequences of its own and therefore calls parseBill directly.
std::unique_ptr<ParsedBill> parseFile(const char* name) {
    return parseBill(readBill(name), PrinterSequences());
}

}  // namespace

TEST(SampleBills, SaleWithEveryKindOfLine) {
    ZoneGuard zone(kCentralEurope);
    auto bill = parseFile("sale.txt");
    EXPECT_EQ(bill->kind(), BillKind::Receipt);
    EXPECT_EQ(bill->command().text(), ESC_b);
    // The dereference below needs a receipt, so a missing one has to end the test here instead of
    // only being recorded.
    ASSERT_TRUE(bill->receipt);
    const EKasaReceipt& receipt = *bill->receipt;
    EXPECT_EQ(receipt.type(), zelvo::bill::PD);
    EXPECT_EQ(receipt.customerIdType(), zelvo::bill::DIC);
    EXPECT_EQ(receipt.customerId(), "1234567890");
    EXPECT_EQ(receipt.email(), "zakaznik@example.sk");

    // Expected values for the five item lines, in bill order. The price is that of the whole line,
    // negative for the return and the discount: 2.40 - 0.89 - 0.20 + 10.00 + 5.00 = 16.31, the
    // declared total checked further down. A changed price must keep that sum.
    const struct {
        std::string name;
        std::string code;
        int type;
        int vat;
        int regulation;
        double price;
        const char* unit;
        double quantity;
    } expected[] = {
        {W1250("Chlieb tmavý"), "1NNN", zelvo::bill::K, 0, 0, 2.40, "ks", 2},
        {"Mlieko", "4ANN", zelvo::bill::V, 0, 0, -0.89, "l", 1},
        {W1250("Zľava"), "4BNN", zelvo::bill::Z, 0, 0, -0.20, "", 0},
        {"Kniha", "2NNN", zelvo::bill::K, 1, 0, 10.00, "ks", 1},
        {W1250("Služba PDP"), "3NNP", zelvo::bill::K, 2, zelvo::bill::PDP, 5.00, "h", 1},
    };
    // Five items plus one free text line before and one after them make seven. The ASSERT guards
    // the fixed indexes up to 6 used below.
    const auto& lines = receipt.items();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].freeText, W1250("Predajňa Žltý kôň").str());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ReceiptLine& line = lines[i + 1];
        const auto& e = expected[i];
        EXPECT_EQ(line.name, e.name);
        EXPECT_EQ(line.escSequence, e.code);
        EXPECT_EQ(line.itemType, e.type) << e.code;
        EXPECT_EQ(line.vatRate, e.vat) << e.code;
        EXPECT_EQ(line.specialRegulation, e.regulation) << e.code;
        // The total may come out of floating-point arithmetic, so it is compared with a tolerance,
        // while the quantities are small whole numbers and can be compared exactly.
        EXPECT_NEAR(line.totalPrice().value, e.price, 1e-9) << e.code;
        EXPECT_EQ(line.unit, e.unit);
        EXPECT_EQ(line.quantity.value, e.quantity) << e.code;
        EXPECT_TRUE(line.freeText.empty());
    }
    EXPECT_EQ(lines[2].referenceReceiptId, "O-E2A1B3C4D5E6F7A8B9C0D1E2F3A4B5C6D7E8F");
    EXPECT_EQ(lines[4].sellerIdType, zelvo::bill::SellerDIC);
    EXPECT_EQ(lines[4].sellerId, "SK2020123456");
    EXPECT_TRUE(lines[4].complete);
    EXPECT_FALSE(lines[3].complete);  // the discount gives no quantity
    EXPECT_EQ(lines[6].freeText, W1250("Ďakujeme za nákup").str());

    // The declared total is compared with the printed amount, and the difference from the item sum
    // has to stay below a tenth of a cent, which leaves room for rounding noise only.
    EXPECT_DOUBLE_EQ(receipt.declaredTotal, 16.31);
    EXPECT_LT(receipt.sumDifference(), 0.001);
    ASSERT_EQ(receipt.tenders.size(), 1u);
    EXPECT_NEAR(receipt.tenders[0].second, 16.31, 1e-9);
    // Each line after the total is flattened to its text, with a star when it counts as a tender,
    // so one comparison covers text, order and flag. Two lines are starred although the tender
    // list has a single entry.
    std::vector<std::string> post;
    for (const auto& line : receipt.postTotalLines) post.push_back(line.text + (line.isTender ? "*" : ""));
    EXPECT_EQ(post, (std::vector<std::string>{"EUR", "1*", "1*", "Dovidenia"}));
}

TEST(SampleBills, OtherReceipts) {
    // The expected issue date ends in +01:00, the Central European offset in mid-March before
    // summer time starts. The zone is fixed so that the result doesn't depend on the machine.
    ZoneGuard zone(kCentralEurope);
    auto invoice = parseFile("paragon_invoice.txt");
    EXPECT_EQ(invoice->receipt->type(), zelvo::bill::ParagonUF);
    EXPECT_EQ(invoice->receipt->paragonNumber(), 42);
    EXPECT_EQ(invoice->receipt->issueDate(), "2021-03-15T09:30:00+01:00");
    EXPECT_EQ(invoice->receipt->invoiceNumber(), "FA-2021-0042");
    // Amounts such as 120.5, 50 and 0 have an exact binary form, so plain equality is enough here.
    EXPECT_EQ(invoice->receipt->total(), 120.5);

    auto deposit = parseFile("deposit.txt");
    EXPECT_EQ(deposit->receipt->type(), zelvo::bill::VK);
    EXPECT_EQ(deposit->receipt->declaredTotal, 50);
    auto withdrawal = parseFile("withdrawal.txt");
    EXPECT_EQ(withdrawal->receipt->type(), zelvo::bill::VY);
    // Money taken out appears as a negative amount in the tender list: one entry, tender 1 with
    // -20.
    EXPECT_EQ(withdrawal->receipt->tenders, (Tenders{{1, -20}}));

    auto voucher = parseFile("voucher.txt");
    EXPECT_TRUE(voucher->receipt->cancellation);
    EXPECT_EQ(voucher->receipt->items()[1].voucherNumber, "PK-77");
    EXPECT_EQ(voucher->receipt->total(), 0);
}

TEST(SampleBills, LocationsAndCommands) {
    auto address = parseFile("location_address.txt");
    ASSERT_TRUE(address->location);
    EXPECT_TRUE(address->location->isValid());
    EXPECT_EQ(address->location->children().size(), 5u);
    auto gps = parseFile("location_gps.txt");
    // The coordinates are compared as text, so a lost digit or a changed number format would show.
    EXPECT_EQ(gps->location->children(),
              (zelvo::bill::XmlChildren{{"AxisX", "48.148598"}, {"AxisY", "17.107748"}}));
    EXPECT_EQ(parseFile("location_other.txt")->location->kind(), 2);

    // The sequences are set in the ~1B notation, and the expected text contains them character for
    // character in that form around the bold word, followed by ESC at the very end.
    PrinterSequences sequences;
    sequences.setB("~1B~45~01");
    sequences.setN("~1B~45~00");
    auto text = parseBill(readBill("text.txt"), sequences);
    EXPECT_EQ(text->kind(), BillKind::Command);
    EXPECT_EQ(text->text, W1250("Súhrn dňa\n~1B~45~01Tučne~1B~45~00").str() + ESC);
    EXPECT_TRUE(parseFile("query.txt")->command().isDataQuery());
    // Command and payload are checked apart: the command has to match ESC_XD by itself, and the
    // rest of the bill is available as the payload.
    EXPECT_TRUE(commandEquals(parseFile("report.txt")->command(), ESC_XD));
    EXPECT_EQ(parseFile("report.txt")->payload(), "D2021010120210131");
}
