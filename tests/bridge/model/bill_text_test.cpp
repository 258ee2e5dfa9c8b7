// Operator documents as bill text: exact bytes, and what the bridge's own bill parser reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/bill/ParsedBill.h"
#include "bridge/core/FmException.h"
#include "bridge/model/BillText.h"
#include "platform/Cp1250Literal.h"
#include "tests/support/Calendar.h"

using zelvo::bill::BillKind;
using zelvo::bill::commandEquals;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::ESC_n;
using zelvo::bill::parseBill;
using zelvo::bill::ParsedBill;
using zelvo::bill::PrinterSequences;
using zelvo::bill::Tenders;

using zelvo::core::FmException;

namespace {

using zelvo::model::BillTextBuilder;
using zelvo::model::CoinCounts;
using zelvo::model::InvoicePaymentRecord;
using zelvo::model::TenderAmounts;

const std::string ESC = "\x1B";
const std::string CRLF = "\r\n";

// 5 March 2026 14:07:09 local time, whatever the zone.
std::time_t fixedTime() { return test_support::localTime(2026, 3, 5, 14, 7, 9); }

// The clock is passed in, so the date and time in a coin count's header are fixed and its bytes
// can be compared whole.
BillTextBuilder builder() {
    return BillTextBuilder(BillTextBuilder::Clock([] { return fixedTime(); }));
}

std::unique_ptr<ParsedBill> parse(const std::string& bill) { return parseBill(bill, PrinterSequences()); }

// Amounts are positive for a storno too. The builder turns the sign: 125.5 becomes -125.50 in the
// item, the total and the payment line.
InvoicePaymentRecord invoice(bool storno) {
    InvoicePaymentRecord r;
    r.tenders[0] = 125.5;
    r.issuedBy = "Vyhotovil: Jana" + CRLF;
    r.invoiceNumber = "12345";
    r.amount = 125.5;
    r.paymentForm = "Prevodom";
    r.storno = storno;
    return r;
}

// Tenders are numbered from 1 and stored from index 0, so {3, 5.25} lands in out[2]. Tenders not
// named stay 0, and the builder writes no payment line for those.
TenderAmounts tenders(std::initializer_list<std::pair<int, double>> paid) {
    TenderAmounts out{};
    for (const auto& [tender, amount] : paid) out[tender - 1] = amount;
    return out;
}

// What the receipt scanner read of a document.
struct Receipt {
    // In the cases below 1 is an invoice payment, 3 a withdrawal and 4 a deposit.
    std::int32_t type;
    std::string invoiceNumber;
    bool cancellation;
    double total;
    Tenders tenders;
    // Before and after the total. The scanner keeps the CR LF of an empty line in the next text line,
    // which the device client's control-byte filter prints as nothing.
    std::vector<std::string> textLines;
};

Receipt readBack(const std::string& bill) {
    auto parsed = parse(bill);
    EXPECT_EQ(parsed->kind(), BillKind::Receipt);
    const EKasaReceipt& r = *parsed->receipt;
    Receipt out{r.type(), r.invoiceNumber(), r.cancellation, r.declaredTotal, r.tenders, {}};
    // Text ahead of the total is kept among the items, text after it among the post-total lines.
    // Taking them in this order gives the lines as they stand in the document; tender lines are
    // left out because they are compared through the tenders.
    for (const auto& line : r.items())
        if (line.isTextLine()) out.textLines.push_back(line.freeText);
    for (const auto& line : r.postTotalLines)
        if (!line.isTender) out.textLines.push_back(line.text);
    return out;
}

void expectReceipt(const Receipt& got, const Receipt& want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.invoiceNumber, want.invoiceNumber);
    EXPECT_EQ(got.cancellation, want.cancellation);
    EXPECT_DOUBLE_EQ(got.total, want.total);
    EXPECT_EQ(got.tenders, want.tenders);
    EXPECT_EQ(got.textLines, want.textLines);
}

struct ReceiptCase {
    const char* name;
    std::function<void(BillTextBuilder&)> build;
    std::string bytes;
    Receipt read;
};

