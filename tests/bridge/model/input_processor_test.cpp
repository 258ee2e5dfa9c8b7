// The receipt input processor against a device client whose KovlinkDLL exports are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/core/FmException.h"
#include "bridge/model/QorvInputProcessor.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/device/ClientTestSupport.h"

using zelvo::bill::BillNumber;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::parseBill;
using zelvo::bill::PostTotalLine;
using zelvo::bill::PrinterSequences;
using zelvo::bill::ReceiptDraft;
using zelvo::bill::ReceiptLine;
using zelvo::bill::Tenders;
using zelvo::device::QorvClient;

using zelvo::core::FmException;
using zelvo::model::cleanItemName;
using zelvo::model::QorvInputProcessor;
using zelvo::model::vatLetter;

namespace {

using Strings = std::vector<std::string>;
using namespace zelvo::bill;

// Feeds receipts to the input processor and compares the device calls it makes, in order, with
// lists written as strings. Most tests describe a receipt in a ReceiptSpec, let makeReceipt build
// it and let run process it and return the recorded calls; the small string builders below write
// the expected ones. Reading the record also empties it, so each case sees its own calls only if
// the earlier ones were taken. A normal receipt starts with the read of variable 151, setBCparm
// and paragonBegin, which is why many tests index from position 2 or 3.
const std::string kOpen = "setBCparm(1,2,1,40,2)";  // every paragonBegin is preceded by it
const std::string kEnd = "paragonEnd(1,0,0)";
// The text between the two ~1B~47 markers is 22 fixed characters plus dashes up to the line width:
// 22 + 18 = 40 here. The markers themselves don't count towards the width.
const std::string kHeading40 =
    "printAnnouncement(1,0,~1B~47~01-- ROZPIS PLATIDIEL   ------------------~1B~47~00)";
// Closes the breakdown. It is 40 dashes at width 40, also on deposits and withdrawals, whose
// heading is one character shorter.
const std::string kRule = "printAnnouncement(1,0,----------------------------------------)";

// Only the sale type and the comm type differ between document types, for example 0 and 1 for a
// sale, 5 and 0 for a deposit; the other arguments are the same in these tests.
std::string begin(int saleType, int commType) {
    return "paragonBegin(1,0," + std::to_string(saleType) + "," + std::to_string(commType) + ",0,0,0)";
}
// A line printed inside the document (not forced) and a forced non-fiscal one.
std::string line(const std::string& text) { return "printAnnouncement(1,0," + text + ")"; }
// Text lines between the items and the note on transferred tax liability are expected in this
// form; header, footer and breakdown use the other one.
std::string nf(const std::string& text) { return "printAnnouncementNF(1,0," + text + ")"; }
// A tender line of the breakdown without payment lines: name and amount right-aligned at width 40.
std::string listRow(const std::string& name, double amount) {
    char buffer[128];
    // The fields are 30 + 10 = 40 bytes. The padding counts bytes, so names have to be in the
    // single-byte code page: "Hotovosť" is 8 bytes there and gets 22 leading spaces.
    std::snprintf(buffer, sizeof buffer, "%30s%10.2f", name.c_str(), amount);
    return line(buffer);
}
// A tender line of the breakdown walk, as the C format "%-29s%10.2f" writes it.
std::string row(const std::string& name, double amount) {
    char buffer[128];
    // The fields are 29 + 10 = 39 bytes, one less than in listRow, and the name is on the left.
    // The two layouts tell the tests which way the breakdown was made.
    std::snprintf(buffer, sizeof buffer, "%-29s%10.2f", name.c_str(), amount);
    return line(buffer);
}

// The price is the total of the line and the unit price is derived from it: 2.40 for a quantity of
// 2 gives 1.20. A quantity of 0 takes the price as it is, to avoid dividing by zero. The VAT index
// is set on its own and doesn't follow from the fixed code "1NNN".
ReceiptLine item(std::int32_t type, const std::string& name, double price, double quantity = 1,
                 std::int32_t vat = 0, const std::string& unit = "ks") {
    ReceiptLine out;
    out.itemType = type;
    out.name = name;
    out.price = BillNumber(price);
    out.quantity = BillNumber(quantity);
    out.unitPrice = BillNumber(quantity != 0 ? price / quantity : price);
    out.vatRate = vat;
    out.unit = unit;
    out.escSequence = "1NNN";
    return out;
}

// The tests fill this with designated initializers, which must name the fields in the order
// declared here, so moving a field breaks the callers. What a test leaves out keeps its default: a
// PD receipt with no lines, no tenders and no buyer.
struct ReceiptSpec {
    std::int32_t type = PD;
    std::vector<ReceiptLine> lines{};
    Tenders tenders{};
    std::vector<PostTotalLine> postTotal{};
    double declared = 0;
    std::int32_t customerType = NoCustomerId;
    std::string customerId{};
    std::string email{};
    std::string invoice{};
    bool cancellation = false;
    std::int32_t paragonNumber = 0;
    std::string issueDate{};
};

// Takes the spec by value so that its lists can be moved into the draft without touching the
// caller's data. The declared total is passed on as given; nothing here compares it with the lines
// or the tenders.
EKasaReceipt makeReceipt(ReceiptSpec spec) {
    ReceiptDraft draft;
    draft.type_ = spec.type;
    draft.items_ = std::move(spec.lines);
    draft.tenders = std::move(spec.tenders);
    draft.postTotalLines = std::move(spec.postTotal);
    draft.declaredTotal = spec.declared;
    draft.customerIdType_ = spec.customerType;
    draft.customerId_ = spec.customerId;
    draft.email_ = spec.email;
    draft.invoiceNumber_ = spec.invoice;
    draft.cancellation = spec.cancellation;
    draft.paragonNumber_ = spec.paragonNumber;
    draft.issueDate_ = spec.issueDate;
    return EKasaReceipt(std::move(draft));
}

// Opened as binary so that line ends and code page bytes reach the parser unchanged. A missing or
// empty file is reported with its path, yet the function still returns the empty text and the test
// goes on.
std::string readSampleBill(const char* name) {
    const auto path = std::filesystem::path(ZELVO_TESTS_ROOT) / "bridge" / "bill" / "bills" / name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << path;
    return out.str();
}

// The fake records the calls and answers them from the variables and scripts set on it. Both live
// as long as the test, so a variable changed in one loop pass keeps its value in the next until it
// is set again.
class ProcessorTest : public device_test::ClientTest {
  protected:
    // The variables are in place before the client opens. The calls made by opening are then
    // thrown away, so that the first call a test sees is the processor's own read of 151.
    void SetUp() override {
        ClientTest::SetUp();
        fake.setVariable("151", "151;0;0;0");  // a VAT payer
        // Two fields matter to the tests. The fifth value, 4 here, lets a refused paragonBegin be
        // answered by cancelling the open document, while 1 sends the error to the caller. The
        // last value, 200, is the version that decides how the buyer is handled.
        fake.setVariable("F11", "F11;1;2;3;4;4;6;200");
        // Names with accents are stored in the device's code page, because the recorded calls are
        // compared byte by byte.
        fake.setVariable("E71", W1250("E71;Hotovosť"));
        fake.setVariable("E72", "E72;Karta");
        fake.setVariable("E7G", W1250("E7G;Uhradené"));
        client->open();
        fake.takeCalls();
    }

