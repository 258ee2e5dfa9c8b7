/*
 * Feeds whole bill texts to EscAttributesLoader and checks the receipt or the refusal that comes
 * out. A bill mixes plain text lines, attributes written as ^ and a letter up to ^k, and commands
 * led by ESC; ^D opens an item and an ESC item code with the price closes it, while ESC k gives
 * the total that a bill needs. Several results hang on order: the type set so far decides the
 * total's sign, and plain lines after the total go to postTotalLines. Errors are compared by code
 * and text through expectFm.
 */
#include <gtest/gtest.h>

#include <regex>

#include "BillTestSupport.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/EscAttributesLoader.h"
#include "bridge/config/Configuration.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::EKasaReceipt;
using zelvo::bill::ReceiptLine;
using zelvo::bill::Tenders;

using namespace billtest;
using zelvo::bill::EscAttributesLoader;

namespace {

// A minimal item and a minimal total that load together. They agree on 1.00, but tests that repeat
// the item show that the sum does not have to match.
const std::string kItem = "^DChlieb^k" + ESC + "1NNN 1.00\r\n";
const std::string kTotal = ESC + "k 1.00\r\n";

// Each call makes its own loader, because a loader yields its receipt once until it is rewound.
std::unique_ptr<EKasaReceipt> load(const std::string& text) {
    EscAttributesLoader loader(text);
    return loader.load();
}

// The value is fourteen digits of date and time down to the second, then the number:
// 20210315093000 and 42.
std::string paragon(const std::string& value) { return "^P" + value + "^k"; }

}  // namespace

