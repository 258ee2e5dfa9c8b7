/*
 * Checks how the text of one bill item, made of caret fields and an ESC code followed by an
 * amount, becomes typed values or an FmException. The small cases read a text into the parser's
 * own draft and look at one rule at a time, such as sign, VAT, derived price, limits or refusals.
 * The last case reads the same texts a second way, with the parser writing straight into a
 * ReceiptLine, and compares the two outcomes. On that route the flags for the given fields stay in
 * the parser, and the line is validated against them once reading is done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "BillTestSupport.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/ItemParser.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillNumber;
using zelvo::bill::ItemDraft;
using zelvo::bill::ItemGiven;
using zelvo::bill::ItemParser;
using zelvo::bill::ReceiptLine;

using zelvo::core::FmException;

using namespace billtest;

namespace {

// Returning by value gives the test its own draft, which stays usable after the local parser is
// destroyed.
ItemDraft parse(const std::string& text) {
    ItemParser parser(text);
    return parser.draft();
}

}  // namespace

TEST(ItemParser, FullItem) {
    // Decimal commas become points in the number texts, the quantity keeps its three written
    // decimals, and the code is kept without its ESC. The currency and carriage return after the
    // amount don't disturb the item.
    ItemDraft item = parse("^DChlieb^k^J1,20^k^Q2.000^k^Mks^k" + ESC + "1NNN 2,40 EUR\r");
    EXPECT_EQ(item.name, "Chlieb");
    EXPECT_EQ(item.unitPrice.text, "1.20");
    EXPECT_EQ(item.quantity.text, "2.000");
    EXPECT_EQ(item.unit, "ks");
    EXPECT_EQ(item.itemType, zelvo::bill::K);
    EXPECT_EQ(item.escSequence, "1NNN");
    EXPECT_EQ(item.vatRate, 0);
    EXPECT_DOUBLE_EQ(item.price.value, 2.4);
    EXPECT_EQ(item.price.text, "2.40");
    // 1NNN yields vatRate 0, so the flag and not the number shows that a rate was read.
    EXPECT_TRUE(item.nameSet && item.typeSet && item.quantitySet && item.vatSet && item.priceSet);
    EXPECT_FALSE(item.sellerIdSet || item.sellerIdTypeSet);
}

// The whole code decides, not its digit alone: 4ANN is a V at -10, while 4AON with the same amount
// is a K at +10. The last letter can move the VAT index too, since 4ANN gives 0 and 4ANR gives 3.
// An amount already written negative isn't negated again, so -10.00 under 4ANN stays -10.
TEST(ItemParser, SignsTypesAndVatByCode) {
    const struct {
        const char* code;
        const char* amount;
        int type;
        double price;
        int vat;
        int regulation;
    } cases[] = {
        {"4ANN", "10.00", zelvo::bill::V, -10, 0, 0},
        {"4ANN", "-10.00", zelvo::bill::V, -10, 0, 0},
        {"4AON", "10.00", zelvo::bill::K, 10, 0, 0},
        {"7NON", "2.00", zelvo::bill::VO, -2, 2, 0},
        {"3NNP", "5", zelvo::bill::K, 5, 2, zelvo::bill::PDP},
        {"4ANR", "1", zelvo::bill::V, -1, 3, 0},
        {"5ANR", "1", zelvo::bill::V, -1, 4, 0},
        {"6BNZ", "3", zelvo::bill::Z, -3, 2, zelvo::bill::ZPS},
        {"1   ", "1", zelvo::bill::K, 1, 0, 0},
        {"5DNN", "4", zelvo::bill::VP, -4, 1, 0},
    };
    for (const auto& c : cases) {
        // The same name and reference id go with every code, so the rows differ in code and amount
        // alone. In the row with spaces they count as part of the four-character code.
        ItemDraft item = parse("^DX^k^R1^k" + ESC + c.code + " " + c.amount);
        EXPECT_EQ(item.itemType, c.type) << c.code;
        EXPECT_DOUBLE_EQ(item.price.value, c.price) << c.code;
        EXPECT_EQ(item.vatRate, c.vat) << c.code;
        EXPECT_EQ(item.specialRegulation, c.regulation) << c.code;
    }
}

TEST(ItemParser, PriceFromUnitPriceAndQuantity) {
    // An amount of 0 makes the parser work the price out: 2.50 times 3 gives 7.50, and the return
    // code 4ANN turns the same product into -7.50. With neither unit price nor quantity the price
    // stays 0 but still counts as given.
    ItemDraft sale = parse("^DX^k^J2,50^k^Q3^k" + ESC + "1NNN 0");
    EXPECT_DOUBLE_EQ(sale.price.value, 7.5);
    EXPECT_EQ(sale.price.text, "7.50");
    ItemDraft returned = parse("^DX^k^J2,50^k^Q3^k^R1^k" + ESC + "4ANN 0");
    EXPECT_DOUBLE_EQ(returned.price.value, -7.5);
    ItemDraft nothing = parse("^DX^k" + ESC + "1NNN 0");
    EXPECT_EQ(nothing.price.value, 0);
    EXPECT_EQ(nothing.unitPrice.value, 0);
    EXPECT_TRUE(nothing.priceSet);
    // Unit price without quantity: the unit price takes the code's sign.
    ItemDraft unitOnly = parse("^DX^k^J2^k^R1^k" + ESC + "4ANN 0");
    EXPECT_DOUBLE_EQ(unitOnly.unitPrice.value, -2);
    EXPECT_TRUE(unitOnly.negativeUnitPrice);
}

// The price travels as its text with two decimals, whatever way the bill wrote it.
TEST(ItemParser, PriceTextHasTwoDecimals) {
    const struct {
        const char* code;
        const char* amount;
        const char* text;
    } cases[] = {
        {"1NNN", "5", "5.00"},
        {"1NNN", "2.4", "2.40"},
        {"1NNN", "02.40", "2.40"},
        {"1NNN", "2.400", "2.40"},
        {"1NNN", "2,40", "2.40"},
        {"1NNN", "0.50", "0.50"},
        {"1NNN", "9999999.99", "9999999.99"},
        {"4ANN", "2.40", "-2.40"},
        {"4ANN", "-2.40", "-2.40"},
        {"4ANN", "-02.4", "-2.40"},
    };
    for (const auto& c : cases) {
        // The text is rebuilt from the number: 02.40 loses its leading zero, 2.400 its third
        // decimal, and 4ANN puts the minus in front even when the bill left it out.
        const ItemDraft item = parse("^DX^k^R1^k" + ESC + c.code + " " + c.amount);
        EXPECT_EQ(item.price.text, c.text) << c.code << " " << c.amount;
    }
}

TEST(ItemParser, ItemCodeMustStartWithADigitOneToEight) {
    // A first digit outside the range isn't refused: the item comes back with type 0 and typeSet
    // false. That differs from 2ANN, whose digit is in range but whose sequence is unknown and
    // raises -553.
    for (const char* code : {"0NNN 1", "9NNN 1"}) {
        ItemDraft item = parse("^DX^k" + ESC + code);
        EXPECT_EQ(item.itemType, 0);
        EXPECT_FALSE(item.typeSet);
    }
}

TEST(ItemParser, SellerIdTypes) {
    // The character right after ^S picks the type and isn't part of the id. 1 gives SellerDIC, and
    // the unknown letter x ends up with the same type as 2.
    EXPECT_EQ(parse("^S1AB12^k").sellerIdType, zelvo::bill::SellerDIC);
    EXPECT_EQ(parse("^S2AB12^k").sellerIdType, zelvo::bill::SellerIC_DPH);
    EXPECT_EQ(parse("^SxAB12^k").sellerIdType, zelvo::bill::SellerIC_DPH);
    ItemDraft item = parse("^S1AB12^k");
    EXPECT_EQ(item.sellerId, "AB12");
    EXPECT_TRUE(item.sellerIdSet && item.sellerIdTypeSet);
}

TEST(ItemParser, VoucherBeforeOrAfterTheCode) {
    // The type check bites when the code has already been read: a voucher ahead of 1NNN is
    // accepted, while the same voucher behind it raises -131. Swapping the two fields therefore
    // changes the result.
    EXPECT_EQ(parse("^VPOUK1^k" + ESC + "1NNN 1").voucherNumber, "POUK1");
    EXPECT_EQ(parse(ESC + "4DNN 1 ^VPOUK1^k").voucherNumber, "POUK1");
    expectFm([] { parse(ESC + "1NNN 1 ^VPOUK1^k"); }, -131, "Invalid voucher item type");
}

TEST(ItemParser, FreeTextBetweenCodeAndAmount) {
    // The gap here is 126 letters plus five blanks, 131 characters in all, and still passes,
    // whereas 127 letters with no blank are refused. So the limit doesn't apply to the gap as a
    // whole.
    EXPECT_NO_THROW(parse(ESC + "1NNN" + std::string(126, 'x') + " \t\r\n 1"));
    expectFm([] { parse(ESC + "1NNN" + std::string(127, 'x') + "1"); }, -552,
             "Maximum allowed free length exceeded");
    expectFm([] { parse(ESC + "1NNN" + std::string(300, 'x') + "1"); }, -552,
             "Maximum allowed free length exceeded");
}

TEST(ItemParser, Limits) {
    // These are the largest accepted values. The table of errors holds the next step up for each:
    // 256, 45 and 51 characters, and 10000001 for quantity and amount.
    EXPECT_NO_THROW(parse("^D" + std::string(255, 'n') + "^k"));
    EXPECT_NO_THROW(parse("^R" + std::string(44, 'r') + "^k"));
    EXPECT_NO_THROW(parse("^Q10000000^k"));
    EXPECT_NO_THROW(parse(ESC + "1NNN 10000000"));
    EXPECT_NO_THROW(parse("^S1" + std::string(50, 's') + "^k"));
}

TEST(ItemParser, ErrorsWithTheirTexts) {
    // A repeated field is refused even when both values are equal, as in ^J1^k^J1^k. The price
    // limit holds for the magnitude and down to the cent: 10000000.01 and -10000001 both fail. A
    // unit price of -1 passes as a field and is refused with -503 once a sale code with amount 0
    // follows.
    const struct {
        std::string text;
        int code;
        std::string message;
    } cases[] = {
        {"^DA^k^DB^k", -508, W1250("Položka môže obsahovať len jedno meno")},
        {"^J1^k^J1^k", -508, W1250("Položka môže obsahovať len jednu cenu")},
        {"^Mks^k^Mks^k", -508, W1250("Položka môže obsahovať len jednu mernu jednotku")},
        {"^Q2^k^Q2^k", -508, W1250("Položka môže obsahovať len jedno množstvo")},
        {"^R1^k^R1^k", -508, W1250("Položka môže obsahovať len jedno RRI")},
        {"^S1A^k^S1A^k", -508, W1250("Položka môže obsahovať len jeden sellerId")},
        {"^VA^k^VA^k", -508, W1250("Položka môže obsahovať len jeden voucher")},
        {"^D^k", -507, "Item name is not valid"},
        {"^D" + std::string(256, 'n') + "^k", -507, "Item name is not valid"},
        {"^J10000000.01^k", -507, "Item price is not valid"},
        {"^J-10000001^k", -507, "Item price is not valid"},
        {ESC + "1NNN -10.00", -507, "Item price is not valid"},
        {ESC + "1NNN 10000001", -507, "Item price is not valid"},
        {"^Q10000001^k", -507, "Item quantity is not valid"},
        {"^R^k", -507, "Reference Reciept Id is not valid"},
        {"^R" + std::string(45, 'r') + "^k", -507, "Reference Reciept Id is not valid"},
        {"^S1^k", -507, "Seller Id is not valid"},
        {"^S1A-B^k", -507, "Seller Id is not valid"},
        {"^S1" + std::string(51, 's') + "^k", -507, "Seller Id is not valid"},
        {"^V^k", -507, "Voucher number is not valid"},
        {"^V" + std::string(51, 'v') + "^k", -507, "Voucher number is not valid"},
        {ESC + "2ANN 1", -553, W1250("Sekvencia: 2ANN nie je v zozname sekvencií")},
        {"^J-1^k" + ESC + "1NNN 0", -503, W1250("Kladná položka nemôže mať zápornú hodnotu")},
        {ESC + "1NNN", -1003, "Cislo v blocku nenajdene"},
        {"^J^k", -1003, "Cislo v blocku nenajdene"},
        {"^Dname", -1003, "CHYBA,Ukoncovacia sekvencia ^k nenajdena"},
    };
    // Code and message are both compared, because many rows share -507 or -508 and differ in the
    // text alone.
    for (const auto& c : cases) expectFm([&] { parse(c.text); }, c.code, c.message);
}

namespace {

// What reading an item gives: its checked values, or its refusal.
struct ItemOutcome {
    ReceiptLine line;
    // Same order as the array in keepFlags; all false until that has run, and again after a
    // refusal.
    bool given[7] = {};
    // Code and text of the exception; stays empty when the item was accepted.
    std::string error;
};

// Takes the flags as ItemGiven, so it serves the parser's draft as well as its given().
void keepFlags(ItemOutcome& out, const ItemGiven& draft) {
    const bool flags[] = {draft.nameSet,  draft.typeSet,     draft.quantitySet,    draft.vatSet,
                          draft.priceSet, draft.sellerIdSet, draft.sellerIdTypeSet};
    // The copy doesn't check the target's size, so a flag added to the list also needs a larger
    // given array.
    std::copy(std::begin(flags), std::end(flags), out.given);
}

ItemOutcome intoItsDraft(const std::string& text) {
    ItemOutcome out;
    try {
        ItemParser parser(text);
        // The flags are taken first because the next statement moves the draft away.
        keepFlags(out, parser.draft());
        out.line = ReceiptLine(std::move(parser.draft()));
    } catch (const FmException& e) {
        // A refusal can come after the flags were stored, so the outcome is emptied and holds the
        // error alone.
        out = ItemOutcome{};
        out.error = std::to_string(e.code()) + " " + e.what();
    }
    return out;
}

ItemOutcome intoALine(const std::string& text) {
    ItemOutcome out;
    try {
        // The parser fills out.line while it reads, so the line has to exist before the parser and
        // outlive it.
        ItemParser parser(text, out.line);
        keepFlags(out, parser.given());
        // Validation needs the parser's flags, since the line itself was filled without them.
        out.line.validate(parser.given());
    } catch (const FmException& e) {
        // On a refusal the line may be half written. Resetting it keeps those leftovers out of the
        // comparison with the other route.
        out = ItemOutcome{};
        out.error = std::to_string(e.code()) + " " + e.what();
    }
    return out;
}

// Values are compared exactly, without a tolerance: both routes read the same text and have to
// arrive at the same double.
void expectSameNumber(const BillNumber& a, const BillNumber& b, const std::string& text) {
    EXPECT_EQ(a.text, b.text) << text;
    EXPECT_EQ(a.value, b.value) << text;
}

}  // namespace

// The loader reads each item straight into its line of the receipt: the same values, flags and refusals
// as an item read into the parser's own draft and then made a line.
TEST(ItemParser, IntoALineAsIntoItsDraft) {
    // The texts mix accepted items with refusals, some raised at a single field and others by
    // fields that don't fit together, so that both routes are compared at each stage.
    const std::string texts[] = {
        "^DChlieb^k^J1,20^k^Q2.000^k^Mks^k" + ESC + "1NNN 2,40 EUR\r",
        "^DX^k^J2,50^k^Q3^k^R1^k" + ESC + "4ANN 0",
        "^DX^k^J2^k^R1^k" + ESC + "4ANN 0",
        "^D" + std::string(40, 'n') + "^k^S1SK2020123456^k" + ESC + "2NNN 10,00",
        "^S2AB12^k^Mh^k" + ESC + "3NNP 5",
        ESC + "4DNN 1 ^VPOUK1^k",
        "^VPOUK1^k" + ESC + "1NNN 1",
        "^DX^k" + ESC + "9NNN 1",
        "^DX^k" + ESC + "1NON 1",  // a returned item without reference receipt id
        ESC + "1NNN 1 ^VPOUK1^k",
        "^D^k" + ESC + "1NNN 1",
        "^DA^k^DB^k",
        "^S1A-B^k",
        "^J-1^k" + ESC + "1NNN 0",
    };
    for (const std::string& text : texts) {
        const ItemOutcome a = intoItsDraft(text);
        const ItemOutcome b = intoALine(text);
        // Stops the test at once, since comparing fields makes no sense when one route refused the
        // item and the other didn't.
        ASSERT_EQ(a.error, b.error) << text;
        EXPECT_TRUE(std::equal(std::begin(a.given), std::end(a.given), std::begin(b.given))) << text;
        EXPECT_EQ(a.line.itemType, b.line.itemType) << text;
        EXPECT_EQ(a.line.specialRegulation, b.line.specialRegulation) << text;
        EXPECT_EQ(a.line.sellerIdType, b.line.sellerIdType) << text;
        EXPECT_EQ(a.line.vatRate, b.line.vatRate) << text;
        expectSameNumber(a.line.price, b.line.price, text);
        expectSameNumber(a.line.unitPrice, b.line.unitPrice, text);
        expectSameNumber(a.line.quantity, b.line.quantity, text);
        EXPECT_EQ(a.line.sellerId, b.line.sellerId) << text;
        EXPECT_EQ(a.line.voucherNumber, b.line.voucherNumber) << text;
        EXPECT_EQ(a.line.name, b.line.name) << text;
        EXPECT_EQ(a.line.referenceReceiptId, b.line.referenceReceiptId) << text;
        EXPECT_EQ(a.line.unit, b.line.unit) << text;
        EXPECT_EQ(a.line.negativeUnitPrice, b.line.negativeUnitPrice) << text;
        EXPECT_EQ(a.line.complete, b.line.complete) << text;
        EXPECT_EQ(a.line.escSequence, b.line.escSequence) << text;
    }
}