    // A new client: the tender names are read again.
    void freshClient() {
        // The names read so far belong to the client and not to the processor, so a new processor
        // alone would not bring the reads back. Calls recorded while the clients are exchanged are
        // drained below.
        client = std::make_unique<QorvClient>(*config, clock);
        client->open();
        fake.takeCalls();
    }
    // Every call since the last one, without the state and version reads.
    Strings commands() {
        // Each line printed inside the document is preceded by a read of F11. Dropping these reads
        // keeps the expected lists short and the fixed positions stable; a test that counts them
        // must take the calls from the fake directly. A second call without new work returns an
        // empty list.
        Strings out;
        for (std::string& call : fake.takeCalls()) {
            if (call != "getVariableResultObject(1,F11,obj)") out.push_back(std::move(call));
        }
        return out;
    }
    // Builds a new processor for each receipt but keeps the fixture's client. In a second run
    // within one test the tender names are therefore already known, and reads such as tender1 and
    // tender16 are missing from the result.
    Strings run(const EKasaReceipt& receipt, const std::string& header = "", const std::string& footer = "",
                std::int16_t width = 40) {
        QorvInputProcessor processor(client.get(), width);
        processor.process(receipt, header, footer);
        return commands();
    }

    // E71 and E7G hold the names of tenders 1 and 16. The closing payment goes to tender 16 under
    // the name read from E7G, whatever tenders the receipt itself has.
    const std::string var151 = "getVariableResultObject(1,151,obj)";
    const std::string tender1 = "getVariableResultObject(1,E71,obj)";
    const std::string tender16 = "getVariableResultObject(1,E7G,obj)";
    const std::string closing = W1250("payment(1,0,16,0,0,0,Uhradené)");
};

// The real tenders, 2.00 and 1.29 for a total of 3.29, reach the device only as printed text; the
// money command is the one closing payment. "EUR" stands before the first payment line and is
// printed ahead of the heading, "Dovidenia" stands after the last one and follows the rule, and
// the footer comes after both.
TEST_F(ProcessorTest, SaleWithTwoPaymentsInCommandOrder) {
    const EKasaReceipt receipt = makeReceipt({
        .type = PD,
        .lines = {item(K, "Chlieb", 2.40, 2), item(K, "Mlieko", 0.89)},
        .tenders = {{1, 2.0}, {2, 1.29}},
        .postTotal = {{"EUR", false}, {"1", true}, {"2", true}, {"Dovidenia", false}},
    });
    EXPECT_EQ(run(receipt, "Predajna\nHlavna 1\n", "Pekny den\n"),
              (Strings{var151, kOpen, begin(0, 1), line("Predajna"), line("Hlavna 1"),
                       "itemSale_str(1,0,Chlieb,2.40,A,2.00,1.20,ks)",
                       "itemSale_str(1,0,Mlieko,0.89,A,1.00,0.89,ks)", tender16, closing, line("EUR"),
                       kHeading40, tender1, row(W1250("Hotovosť"), 2.0), "getVariableResultObject(1,E72,obj)",
                       row("Karta", 1.29), kRule, line("Dovidenia"), line("Pekny den"), kEnd}));
}

TEST_F(ProcessorTest, DepositAndWithdrawalCloseWithTheirMoneyCommand) {
    // Deposits and withdrawals get a heading one character narrower: 22 + 17 dashes = 39.
    const std::string heading39 = line("~1B~47~01-- ROZPIS PLATIDIEL   -----------------~1B~47~00");
    const struct {
        std::int32_t type;
        // The command carries the amount without its sign and a separate 0 or 1 for the direction,
        // so -20.5 is sent as 1 and 20.5. The breakdown row keeps the sign and shows -20.50. No
        // payment on tender 16 follows.
        double declared;
        std::string command;
        double shown;
    } cases[] = {
        {VK, 50, "depositeInDrawer(1,0,Vklad do pokladne,0,50,16)", 50},
        {VY, -20.5, "depositeInDrawer(1,0,Vyber z pokladne,1,20.5,16)", -20.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Without payment lines the receipt holds tender 1 with the total: the first layout.
        const EKasaReceipt receipt = makeReceipt({.type = c.type, .declared = c.declared});
        // Without a new client the second case would already know the name of tender 1, and the
        // expected read would not appear.
        freshClient();
        EXPECT_EQ(run(receipt), (Strings{var151, kOpen, begin(5, 0), c.command, heading39, tender1,
                                         listRow(W1250("Hotovosť"), c.shown), kRule, kEnd}));
    }
}

// The receipts have no item lines: the single line is made from the declared total, with quantity
// 1 and letter C. A cancellation sends the same positive amount as a return. A paragon is
// announced before the invoice number, and an empty invoice number is still sent.
TEST_F(ProcessorTest, InvoicePaymentIsOneLineAtTheDeclaredTotal) {
    const struct {
        const char* name;
        std::int32_t type;
        std::string invoice;
        bool cancellation;
        Strings expected;
    } cases[] = {
        {"payment",
         UF,
         "FA-2021-0042",
         false,
         {begin(9, 1), "setInvoiceNumber(1,FA-2021-0042)",
          W1250("itemSale_str(1,0,Úhrada FA,120.50,C,1.00,120.50,)")}},
        {"cancelled",
         UF,
         "FA-1",
         true,
         {begin(9, 1), "setInvoiceNumber(1,FA-1)", "itemReturn_str(1,0,Storno FA,120.50,C,1.00,120.50,,)"}},
        {"paragon, no invoice number",
         ParagonUF,
         "",
         false,
         {begin(9, 1), "printIssuedParagon(1,42,15032021093005)", "setInvoiceNumber(1,)",
          W1250("itemSale_str(1,0,Úhrada FA,120.50,C,1.00,120.50,)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The issue date is rearranged to day, month, year and time without separators:
        // 2021-03-15T09:30:05 becomes 15032021093005.
        const EKasaReceipt receipt = makeReceipt({.type = c.type,
                                                  .declared = 120.5,
                                                  .invoice = c.invoice,
                                                  .cancellation = c.cancellation,
                                                  .paragonNumber = 42,
                                                  .issueDate = "2021-03-15T09:30:05"});
        freshClient();
        const Strings calls = run(receipt);
        // Stops the case before the iterators below could run past the end of a shorter list. The
        // offset of 2 skips the read of 151 and setBCparm.
        ASSERT_GE(calls.size(), 2 + c.expected.size());
        EXPECT_EQ(Strings(calls.begin() + 2, calls.begin() + 2 + static_cast<long>(c.expected.size())),
                  c.expected);
        EXPECT_EQ(calls[2 + c.expected.size()], tender16);
        EXPECT_EQ(calls.back(), kEnd);
    }
}

// ParagonPD opens just like PD and differs only in the printIssuedParagon call that follows the
// opening. The paragon number and the issue date are set in all three cases, which shows that the
// type decides and not the presence of the data.
TEST_F(ProcessorTest, DocumentTypesOpenWithTheirSaleAndCommTypes) {
    const struct {
        std::int32_t type;
        int saleType;
        int commType;
        bool issued;
    } cases[] = {{PD, 0, 1, false}, {ND, 4, 1, false}, {ParagonPD, 0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const EKasaReceipt receipt = makeReceipt({.type = c.type,
                                                  .lines = {item(K, "Tovar", 1)},
                                                  .paragonNumber = 7,
                                                  .issueDate = "2024-03-05T14:30:05"});
        const Strings calls = run(receipt);
        EXPECT_EQ(calls[2], begin(c.saleType, c.commType));
        EXPECT_EQ(calls[3], c.issued ? "printIssuedParagon(1,7,05032024143005)"
                                     : "itemSale_str(1,0,Tovar,1.00,A,1.00,1.00,ks)");
    }
}

// The buyer goes to the PPEKK, except on version "115", which prints it after the breakdown instead.
TEST_F(ProcessorTest, BuyerIdentification) {
    // The versions "1150" and "11" are there to show that "115" is matched as a whole and not as a
    // prefix. Without a buyer the version isn't read at all, so the last case expects no extra
    // read even on "115".
    const struct {
        std::int32_t customerType;
        const char* version;
        std::string sent;  // setClientID call, "" for none
        bool versionRead;
        bool printed;
    } cases[] = {
        {ICO, "200", "setClientID(1,12345678,1)", true, false},
        {DIC, "200", "setClientID(1,12345678,2)", true, false},
        {IC_DPH, "200", "setClientID(1,12345678,3)", true, false},
        {INE, "200", "setClientID(1,12345678,4)", true, false},
        {DIC, "1150", "setClientID(1,12345678,2)", true, false},
        {DIC, "11", "setClientID(1,12345678,2)", true, false},
        {DIC, "115", "", true, true},
        {NoCustomerId, "115", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.customerType) + " on " + c.version);
        // The version is replaced for each case while the same client stays in use, so the result
        // depends on the version being read again for each receipt.
        fake.setVariable("F11", std::string("F11;1;2;3;4;4;6;") + c.version);
        const EKasaReceipt receipt =
            makeReceipt({.lines = {item(K, "Tovar", 1)},
                         .customerType = c.customerType,
                         .customerId = c.customerType == NoCustomerId ? "" : "12345678"});
        // Bypasses run, which would remove the F11 reads that are counted here.
        QorvInputProcessor(client.get(), 40).process(receipt, "Hlavicka", "Paticka");
        const Strings calls = fake.takeCalls();
        const long stateAndVersionReads =
            std::count(calls.begin(), calls.end(), "getVariableResultObject(1,F11,obj)");
        // The opening bracket in the prefix matters: without it the printAnnouncementNF calls
        // would be counted too.
        const long fiscalLines = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("printAnnouncement(");
        });
        // Each line inside the document reads the state; the version is one read more.
        EXPECT_EQ(stateAndVersionReads, fiscalLines + (c.versionRead ? 1 : 0));

        const auto sent = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("setClientID(");
        });
        EXPECT_EQ(sent == calls.end() ? "" : *sent, c.sent);
        Strings printed;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(printed),
                     [](const std::string& call) { return call.starts_with("printAnnouncement"); });
        // The footer is the anchor because the buyer line, if there is one, stands directly before
        // it and the rule directly before that. The assertion keeps the steps back from starting
        // at the end of the list.
        const auto footer = std::find(printed.begin(), printed.end(), line("Paticka"));
        ASSERT_NE(footer, printed.end());
        if (c.printed) {
            EXPECT_EQ(*(footer - 1), line("ID: 12345678"));
            EXPECT_EQ(*(footer - 2), kRule);
        } else {
            EXPECT_EQ(*(footer - 1), kRule);
        }
    }
}