TEST(EscAttributesLoaderTest, FullReceipt) {
    // The creation date is checked by pattern only, so the zone is pinned and both its winter and
    // summer offsets are accepted.
    ZoneGuard zone(kCentralEurope);
    const std::string text = ESC + "b" + "Predajna u Jana\r\n" + "^c2SK1234567890^k" + "^ejan@example.sk^k" +
                             "^DChlieb^k^J1,20^k^Q2^k^Mks^k" + ESC + "1NNN 2,40\r\n" + "^DZlava^k" + ESC +
                             "4BNN 0,40\r\n" + "Dakujeme\r\n" + ESC + "k 2,00 EUR\r\n" + "Dovidenia\r\n" +
                             ESC + "P1 1,50\r\n" + ESC + "P3 0,50\r\n" + ESC + "e";
    auto receipt = load(text);
    EXPECT_EQ(receipt->type(), zelvo::bill::PD);
    EXPECT_EQ(receipt->customerIdType(), zelvo::bill::DIC);
    EXPECT_EQ(receipt->customerId(), "SK1234567890");
    EXPECT_EQ(receipt->email(), "jan@example.sk");
    // Two text lines and two items: plain text before the total becomes a line of the receipt in
    // its place.
    ASSERT_EQ(receipt->items().size(), 4u);
    EXPECT_EQ(receipt->items()[0].freeText, "Predajna u Jana");
    const ReceiptLine& bread = receipt->items()[1];
    EXPECT_EQ(bread.name, "Chlieb");
    EXPECT_EQ(bread.unit, "ks");
    EXPECT_EQ(bread.quantity.value, 2);
    // The decimal comma is read like a point.
    EXPECT_DOUBLE_EQ(bread.price.value, 2.4);
    EXPECT_TRUE(bread.complete);
    const ReceiptLine& discount = receipt->items()[2];
    EXPECT_EQ(discount.itemType, zelvo::bill::Z);
    // The bill states the discount as 0,40 and the loader turns it negative, so 2.40 - 0.40 meets
    // the total of 2,00.
    EXPECT_DOUBLE_EQ(discount.price.value, -0.4);
    EXPECT_EQ(discount.vatRate, 0);
    EXPECT_EQ(receipt->items()[3].freeText, "Dakujeme");
    EXPECT_DOUBLE_EQ(receipt->declaredTotal, 2.0);
    EXPECT_NEAR(receipt->sumDifference(), 0, 1e-9);
    EXPECT_EQ(receipt->tenders, (Tenders{{1, 1.5}, {3, 0.5}}));
    // These are the currency behind the total, the closing text and one line for each of the two
    // tenders, with the type digit as its text.
    ASSERT_EQ(receipt->postTotalLines.size(), 4u);
    EXPECT_EQ(receipt->postTotalLines[0].text, "EUR");
    EXPECT_EQ(receipt->postTotalLines[1].text, "Dovidenia");
    EXPECT_EQ(receipt->postTotalLines[2].text, "1");
    EXPECT_TRUE(receipt->postTotalLines[2].isTender);
    EXPECT_TRUE(
        std::regex_match(receipt->creationDate(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+0[12]:00)")));
    EXPECT_EQ(receipt->issueDate(), receipt->creationDate());
}

TEST(EscAttributesLoaderTest, TotalIsRequired) {
    const std::string message = W1250("Bloček neobsahuje sekvenciu s celkovou sumou");
    expectFm([] { load(""); }, -550, message);
    expectFm([] { load(ESC + "b" + kItem); }, -550, message);
    // ESC k without a number is a different error from a missing ESC k, and 10000001 is just past
    // the limit of 10000000.
    expectFm([] { load(ESC + "b" + kItem + ESC + "k\r\n"); }, -1003, "Cislo v blocku nenajdene");
    expectFm([] { load(kItem + ESC + "k 10000001\r\n"); }, -507, "Total amount is not valid");
    expectFm([] { load(ESC + "b" + kTotal); }, -116, W1250("Bloček musí obsahovať aspoň jednu položku"));
}

TEST(EscAttributesLoaderTest, TotalAndCurrency) {
    auto receipt = load(kItem + ESC + "k   123,45 EUR\r\n");
    EXPECT_DOUBLE_EQ(receipt->declaredTotal, 123.45);
    ASSERT_EQ(receipt->postTotalLines.size(), 1u);
    EXPECT_EQ(receipt->postTotalLines[0].text, "EUR");
}

TEST(EscAttributesLoaderTest, SignOfTheTotalByType) {
    // The sign follows the type: ESC V turns -5 into 5 and ESC v turns 5 into -5. In the third
    // check the total is read before the type is set, so -5 stays.
    EXPECT_EQ(load(ESC + "V" + ESC + "k-5\r\n")->declaredTotal, 5);
    EXPECT_EQ(load(ESC + "v" + ESC + "k5\r\n")->declaredTotal, -5);
    EXPECT_EQ(load(ESC + "k-5\r\n" + ESC + "V")->declaredTotal, -5);
    // The added tender takes the total after its sign was turned.
    EXPECT_EQ(load(ESC + "V" + ESC + "k-5\r\n")->tenders, (Tenders{{1, 5}}));
}

TEST(EscAttributesLoaderTest, Tenders) {
    // Tenders of one type are added up, 10.00 + 2.50, but each leaves its own line, even the one
    // before the total. Their sum need not match the total.
    auto receipt = load(ESC + "P1 10,00\r\n" + kItem + kTotal + ESC + "P1 2,50\r\n");
    EXPECT_EQ(receipt->tenders, (Tenders{{1, 12.5}}));
    ASSERT_EQ(receipt->postTotalLines.size(), 2u);
    EXPECT_EQ(receipt->postTotalLines[0].text, "1");
    EXPECT_EQ(receipt->postTotalLines[1].text, "1");
    expectFm([] { load(kItem + kTotal + ESC + "P1 10000000,01\r\n"); }, -507, "Tender amount is not valid");
    expectFm([] { load(kItem + kTotal + ESC + "P2 -1e300\r\n" + ESC + "P2 -99999999\r\n"); }, -507,
             "Tender amount is not valid");
    // A '-' inside the amount would register the tender as what stands before it (1.00 of 1.50).
    for (const char* amount : {"1-50", "1.50-", " 1-50", "-1-50"}) {
        SCOPED_TRACE(amount);
        expectFm([&] { load(kItem + kTotal + ESC + "P1 " + amount + "\r\n"); }, -507,
                 "Tender amount is not valid");
    }
    // A minus right before the digits is the sign, and blanks around the amount do no harm.
    EXPECT_EQ(load(kItem + kTotal + ESC + "P1  -1.50 \r\n")->tenders, (Tenders{{1, -1.5}}));
    // ESC P without a digit does nothing.
    EXPECT_EQ(load(kItem + kTotal + ESC + "Px\r\n")->tenders, (Tenders{{1, 1.0}}));
}

TEST(EscAttributesLoaderTest, Paragon) {
    ZoneGuard zone(kCentralEurope);
    // ESC b may stand before or after the paragon.
    for (const std::string& text : {ESC + "b" + paragon("2021031509300042") + kItem + kTotal,
                                    paragon("2021031509300042") + ESC + "b" + kItem + kTotal}) {
        auto receipt = load(text);
        EXPECT_EQ(receipt->type(), zelvo::bill::ParagonPD);
        EXPECT_EQ(receipt->paragonNumber(), 42);
        EXPECT_EQ(receipt->issueDate(), "2021-03-15T09:30:00+01:00");
    }
    EXPECT_EQ(load(paragon("2021071509300001") + kItem + kTotal)->issueDate(), "2021-07-15T09:30:00+02:00");
    // A later ESC B does not change a paragon's type, while an earlier one makes it ParagonUF. The
    // blank in front of the 7 is accepted.
    EXPECT_EQ(load(paragon("20210315093000 7") + ESC + "B" + kItem + kTotal)->type(), zelvo::bill::ParagonPD);
    EXPECT_EQ(load(ESC + "B" + paragon("2021031509300007") + kTotal)->type(), zelvo::bill::ParagonUF);

    const std::string badNumber = W1250("chyba v čísle paragonu");
    // In order: month 13, 30 February, no number, a date alone, nothing, hour 25, second 60, a
    // letter in the number, and a number of eleven digits.
    for (const char* value :
         {"2021131509300042", "2021023009300042", "20210315093000", "20210315", "", "2021031525300042",
          "2021031509306042", "20210315093000x1", "2021031509300099999999999"}) {
        expectFm([&] { load(paragon(value) + kItem + kTotal); }, -124, badNumber);
    }
    EXPECT_NO_THROW(load(paragon("2020022909300042") + kItem + kTotal));
    // The date is good here but the number is 0, which is refused with a text of its own.
    expectFm([] { load(paragon("2021031509300000") + kItem + kTotal); }, -124, "Paragon number is not valid");
    expectFm([] { load(ESC + "N" + paragon("2021031509300042") + kItem + kTotal); }, -126,
             "Paragon sequence on type: ND");
    // The first paragon has already set a paragon type, which has no code row and is therefore
    // named PD.
    expectFm([] { load(paragon("2021031509300042") + paragon("2021031509300043") + kItem + kTotal); }, -126,
             "Paragon sequence on type: PD");
}

TEST(EscAttributesLoaderTest, InvoiceNumber) {
    // The plain text line is no obstacle: it takes a real item to shut out an invoice number, in
    // either order.
    auto invoice = load("Text\r\n^IFA-2021-1^k" + ESC + "k 50\r\n");
    EXPECT_EQ(invoice->type(), zelvo::bill::UF);
    EXPECT_EQ(invoice->invoiceNumber(), "FA-2021-1");
    EXPECT_EQ(invoice->tenders, (Tenders{{1, 50}}));
    EXPECT_EQ(load(paragon("2021031509300042") + "^IFA1^k" + kTotal)->type(), zelvo::bill::ParagonUF);
    const std::string mixed = W1250("Nemôže byť faktúra a položky v jednom doklade");
    expectFm([] { load("^IFA1^k" + kItem + kTotal); }, -507, mixed);
    expectFm([] { load(kItem + "^IFA1^k" + kTotal); }, -507, mixed);
    expectFm([] { load("^I^k" + kTotal); }, -507, "Invoice number is not valid");
    expectFm([] { load("^I" + std::string(51, '1') + "^k" + kTotal); }, -507, "Invoice number is not valid");
}

TEST(EscAttributesLoaderTest, Customer) {
    const struct {
        char digit;
        int type;
    } cases[] = {{'1', zelvo::bill::ICO},
                 {'2', zelvo::bill::DIC},
                 {'3', zelvo::bill::IC_DPH},
                 {'4', zelvo::bill::INE}};
    for (const auto& c : cases) {
        EXPECT_EQ(load(std::string("^c") + c.digit + "12345678^k" + kItem + kTotal)->customerIdType(),
                  c.type);
    }
    // Digit 5 names no customer type, so ^c5 is skipped and the rest is kept as text, ^k included.
    auto none = load("^c5ABC^k\r\n" + kItem + kTotal);
    EXPECT_EQ(none->customerIdType(), zelvo::bill::NoCustomerId);
    EXPECT_EQ(none->items()[0].freeText, "ABC^k");
    expectFm([] { load("^c112^k^c212^k" + kItem + kTotal); }, -508,
             W1250("Bloček môže obsahovať iba jeden typ zákazníka"));
    for (std::string id : {std::string(), std::string(51, '1'), std::string("12-34")}) {
        expectFm([&] { load("^c1" + id + "^k" + kItem + kTotal); }, -507, "CustomerId is not valid");
    }
    // An attribute has to be closed even after the total.
    expectFm([] { load(kItem + kTotal + "^eano"); }, -1003, "CHYBA,Ukoncovacia sekvencia ^k nenajdena");
}

TEST(EscAttributesLoaderTest, LinesAndCommands) {
    // Text before an attribute on its line is dropped; an empty line's CR LF starts the next text line.
    auto receipt = load("drop me" + kItem + "\r\nNext\r\n^tgone\r\n" + kTotal + "Last line without end");
    ASSERT_EQ(receipt->items().size(), 3u);
    EXPECT_EQ(receipt->items()[1].freeText, "\r\nNext");
    EXPECT_EQ(receipt->items()[2].freeText, "gone");
    // The last line has no CR LF and is dropped.
    EXPECT_TRUE(receipt->postTotalLines.empty());

    // Outside an item ESC 9 marks the receipt as cancelled and adds no line; a later ESC 0 takes
    // the mark back. Inside an item both are refused as item codes, as a test below shows.
    auto cancelled = load(kItem + ESC + "9ANN 1.00\r\n" + kTotal);
    EXPECT_TRUE(cancelled->cancellation);
    EXPECT_EQ(cancelled->items().size(), 1u);
    EXPECT_FALSE(load(kItem + ESC + "9ANN 1\r\n" + ESC + "0NNN 1\r\n" + kTotal)->cancellation);

    // ESC F hides the bytes up to 0x03, and reading goes on right behind it.
    auto raw = load(kItem + ESC + "Fsecret\x03" + "visible\r\n" + kTotal);
    ASSERT_EQ(raw->items().size(), 2u);
    EXPECT_EQ(raw->items()[1].freeText, "visible");
    // An item code line outside an item is text.
    EXPECT_EQ(load(kItem + ESC + "1NNN 5\r\n" + kTotal)->items()[1].freeText, ESC + "1NNN 5");
}

TEST(EscAttributesLoaderTest, ItemsAfterTheTotalAndTheLimit) {
    // An item behind the total still joins the items, unlike plain text there.
    EXPECT_EQ(load(kTotal + kItem)->items().size(), 1u);
    std::string items;
    for (int i = 0; i < 500; ++i) items += kItem;
    // The limit is checked as an item is added and counts the text lines already there. Text after
    // 500 items passes, giving 502 lines, but one text line and 499 items already fill it, so the
    // last item of the final check is refused.
    auto full = load(items + "text\r\nmore\r\n" + kTotal);
    EXPECT_EQ(full->items().size(), 502u);
    expectFm([&] { load(items + kItem + kTotal); }, -507,
             W1250("Maximálny počet položiek nesmie presahovať 500"));
    expectFm([&] { load("text\r\n" + items + kTotal); }, -507,
             W1250("Maximálny počet položiek nesmie presahovať 500"));
}

TEST(EscAttributesLoaderTest, ItemErrorsReachTheCaller) {
    // 1NON gives a V item, and this one has no reference receipt id.
    expectFm([] { load("^DVratka^k" + ESC + "1NON 1\r\n" + kTotal); }, -117,
             W1250("Opravná a Vrátená položka musí obsahovať ReferenceReceiptId"));
    // 1ABC has the full four characters but no row, which gives -553; a code cut short gives -507.
    expectFm([] { load("^DX^k" + ESC + "1ABC 1\r\n" + kTotal); }, -553,
             W1250("Sekvencia: 1ABC nie je v zozname sekvencií"));
    // An item code at the end of the text ends the item there.
    expectFm([] { load(kTotal + "^DX^k" + ESC + "1NNN"); }, -1003, "Cislo v blocku nenajdene");
}

// Refused before the receipt exists, so before anything goes to the device: numbers out of range or with
// a minus inside, and items that no valid code typed.
TEST(EscAttributesLoaderTest, NumbersAndItemCodesRefusedWithTheirTexts) {
    // 400 digits are more than a double can hold, and such a number still has to end in the usual
    // refusal.
    const std::string huge(400, '9');
    const std::string price = "Item price is not valid";
    const std::string quantity = "Item quantity is not valid";
    const std::string total = "Total amount is not valid";
    // The bill's own item code in a Slovak sentence, as the other refusals of an item.
    const auto badCode = [](const std::string& code) {
        return W1250("Sekvencia položky ").str() + code + W1250(" nie je platná").str();
    };
    // Cases that need the fault at the very end put the total first, so that a missing total is
    // not what gets reported.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"huge price", "^DX^k" + ESC + "1NNN " + huge + "\r\n" + kTotal, price},
        {"huge negative price", "^DX^k^R1^k" + ESC + "4ANN -" + huge + "\r\n" + kTotal, price},
        {"huge unit price", "^DX^k^J" + huge + "^k^Q1^k" + ESC + "1NNN 0\r\n" + kTotal, price},
        {"huge quantity", "^DX^k^J1^k^Q" + huge + "^k" + ESC + "1NNN 0\r\n" + kTotal, quantity},
        {"huge total", kItem + ESC + "k " + huge + "\r\n", total},
        {"huge deposit total", ESC + "V" + ESC + "k " + huge + "\r\n", total},
        {"huge withdrawal total", ESC + "v" + ESC + "k -" + huge + "\r\n", total},
        {"minus inside the price", "^DX^k" + ESC + "1NNN 1-50\r\n" + kTotal, price},
        {"minus inside the unit price", "^DX^k^J1-50^k^Q2^k" + ESC + "1NNN 0\r\n" + kTotal, price},
        {"minus inside the quantity", "^DX^k^J2^k^Q1-50^k" + ESC + "1NNN 0\r\n" + kTotal, quantity},
        {"minus after the quantity's sign", "^DX^k^J2^k^Q-1-50^k" + ESC + "1NNN 0\r\n" + kTotal, quantity},
        {"minus at the end of the price", "^DX^k" + ESC + "1NNN 1.50-\r\n" + kTotal, price},
        {"minus inside the total", kItem + ESC + "k 1-00\r\n", total},
        {"code starting with 9", "^DX^k^J1^k^Q1^k" + ESC + "9NNN 1.00\r\n" + kTotal, badCode("9NNN")},
        {"code starting with 0", "^DX^k" + ESC + "0NNN 1.00\r\n" + kTotal, badCode("0NNN")},
        {"code cut short", kItem + kTotal + "^DX^k" + ESC + "1", badCode("1")},
        {"code cut by the line end", "^DX^k" + ESC + "1N\r\n" + kTotal, badCode("1N")},
        {"no code", kItem + kTotal + "^DX^k", W1250("Položka nemá sekvenciu").str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The ESC e added here ends the code in the case cut short, leaving 1, and finds the item
        // still open in the case without a code.
        expectFm([&] { load(ESC + "b" + c.text + ESC + "e"); }, -507, c.message);
    }
    // The limits themselves pass.
    EXPECT_NO_THROW(
        load("^DX^k^J10000000^k^Q10000000^k" + ESC + "1NNN 10000000\r\n" + ESC + "k 10000000\r\n"));
}

TEST(EscAttributesLoaderTest, TextBillIsNoReceipt) {
    // With ESC n the item that loads elsewhere is not counted, so the receipt is refused as empty.
    expectFm([] { load(ESC + "n" + kItem + kTotal); }, -116,
             W1250("Bloček musí obsahovať aspoň jednu položku"));
}

TEST(EscAttributesLoaderTest, LoadAgainNeedsRewind) {
    EscAttributesLoader loader(kItem + kTotal);
    auto first = loader.load();
    // The first load uses up the text, so a second one finds no input until rewind() goes back to
    // the start.
    expectFm([&] { loader.load(); }, -1100, W1250("vstupný súbor neexisuje"));
    loader.rewind();
    auto second = loader.load();
    EXPECT_EQ(second->items().size(), first->items().size());
    EXPECT_EQ(second->declaredTotal, first->declaredTotal);
}