// Each document is checked twice, byte for byte and through the bridge's parser. The bytes alone
// would not show a text that the parser reads differently, and the parsed values alone would not
// show a change in the layout.
TEST(BillTextTest, ReceiptDocumentsAreExactAndReadBackAsWritten) {
    // The part of the invoice line that payment and storno share, up to the item code. Its 12
    // blanks fit a five-digit number and an amount that fills 8 places, such as "  125.50" or "
    // -125.50".
    const std::string invoiceLine = W1250("č. ^I").str() + "12345^k " + std::string(12, ' ');
    // An invoice has its payment lines after the total, a deposit or withdrawal before it. A
    // storno differs from a payment in its item code, 9ANN for 0NNN, and in the signs. When every
    // tender is zero no payment line is written, and the parser books the total of 0 to tender 1.
    const std::vector<ReceiptCase> cases = {
        {"invoice payment",
         [](BillTextBuilder& b) { b.invoicePayment(invoice(false)); },
         ESC + "B^t" + CRLF + "Prevodom" + CRLF + invoiceLine + ESC + "0NNN  125.50 EUR" + CRLF + ESC +
             "k   125.50" + CRLF + ESC + "P1   125.50 EUR" + CRLF + "Vyhotovil: Jana" + CRLF + CRLF + ESC +
             "e",
         {1, "12345", false, 125.5, {{1, 125.5}}, {CRLF + "Prevodom", "Vyhotovil: Jana"}}},
        {"invoice storno",
         [](BillTextBuilder& b) { b.invoicePayment(invoice(true)); },
         ESC + "B^t" + CRLF + "Prevodom" + CRLF + invoiceLine + ESC + "9ANN -125.50 EUR" + CRLF + ESC +
             "k  -125.50" + CRLF + ESC + "P1  -125.50 EUR" + CRLF + "Vyhotovil: Jana" + CRLF + CRLF + ESC +
             "e",
         {1, "12345", true, -125.5, {{1, -125.5}}, {CRLF + "Prevodom", "Vyhotovil: Jana"}}},
        {"deposit",
         [](BillTextBuilder& b) {
             b.deposit(tenders({{1, 10}, {3, 5.25}}), "Vklad" + CRLF, "Vyhotovil: Jana" + CRLF);
         },
         ESC + "V^tVklad" + CRLF + "Vyhotovil: Jana" + CRLF + ESC + "P1 10.00 EUR" + CRLF + ESC +
             "P3 5.25 EUR" + CRLF + ESC + "k 15.25" + CRLF + ESC + "e",
         {4, "", false, 15.25, {{1, 10}, {3, 5.25}}, {"Vklad", "Vyhotovil: Jana"}}},
        {"withdrawal",
         [](BillTextBuilder& b) {
             b.withdrawal(tenders({{2, 12.5}}), "", "");
         },
         ESC + "v^t" + ESC + "P2 -12.50 EUR" + CRLF + ESC + "k -12.50" + CRLF + ESC + "e",
         {3, "", false, -12.5, {{2, -12.5}}, {}}},
        {"all tenders zero",
         [](BillTextBuilder& b) { b.deposit(TenderAmounts{}, "", ""); },
         ESC + "V^t" + ESC + "k 0.00" + CRLF + ESC + "e",
         {4, "", false, 0, {{1, 0}}, {}}},
        // Amounts are doubles: a single-precision total would read 200000.02.
        {"large amount",
         [](BillTextBuilder& b) {
             auto r = invoice(false);
             // 200000.01 takes 9 places, one more than the usual field, so the padding before the
             // item code shrinks from 12 blanks to 11 and the line keeps its length.
             r.amount = 200000.01;
             r.tenders = tenders({{1, 200000}, {2, 0.01}});
             r.issuedBy.clear();
             // An empty payment form still leaves its empty line, which the parser hands back as a
             // text line of just CR LF.
             r.paymentForm.clear();
             b.invoicePayment(r);
         },
         ESC + "B^t" + CRLF + CRLF + W1250("č. ^I").str() + "12345^k " + std::string(11, ' ') + ESC +
             "0NNN200000.01 EUR" + CRLF + ESC + "k 200000.01" + CRLF + ESC + "P1 200000.00 EUR" + CRLF + ESC +
             "P2     0.01 EUR" + CRLF + CRLF + ESC + "e",
         {1, "12345", false, 200000.01, {{1, 200000}, {2, 0.01}}, {CRLF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = builder();
        c.build(b);
        const std::string bill = b.text.str();
        EXPECT_EQ(bill, c.bytes);
        expectReceipt(readBack(bill), c.read);
    }
}

TEST(BillTextTest, InvoiceLineIsPaddedToFortyFourBytesBeforeTheItemCode) {
    struct Case {
        std::string number;
        double amount;
        std::size_t lineBytes;
    };
    // The 44 bytes include the line end. For an 8-place amount the padding is 17 blanks less the
    // number's length: 12 for "12345", none for 17 digits. A longer number is not cut, so 20
    // digits push the line to 47 bytes.
    const std::vector<Case> cases = {
        {"", 1, 44}, {"12345", 123456.78, 44}, {std::string(17, '9'), 1, 44}, {std::string(20, '9'), 1, 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto r = invoice(false);
        r.invoiceNumber = c.number;
        r.amount = c.amount;
        auto b = builder();
        b.invoicePayment(r);
        const std::string bill = b.text.str();
        const auto start = bill.find(W1250("č. ^I").str());
        const auto end = bill.find(CRLF, start) + 2;
        EXPECT_EQ(end - start, c.lineBytes);
        if (c.number.empty()) {
            EXPECT_THROW(parse(bill), FmException);  // the bill road refuses a document without a number
        } else {
            EXPECT_EQ(readBack(bill).invoiceNumber, c.number);
        }
    }
}

// A coin count is not a receipt: it parses as a command bill whose text is printed. The total adds
// euros and cents, 3 x 20 EUR and 7 x 20 CENT giving 60 + 1.40 = 61.40, and counts of zero or less
// add neither a line nor an amount.
TEST(BillTextTest, CoinCountIsExactAndPrintsAsText) {
    const std::string rule = std::string(40, '-') + CRLF;
    const std::string head =
        ESC + "n" + CRLF + rule + "MINCOVKA             05.03.2026 14:07:09" + CRLF + rule;
    const std::string tail = rule + ESC + "p" + ESC + "e";
    struct Case {
        const char* name;
        // Face value first, then the number of pieces: {20, 3} means three pieces of 20.
        CoinCounts euros, cents;
        std::string lines;  // between the header and the closing rule
    };
    const std::vector<Case> cases = {
        {"euro and cent lines",
         {{20, 3}},
         {{20, 7}},
         "    20 EUR  x        3 ks =       60 EUR" + CRLF + "    20 CENT x        7 ks =     1.40 EUR" +
             CRLF + rule + "Celkom                         61.40 EUR" + CRLF},
        {"empty", {}, {}, rule + "Celkom                          0.00 EUR" + CRLF},
        {"zero and negative counts write nothing",
         {{1, 0}, {2, -4}},
         {{50, 0}},
         rule + "Celkom                          0.00 EUR" + CRLF},
        // Whole cents: 1000 x 200 EUR and one cent is 200000.01, not a single-precision 200000.02.
        {"large total",
         {{200, 1000}},
         {{1, 1}},
         "   200 EUR  x     1000 ks =   200000 EUR" + CRLF + "     1 CENT x        1 ks =     0.01 EUR" +
             CRLF + rule + "Celkom                      200000.01 EUR" + CRLF},
        // The product no longer fits 32 bits.
        {"wide count",
         {{200, 12345678}},
         {},
         "   200 EUR  x  12345678 ks = 2469135600 EUR" + CRLF + rule +
             "Celkom                      2469135600.00 EUR" + CRLF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = builder();
        b.coinCount(c.euros, c.cents);
        const std::string bill = b.text.str();
        EXPECT_EQ(bill, head + c.lines + tail);
        // A command bill whose text starts with the empty first line and ends with ESC 'p'.
        auto parsed = parse(bill);
        EXPECT_EQ(parsed->kind(), BillKind::Command);
        EXPECT_TRUE(commandEquals(parsed->command(), ESC_n));
        // Cuts the two bytes of ESC n at the front and the two of ESC e at the end. The line break
        // after ESC n and the closing ESC p belong to the text.
        EXPECT_EQ(parsed->text, bill.substr(2, bill.size() - 4));
    }
}

// A typed "^E" once became ESC and could add payment or total lines; operator texts stay text.
TEST(BillTextTest, OperatorTextsCannotAddCodesOrCommands) {
    // Typed carets, real ESC bytes, line breaks and invoice marks are tried in each free text. Had
    // one of them worked, a total of 999, a payment of 50 in tender 3 or another invoice number
    // would show up in what the parser reads.
    const std::vector<std::string> attempts = {
        "^E"
        "k 999" +
            CRLF,
        ESC + "k 999" + CRLF + ESC + "P3 50" + CRLF,
        "^^EP3 50",
        "^I777^k",
        "x^^^D"
        "1^k" +
            CRLF,
        "^5^E^e^",
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt);
        auto r = invoice(false);
        r.description = attempt;
        r.paymentForm = attempt;
        r.issuedBy = attempt;
        // The number loses the caret and the ESC byte but keeps the characters after them, so it
        // reads back as "12kP3" and neither ends early nor starts a payment line.
        r.invoiceNumber = "12^k" + ESC + "P3";
        auto b = builder();
        b.invoicePayment(r);
        const Receipt got = readBack(b.text.str());
        EXPECT_EQ(got.invoiceNumber, "12kP3");
        EXPECT_FALSE(got.cancellation);
        EXPECT_DOUBLE_EQ(got.total, 125.5);
        EXPECT_EQ(got.tenders, (Tenders{{1, 125.5}}));
        // Only a lower limit, because the attempts hold different numbers of line breaks. The
        // texts have to survive as text and not be dropped.
        EXPECT_GE(got.textLines.size(), 2u);

        b.withdrawal(tenders({{2, 12.5}}), attempt, attempt);
        const Receipt cash = readBack(b.text.str());
        EXPECT_DOUBLE_EQ(cash.total, -12.5);
        EXPECT_EQ(cash.tenders, (Tenders{{2, -12.5}}));
    }
    // What is left of a typed '^' prints as it was typed.
    auto b = builder();
    b.deposit(tenders({{1, 1}}), "A^E^5 ^" + CRLF, "^");
    EXPECT_EQ(readBack(b.text.str()).textLines, (std::vector<std::string>{"A^E^5 ^"}));
}

TEST(BillTextTest, TenthTenderAndNonNumbersAreRefused) {
    auto b = builder();
    // Fills the builder with a valid document first. Without it, the check for empty text after
    // the first refusal would pass even if a refused call left the old document in place.
    b.deposit(tenders({{1, 1}}), "", "");
    const std::vector<std::function<void()>> refused = {
        [&] {
            // Tender 10 lies at index 9, which the array has room for, so the builder itself has
            // to refuse it. Only tenders 1 to 9 can be written.
            b.deposit(tenders({{10, 12.5}}), "", "");
        },
        [&] {
            auto r = invoice(false);
            r.tenders[9] = 1;
            b.invoicePayment(r);
        },
        [&] {
            auto r = invoice(false);
            r.amount = std::nan("");
            b.invoicePayment(r);
        },
        [&] {
            b.withdrawal(tenders({{1, std::numeric_limits<double>::infinity()}}), "", "");
        },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(refused[i](), std::invalid_argument);
        // A refused call leaves no text at all, neither a half-written document nor the one before
        // it, so a caller that goes on after the exception has nothing wrong to send.
        EXPECT_EQ(b.text.str(), "");
    }
}

TEST(BillTextTest, SmallAmountsAreWrittenAndOnlyTheLastDocumentStays) {
    auto b = builder();
    b.coinCount({{5, 1}}, {});
    // 0.004 rounds to 0.00 but is not zero, so its payment line is written, unlike that of an
    // unused tender. The coin count made before it must leave no trace in the text.
    b.deposit(tenders({{1, 0.004}}), "", "");
    EXPECT_EQ(b.text.str(), ESC + "V^t" + ESC + "P1 0.00 EUR" + CRLF + ESC + "k 0.00" + CRLF + ESC + "e");
}

}  // namespace