// Position 3 is the first call after paragonBegin. The buyer makes the processor read the version,
// but run has filtered that read out, so the position holds.
TEST_F(ProcessorTest, EmailIsSentAfterTheBuyer) {
    const EKasaReceipt receipt = makeReceipt({.lines = {item(K, "Tovar", 1)},
                                              .customerType = ICO,
                                              .customerId = "12345678",
                                              .email = "zakaznik@example.sk"});
    const Strings calls = run(receipt);
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(Strings(calls.begin() + 3, calls.begin() + 6),
              (Strings{"setClientID(1,12345678,1)", "setEmail(1,zakaznik@example.sk)",
                       "itemSale_str(1,0,Tovar,1.00,A,1.00,1.00,ks)"}));
}

// The item commands of one receipt: what is sent between the opening and the closing money command.
class ItemCommandTest : public ProcessorTest {
  protected:
    // Returns what lies between paragonBegin and the end of the items. If the opening isn't found,
    // or the end mark comes first, the list is empty and the comparison fails without reading out
    // of range.
    Strings itemCommands(std::vector<ReceiptLine> lines) {
        const Strings calls = run(makeReceipt({.lines = std::move(lines)}));
        const auto first = std::find(calls.begin(), calls.end(), begin(0, 1));
        // Three marks are needed. The first receipt on a client reads the name of tender 16; later
        // ones already know it and go straight to the payment; a receipt settled by vouchers has
        // no payment and goes on to the heading.
        const auto last = std::find_if(calls.begin(), calls.end(), [this](const std::string& call) {
            return call == tender16 || call == closing || call == kHeading40;
        });
        return first < last ? Strings(first + 1, last) : Strings{};
    }
};

// For a payer the indexes 0, 1 and 2 give A, B and C, and 3 and 4 give A and B again. For others
// the letter is C whatever the index.
TEST_F(ItemCommandTest, VatLetterOfPayersAndOthers) {
    const struct {
        std::int32_t vat;
        char payer;
    } cases[] = {{0, 'A'}, {1, 'B'}, {2, 'C'}, {3, 'A'}, {4, 'B'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vat);
        // The end of the previous pass left the variable on "not a payer", so it has to be set
        // back. The change takes effect on the same client because 151 is read for each receipt.
        fake.setVariable("151", "151;0;0;0");
        EXPECT_EQ(itemCommands({item(K, "T", 2, 1, c.vat)}),
                  Strings{std::string("itemSale_str(1,0,T,2.00,") + c.payer + ",1.00,2.00,ks)"});
        fake.setVariable("151", "151;0;0;1");  // not a VAT payer
        EXPECT_EQ(itemCommands({item(K, "T", 2, 1, c.vat)}),
                  Strings{"itemSale_str(1,0,T,2.00,C,1.00,2.00,ks)"});
    }
    // The receipt model keeps indexes in 0 to 4; anything else would print without VAT.
    EXPECT_EQ(vatLetter(7, true), 'C');
}

// Prices of returns, corrections, discounts, deductions and vouchers are negative in the receipt
// and positive in the command, where the choice of command carries the meaning. A unit longer than
// three characters is cut: "kusy" is sent as "kus".
TEST_F(ItemCommandTest, EachItemTypeHasItsCommand) {
    auto withRef = [](ReceiptLine line) {
        line.referenceReceiptId = "O-123";
        return line;
    };
    // Sets the code without touching the VAT index. The line without an item type keeps index 0
    // and prints A although its code is "3NNP", so the letter follows the index and not the code.
    auto withCode = [](ReceiptLine line, const char* code) {
        line.escSequence = code;
        return line;
    };
    auto voucher = [](const char* number, double price) {
        ReceiptLine line = item(VP, "Poukaz", price);
        line.voucherNumber = number;
        return line;
    };
    // The note follows a sale with the code "3NNP". The same code on a line without an item type
    // or on returned goods adds nothing.
    const std::string note = nf(W1250("Prenesenie daňovej povinnosti"));
    const struct {
        const char* name;
        std::vector<ReceiptLine> lines;
        Strings expected;
    } cases[] = {
        {"sale", {item(K, "Chlieb", 2.40, 2, 0, "kusy")}, {"itemSale_str(1,0,Chlieb,2.40,A,2.00,1.20,kus)"}},
        {"returned packaging",
         {item(VO, "Flasa", -0.15, 1, 1)},
         {"itemNegative_str(1,0,Flasa,0.15,B,1.00,0.15,ks)"}},
        {"returned goods",
         {withRef(item(V, "Mlieko", -0.89))},
         {"itemReturn_str(1,0,Mlieko,0.89,A,1.00,0.89,ks,O-123)"}},
        // The correction command takes the quantity before the price; the device gets price, then quantity.
        {"correction", {withRef(item(O, "Syr", -5, 2))}, {"itemVoid_str(1,0,Syr,5.00,A,2.00,2.50,ks,O-123)"}},
        {"discount",
         {item(K, "Tovar", 10), item(Z, "Zlava", -0.20)},
         {"itemSale_str(1,0,Tovar,10.00,A,1.00,10.00,ks)", "subTotalDiscount_str(1,0,Zlava,0,0.20,A)"}},
        {"down payment",
         {item(K, "Tovar", 30), item(OZ, "Zaloha", -10)},
         {"itemSale_str(1,0,Tovar,30.00,A,1.00,30.00,ks)", "deductDownPayment(1,Zaloha,1,A,10)"}},
        {"voucher",
         {item(K, "Tovar", 5), voucher("PK-77", -5)},
         {"itemSale_str(1,0,Tovar,5.00,A,1.00,5.00,ks)", "redeemVoucher(1,Poukaz,1,A,5,PK-77)"}},
        {"no item type",
         {withCode(item(NoItemType, "Ine", 1), "3NNP")},
         {"itemSale_str(1,0,Ine,1.00,A,1.00,1.00,ks)"}},
        {"transferred tax liability",
         {withCode(item(K, "Sluzba", 5, 1, 2, "h"), "3NNP")},
         {"itemSale_str(1,0,Sluzba,5.00,C,1.00,5.00,h)", note}},
        {"the same code on returned goods",
         {withCode(withRef(item(V, "Sluzba", -5, 1, 2)), "3NNP")},
         {"itemReturn_str(1,0,Sluzba,5.00,C,1.00,5.00,ks,O-123)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one client, so after the first of them the items end at the payment
        // itself and not at a read of E7G.
        EXPECT_EQ(itemCommands(c.lines), c.expected);
    }
}

// The type decides: DIC is sent as 0 and IC_DPH as 1, straight after the item they belong to. With
// NoSellerId the command is left out even though an id is filled in.
TEST_F(ItemCommandTest, SellerIdFollowsItsItem) {
    auto seller = [](std::int32_t type, const char* id) {
        ReceiptLine line = item(K, "Kniha", 10);
        line.sellerIdType = type;
        line.sellerId = id;
        return line;
    };
    const std::string sale = "itemSale_str(1,0,Kniha,10.00,A,1.00,10.00,ks)";
    EXPECT_EQ(itemCommands({seller(SellerDIC, "2020123456")}),
              (Strings{sale, "setSellerID(1,2020123456,0)"}));
    EXPECT_EQ(itemCommands({seller(SellerIC_DPH, "SK2020123456")}),
              (Strings{sale, "setSellerID(1,SK2020123456,1)"}));
    EXPECT_EQ(itemCommands({seller(NoSellerId, "SK2020123456")}), Strings{sale});
}

// A name is cut to 40 bytes, so the five y are lost. The tilde, the quote, the section sign and
// control characters are each replaced by one space, also at the end of the name, which is why "e"
// is followed by a space.
TEST_F(ItemCommandTest, NamesAreCutAndCleaned) {
    const std::string name45 = std::string(40, 'x') + "yyyyy";
    EXPECT_EQ(itemCommands({item(K, name45, 1)}),
              Strings{"itemSale_str(1,0," + std::string(40, 'x') + ",1.00,A,1.00,1.00,ks)"});
    EXPECT_EQ(itemCommands({item(K, W1250("a~b\"c§d\te\x01"), 1)}),
              Strings{"itemSale_str(1,0,a b c d e ,1.00,A,1.00,1.00,ks)"});
    // The cut comes before the cleaning: a tilde past byte 40 is simply gone.
    EXPECT_EQ(cleanItemName(std::string(40, 'x') + "~"), std::string(40, 'x'));
}

// The vouchers are held back until the other lines are sent and then follow in their own order,
// while text lines keep their place among the items. Here 5 - 2 - 3 = 0, and the heading comes
// directly after the second voucher with no payment on tender 16.
TEST_F(ProcessorTest, VouchersComeLastAndReplaceThePayment) {
    auto voucher = [](const char* number, double price) {
        ReceiptLine line = item(VP, "Poukaz", price);
        line.voucherNumber = number;
        return line;
    };
    const EKasaReceipt receipt =
        makeReceipt({.lines = {ReceiptLine::textLine("Akcia"), voucher("PK-1", -2), item(K, "Tovar", 5),
                               ReceiptLine::textLine("medzi"), voucher("PK-2", -3)}});
    const Strings calls = run(receipt);
    const Strings expected{begin(0, 1),
                           nf("Akcia"),
                           "itemSale_str(1,0,Tovar,5.00,A,1.00,5.00,ks)",
                           nf("medzi"),
                           "redeemVoucher(1,Poukaz,1,A,2,PK-1)",
                           "redeemVoucher(1,Poukaz,1,A,3,PK-2)",
                           kHeading40};
    ASSERT_GE(calls.size(), 2 + expected.size());
    EXPECT_EQ(Strings(calls.begin() + 2, calls.begin() + 2 + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), closing), 0);
}

// The text line is given an item type and a name on purpose. It must still print its text and must
// not cause a second sale, so the call after it is already the start of the closing payment.
TEST_F(ProcessorTest, TextLinesArePrintedNonFiscalWhateverTheirType) {
    ReceiptLine text = ReceiptLine::textLine("Poznamka");
    text.itemType = K;
    text.name = "Tovar";
    const EKasaReceipt receipt = makeReceipt({.lines = {item(K, "Chlieb", 1), text}});
    const Strings calls = run(receipt);
    EXPECT_EQ(calls[3], "itemSale_str(1,0,Chlieb,1.00,A,1.00,1.00,ks)");
    EXPECT_EQ(calls[4], nf("Poznamka"));
    EXPECT_EQ(calls[5], tender16);
}

// A line feed ends a piece, so one at the very end adds no empty line, while two in a row print
// one. The single line feed of the last case therefore gives exactly one empty line.
TEST_F(ProcessorTest, HeaderAndFooterSplitAtLineFeedsOnly) {
    const EKasaReceipt receipt = makeReceipt({.lines = {item(K, "T", 1)}});
    const struct {
        std::string header;
        Strings printed;
    } cases[] = {
        {"", {}},
        {"A\nB\n", {line("A"), line("B")}},
        {"A\n\nB", {line("A"), line(""), line("B")}},
        // The carriage return stays in its piece; the device client drops it when it fits the line.
        {"A\r\nB", {line("A"), line("B")}},
        {"\n", {line("")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The same text serves as header and footer. The header is expected from position 3, right
        // after the opening, and the footer just before paragonEnd, so n counts from both ends of
        // the list.
        const Strings calls = run(receipt, c.header, c.header);
        const long n = static_cast<long>(c.printed.size());
        EXPECT_EQ(Strings(calls.begin() + 3, calls.begin() + 3 + n), c.printed);
        EXPECT_EQ(Strings(calls.end() - 1 - n, calls.end() - 1), c.printed);
        EXPECT_EQ(calls[3 + c.printed.size()], "itemSale_str(1,0,T,1.00,A,1.00,1.00,ks)");
        EXPECT_EQ(*(calls.end() - 2 - static_cast<long>(c.printed.size())), kRule);
    }
}

// The rows follow the flagged lines, here tender 2 before tender 1. Text before the first of them
// is printed ahead of the heading, text between two of them stays in between, and text after the
// last one comes below the rule.
TEST_F(ProcessorTest, BreakdownWithTextAroundThePayments) {
    const EKasaReceipt receipt = makeReceipt({
        .lines = {item(K, "T", 30)},
        .tenders = {{2, 10}, {1, 20}},
        .postTotal =
            {{"pred", false}, {"2", true}, {"medzi", false}, {"1", true}, {"po", false}, {"koniec", false}},
    });
    const Strings calls = run(receipt);
    const auto from = std::find(calls.begin(), calls.end(), closing) + 1;
    EXPECT_EQ(Strings(from, calls.end()),
              (Strings{line("pred"), kHeading40, "getVariableResultObject(1,E72,obj)", row("Karta", 10),
                       line("medzi"), tender1, row(W1250("Hotovosť"), 20), kRule, line("po"), line("koniec"),
                       kEnd}));
}

// With no flagged line there is no place to put the rows between, so all tenders are listed first
// and the text follows the rule. The names are right-aligned to 30: 22 spaces and 8 letters, or 25
// spaces and 5 letters, then 10 for the amount.
TEST_F(ProcessorTest, BreakdownWithoutPaymentLinesListsEveryTender) {
    const EKasaReceipt receipt = makeReceipt({
        .lines = {item(K, "T", 30)},
        .tenders = {{1, 20}, {2, 10}},
        .postTotal = {{"EUR", false}, {"Dakujeme", false}},
    });
    const Strings calls = run(receipt);
    const auto from = std::find(calls.begin(), calls.end(), closing) + 1;
    EXPECT_EQ(
        Strings(from, calls.end()),
        (Strings{kHeading40, tender1, line(std::string(22, ' ') + W1250("Hotovosť").str() + "     20.00"),
                 "getVariableResultObject(1,E72,obj)", line(std::string(25, ' ') + "Karta     10.00"), kRule,
                 line("EUR"), line("Dakujeme"), kEnd}));
}

// Each payment line adds a flagged line, while the tenders hold one sum per tender: a tender paid on two
// lines is printed once with its sum, and its second line prints nothing.
TEST_F(ProcessorTest, TenderPaidOnTwoLinesIsPrintedOnce) {
    // Uses a parsed bill instead of a built receipt, because the repeated flagged line and the
    // summed tender, 16.31 here, both come from the parser.
    auto bill = parseBill(readSampleBill("sale.txt"), PrinterSequences());
    ASSERT_TRUE(bill->receipt);
    const Strings calls = run(*bill->receipt);
    const auto from = std::find(calls.begin(), calls.end(), closing) + 1;
    EXPECT_EQ(Strings(from, calls.end()),
              (Strings{line("EUR"), kHeading40, tender1, row(W1250("Hotovosť"), 16.31), kRule,
                       line("Dovidenia"), kEnd}));
}

// The amount 1234567890.50 needs 13 characters and not the usual 10. The name gives way: it is cut
// from 35 to 26, and with one space between them 26 + 1 + 13 = 40.
TEST_F(ProcessorTest, LongTenderNamesAndAmountsStayWithinTheLine) {
    fake.setVariable("E71", "E71;" + std::string(35, 'N'));
    const EKasaReceipt receipt = makeReceipt({
        .lines = {item(K, "T", 1234567890.5)},
        .tenders = {{1, 1234567890.5}},
        .postTotal = {{"1", true}},
    });
    const Strings calls = run(receipt);
    // With no footer and no later text, the row is followed only by the rule and paragonEnd, so it
    // is third from the end.
    EXPECT_EQ(calls[calls.size() - 3], line(std::string(26, 'N') + " 1234567890.50"));
}

// The heading has 22 fixed characters and may have zero dashes. A deposit or withdrawal loses one
// character of the width, so its smallest width is 23.
TEST_F(ProcessorTest, NarrowestWidthsLeaveNoDashes) {
    const struct {
        std::int32_t type;
        std::int16_t width;
    } cases[] = {{PD, 22}, {VK, 23}, {VY, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const EKasaReceipt receipt = makeReceipt({.type = c.type, .lines = {item(K, "T", 1)}, .declared = 1});
        const Strings calls = run(receipt, "", "", c.width);
        EXPECT_NE(std::find(calls.begin(), calls.end(), line("~1B~47~01-- ROZPIS PLATIDIEL   ~1B~47~00")),
                  calls.end());
    }
}

// What the breakdown needs is checked before the PPEKK opens a document.
TEST_F(ProcessorTest, UnprintableBreakdownFailsBeforeTheDocumentOpens) {
    // Each width is one below the smallest that fits, or negative. The text of a payment line has
    // to be, as a whole, the number of a tender of the receipt: only tender 1 exists, so "3", "x"
    // and "1 " with its space are refused.
    const struct {
        const char* name;
        std::int32_t type;
        std::int16_t width;
        std::vector<PostTotalLine> postTotal;
    } cases[] = {
        {"width 21", PD, 21, {}},
        {"width 22 on a deposit", VK, 22, {}},
        {"width 22 on a withdrawal", VY, 22, {}},
        {"negative width", PD, -1, {}},
        {"payment line of an unknown tender", PD, 40, {{"3", true}}},
        {"payment line without a number", PD, 40, {{"x", true}}},
        {"payment line with trailing text", PD, 40, {{"1 ", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EKasaReceipt receipt = makeReceipt({.type = c.type,
                                                  .lines = {item(K, "T", 1)},
                                                  .tenders = {{1, 1}},
                                                  .postTotal = c.postTotal,
                                                  .declared = 1});
        QorvInputProcessor processor(client.get(), c.width);
        try {
            processor.process(receipt, "Hlavicka", "");
            ADD_FAILURE() << "processed";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -999);
        }
        // Taken from the fake without the filter, so even a read of F11 or 151 would show up. The
        // empty list also means that there is nothing to cancel after the exception.
        EXPECT_EQ(fake.takeCalls(), Strings{});
    }
}

// The first refusal is answered with a cancel and a bare repeat of paragonBegin, the second with a
// cancel and the whole opening, setBCparm included. The third attempt is no longer scripted and
// succeeds, after which the receipt runs to its end.
TEST_F(ProcessorTest, DocumentLeftOpenIsCancelledAndOpenedAgain) {
    fake.setVariable("F11", "F11;1;2;3;4;4;6;200");
    // The execute step cancels once and repeats; when that fails too, the processor cancels once more.
    fake.script("paragonBegin", {52, 52});
    const Strings calls = run(makeReceipt({.lines = {item(K, "T", 1)}}));
    const std::string cancel = "destroyParagon(1,0,Ukoncenie blocku)";
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 9),
              (Strings{var151, kOpen, begin(0, 1), cancel, begin(0, 1), cancel, kOpen, begin(0, 1),
                       "itemSale_str(1,0,T,1.00,A,1.00,1.00,ks)"}));
    EXPECT_EQ(calls.back(), kEnd);
}

// The fifth value of F11 is 1 here, so the refusal is not put down to an open document: nothing is
// cancelled, paragonBegin isn't repeated, and the caller gets the exception.
TEST_F(ProcessorTest, InvalidStateWithoutOpenDocumentReachesTheCaller) {
    fake.setVariable("F11", "F11;1;2;3;4;1;6;200");
    fake.script("paragonBegin", {52});
    QorvInputProcessor processor(client.get(), 40);
    EXPECT_THROW(processor.process(makeReceipt({.lines = {item(K, "T", 1)}}), "", ""),
                 zelvo::core::InvalidStateError);
    EXPECT_EQ(commands(), (Strings{var151, kOpen, begin(0, 1)}));
}

// The script accepts the first item and refuses the second with 150. The third is not sent, and
// the processor neither closes nor cancels the document. Dealing with the open document is left to
// the opening of a later receipt, as in DocumentLeftOpenIsCancelledAndOpenedAgain.
TEST_F(ProcessorTest, FailedCommandEndsTheReceiptWithTheDocumentOpen) {
    fake.script("itemSale_str", {0, 150});
    QorvInputProcessor processor(client.get(), 40);
    EXPECT_THROW(processor.process(
                     makeReceipt({.lines = {item(K, "A", 1), item(K, "B", 1), item(K, "C", 1)}}), "", ""),
                 zelvo::core::EKasaSpecificError);
    const Strings calls = commands();
    EXPECT_EQ(calls.back(), "itemSale_str(1,0,B,1.00,A,1.00,1.00,ks)");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("destroyParagon"); }),
              0);
}

// The processor opens the link itself, and does so before its first read. Both entry points are
// covered; the second needs another client because processing has left the first one open.
TEST_F(ProcessorTest, ClosedLinkIsOpenedFirst) {
    device_test::FakeClock otherClock;
    QorvClient closed(*config, otherClock);
    ASSERT_FALSE(closed.isConnected());
    QorvInputProcessor(&closed, 40).process(makeReceipt({.lines = {item(K, "T", 1)}}), "", "");
    const Strings calls = commands();
    EXPECT_TRUE(calls.front().starts_with("openFM(")) << calls.front();
    EXPECT_EQ(calls[1], var151);

    QorvClient closedAgain(*config, otherClock);
    QorvInputProcessor(&closedAgain, 40).sendLocation(zelvo::bill::Other("trh"));
    EXPECT_EQ(commands().back(), "setLocationOther(1,trh)");
}

TEST_F(ProcessorTest, LocationCommandByKind) {
    auto address = [](const char* municipality, const char* street, const char* building, const char* zip,
                      const char* registration) {
        // Empty arguments are skipped and not set as empty text, so the location keeps its own
        // defaults. The second address shows them: the registration number, the building number
        // and the postcode are each sent as 1.
        auto out = std::make_unique<zelvo::bill::Address>();
        out->setMunicipality(municipality);
        out->setStreetName(street);
        if (*building) out->setBuildingNumber(building);
        if (*zip) out->setDeliveryAddress(zip);
        if (*registration) out->setPropertyRegistrationNumber(registration);
        return out;
    };
    const struct {
        std::unique_ptr<zelvo::bill::Location> location;
        std::string sent;
    } cases[] = {
        {std::make_unique<zelvo::bill::Gps>(48.1486, 17.1077), "setLocationGPS(1,48.1486,17.1077)"},
        // Registration number, then building number: the PPEKK's number and sub-number.
        {address("Nitra", "Dlha", "5", "94901", "123"), "setLocationAddress(1,Nitra,Dlha,123,5,94901)"},
        {address("Nitra", "Dlha", "", "", ""), "setLocationAddress(1,Nitra,Dlha,1,1,1)"},
        {std::make_unique<zelvo::bill::Other>("na trhu"), "setLocationOther(1,na trhu)"},
    };
    for (const auto& c : cases) {
        QorvInputProcessor(client.get(), 40).sendLocation(*c.location);
        // The fixture's client is already open, so a location is exactly one command: no document
        // is opened and no variable is read for it.
        EXPECT_EQ(commands(), Strings{c.sent});
    }
}

}  // namespace
