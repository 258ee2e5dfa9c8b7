/*
 * Checks how raw printer data becomes a ParsedBill: which command it carries, what kind of bill
 * that makes it, and what is left of its text. For command bills the raw spans are cut out first
 * and the caret codes replaced afterwards, while location and raw bills keep their bytes. These
 * two steps are also tested alone, against slow reference versions in this file that handle a byte
 * or a pair at a time. The comparison covers all short texts over a small alphabet and, for the
 * codes, random longer ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "BillTestSupport.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/ParsedBill.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillCommand;
using zelvo::bill::BillKind;
using zelvo::bill::commandEquals;
using zelvo::bill::ESC_b;
using zelvo::bill::ESC_EXCL;
using zelvo::bill::ESC_XD;
using zelvo::bill::ESC_XS;
using zelvo::bill::parseBill;
using zelvo::bill::ParsedBill;
using zelvo::bill::PrinterSequences;
using zelvo::bill::stripRawSpans;
using zelvo::bill::substituteCodes;

using namespace billtest;
using namespace std::string_literals;

namespace {

// A small complete receipt: start, one item, the total behind ESC k, and the end sequence ESC e.
const std::string kReceipt = ESC + "b^DChlieb^k" + ESC + "1NNN 1.00\r\n" + ESC + "k 1.00\r\n" + ESC + "e";

// Each call starts from fresh printer sequences, so no test sees codes set by another.
std::unique_ptr<ParsedBill> parse(const std::string& data) {
    PrinterSequences sequences;
    return parseBill(data, sequences);
}

}  // namespace

TEST(BillCommand, LettersAndFlags) {
    // The flags don't exclude each other: C is both a query and an action. An unknown letter
    // leaves the command's text empty, which is how the test sees that it wasn't recognised.
    const struct {
        std::string bytes;
        bool recognised, query, text, action;
    } cases[] = {
        {ESC + "b", true, false, false, false},  {ESC + "G", true, false, false, false},
        {ESC + "n", true, false, true, false},   {ESC + "F", true, false, true, false},
        {ESC + ">", true, false, true, false},   {ESC + "C", true, true, false, true},
        {ESC + "o", true, false, false, true},   {ESC + "XS", true, false, false, true},
        {ESC + "L", true, true, false, false},   {ESC + "\x11", true, true, false, false},
        {ESC + "@", false, false, false, false}, {ESC + "#", false, false, false, false},
        {ESC, false, false, false, false},       {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        BillCommand command(c.bytes);
        EXPECT_EQ(!command.text().empty(), c.recognised) << c.bytes;
        EXPECT_EQ(command.isQuery(), c.query) << c.bytes;
        EXPECT_EQ(command.isTextCommand(), c.text) << c.bytes;
        EXPECT_EQ(command.isActionCommand(), c.action) << c.bytes;
    }
    int letters = 0;
    // Tries each byte value after ESC, so adding or dropping a command letter changes the count
    // and has to be reflected here.
    for (int c = 0; c < 256; ++c) letters += !BillCommand(ESC + static_cast<char>(c)).text().empty();
    EXPECT_EQ(letters, 27);
}

TEST(BillCommand, Equality) {
    EXPECT_TRUE(commandEquals(BillCommand(ESC + "!v"), ESC_EXCL));
    EXPECT_TRUE(commandEquals(BillCommand(ESC + "XS"), ESC_XS));
    EXPECT_FALSE(commandEquals(BillCommand(ESC + "XS"), ESC_XD));
    // X without its third byte isn't equal to XS; the comparison takes in the whole sequence.
    EXPECT_FALSE(commandEquals(BillCommand(ESC + "X"), ESC_XS));
    EXPECT_TRUE(BillCommand(ESC + "!v").isDataQuery());
    // The third byte matters here too: !v is a data query but not a plain one, while + is both.
    EXPECT_FALSE(BillCommand(ESC + "!v").isPlainDataQuery());
    EXPECT_TRUE(BillCommand(ESC + "+").isPlainDataQuery());
    EXPECT_TRUE(BillCommand(ESC + "C").isPlainDataQuery());
    EXPECT_FALSE(BillCommand(ESC + "I").isDataQuery());
}

TEST(ParseBill, ForbiddenSequenceAndMissingCommand) {
    const std::string forbidden = W1250("Nepovolená sekvencia v doklade");
    expectFm([] { parse(kReceipt + ESC + "#"); }, -553, forbidden);
    // The forbidden sequence sits inside a raw span here and is still refused, so the check can't
    // wait until the spans have been cut out.
    expectFm([] { parse(ESC + "F" + ESC + "#\x03" + kReceipt); }, -553, forbidden);
    // Neither a lone ESC nor unknown letters count as a command, so each of these ends in the same
    // error as empty data.
    for (std::string data : {std::string(), std::string("text only"), ESC, "abc" + ESC + "@" + ESC + "1"}) {
        expectFm([&] { parse(data); }, -1001, "Inicializacna sekvencia nebola najdena");
    }
}

TEST(ParseBill, LeadingBytesAndUnknownCommands) {
    auto bill = parse("abc" + kReceipt);
    EXPECT_EQ(bill->command().text(), ESC_b);
    // Bytes ahead of the first ESC are dropped.
    EXPECT_EQ(bill->text.substr(0, 2), ESC_b);
    auto withUnknown = parse(ESC + "@" + kReceipt);
    EXPECT_EQ(withUnknown->command().text(), ESC_b);
    // The text starts at the first ESC even if its letter is unknown, while the command is the
    // first one recognised. The two can therefore point to different places.
    EXPECT_EQ(withUnknown->text.substr(0, 3), ESC + "@" + ESC);
}

TEST(ParseBill, ThreeByteCommands) {
    // With nothing behind the exclamation mark the command simply stays two bytes long.
    EXPECT_EQ(parse(ESC + "!")->command().text(), ESC + "!");
    auto info = parse(ESC + "!v" + ESC + "e");
    EXPECT_EQ(info->command().text(), ESC + "!v");
    EXPECT_EQ(info->kind(), BillKind::Command);
    // Just the D belongs to the command; the digits after it don't.
    EXPECT_EQ(parse(ESC + "XD20210101" + ESC + "e")->command().text(), ESC_XD);
}

TEST(ParseBill, KindsOfBills) {
    const struct {
        std::string data;
        BillKind kind;
    } cases[] = {
        {kReceipt, BillKind::Receipt},
        {ESC + "p^DA^k" + ESC + "1NNN 1\r\n" + ESC + "k1\r\n", BillKind::Receipt},
        {ESC + "t^DA^k" + ESC + "1NNN 1\r\n" + ESC + "k1\r\n", BillKind::Receipt},
        {ESC + "L", BillKind::Command},
        {ESC + "g", BillKind::Command},
        {ESC + ">", BillKind::Command},
        {ESC + "d", BillKind::Command},
        {ESC + "G^Ostred^k", BillKind::Location},
        {ESC + "G", BillKind::Location},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.data)->kind(), c.kind);
    EXPECT_TRUE(parse(ESC + "L")->command().isQuery());
    // Without a body the bill still counts as a location but its pointer is null, so isLocation()
    // alone doesn't allow a dereference.
    EXPECT_FALSE(parse(ESC + "G")->location);
    EXPECT_TRUE(parse(ESC + "G")->isLocation());
}

TEST(ParseBill, LocationAndRawBillsKeepTheirText) {
    const std::string location = ESC + "G^Ona ^^trhu^k" + ESC + "e";
    auto bill = parse(location);
    EXPECT_EQ(bill->text, location);
    ASSERT_TRUE(bill->location);
    EXPECT_EQ(bill->location->kind(), 2);
    // The s suffix keeps the zero byte; as a plain literal the string would end there.
    const std::string raw = ESC + "F" + ESC + "p\x00\x03^L"s + ESC + "e";
    EXPECT_EQ(parse(raw)->text, raw);
}

TEST(ParseBill, SpansAndCodesOfCommandBills) {
    auto bill = parse(ESC + "n" + ESC + "F\x1Bp\x00\x03"s + ESC + "e");
    // Cutting the span leaves ESC n ESC ESC e, because the ESC that opens a span is kept.
    // Substitution then drops ESC n and ESC e, and the single ESC between them remains.
    EXPECT_EQ(bill->text, ESC);
    EXPECT_EQ(stripRawSpans(ESC + "F\x1Bp\x00\x03"s + ESC + "e"), ESC + ESC + "e");
    EXPECT_EQ(substituteCodes(ESC + ESC + "e", PrinterSequences()), ESC);
    EXPECT_EQ(parse(ESC + "nAhoj" + ESC + "e")->text, "Ahoj");
    // A span without ETX runs to the end; an ETX outside a span stays.
    EXPECT_EQ(stripRawSpans("a\x03" + ESC + ">xyz"), "a\x03" + ESC);
}

TEST(ParseBill, CaretSubstitution) {
    PrinterSequences sequences;
    sequences.setB("~1B~45~01");
    sequences.setZ("^E");
    // Replacements aren't scanned again: ^Z yields ^E and stays so, and ^Ee yields ESC e without
    // being taken for the end sequence. An unknown code such as ^x and a caret at the very end are
    // copied as they are.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"^^t", "^t"},
        {"^9", std::string("\x09")},
        {"^0", std::string(1, '\0')},
        {"^x", "^x"},
        {"^Ee", ESC + "e"},
        {"end^", "end^"},
        {"^t^F^L^C", "\x0C\n\r"},
        {"^B", "~1B~45~01"},
        {"^Z", "^E"},
        {"^H^N", ""},
        {ESC + "n" + ESC + "x", ESC + "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(substituteCodes(c.in, sequences), c.out) << c.in;
}

TEST(ParsedBillTest, Payload) {
    EXPECT_EQ(parse(ESC + "+T1")->payload(), "T1");
    // The closing ESC e is cut off, but the ETX that ends the span stays in the payload.
    EXPECT_EQ(parse(ESC + "F\x1Bp\x03" + ESC + "e")->payload(), "\x1Bp\x03");
    EXPECT_EQ(parse(ESC + "+")->payload(), "");
    EXPECT_EQ(parse(ESC + "+e")->payload(), "");
}

TEST(ParsedBillTest, SetTotalAmount) {
    ParsedBill bill;
    bill.text = "x" + ESC + "k 9.99\r\nrest";
    bill.setTotalAmount(10);
    // Everything between ESC k and the line end is replaced, including the leading space, and the
    // rest of the text stays. The new amount may be longer or shorter than the old one.
    EXPECT_EQ(bill.text, "x" + ESC + "k10.00\r\nrest");
    bill.setTotalAmount(-12.5);
    EXPECT_EQ(bill.text, "x" + ESC + "k-12.50\r\nrest");
    bill.text = ESC + "k 9.99";
    bill.setTotalAmount(10);
    // Without a line end after the amount the text is left unchanged.
    EXPECT_EQ(bill.text, ESC + "k 9.99");
}

TEST(ParsedBillTest, DefaultBill) {
    ParsedBill bill;
    EXPECT_FALSE(bill.hasCommand());
    // Receipt is also the kind of a bill without a command, so hasCommand() has to be asked to
    // tell them apart.
    EXPECT_EQ(bill.kind(), BillKind::Receipt);
    EXPECT_EQ(bill.payload(), "");
}

namespace {

// Byte by byte, the way the spans are defined.
std::string stripOneByOne(const std::string& text) {
    std::string out;
    // No byte has this value, so the first byte can't be mistaken for one that follows an ESC.
    int previous = -1;
    bool inSpan = false;
    for (char b : text) {
        // Tested before the span state, so an opener inside a span just keeps it open. The ESC
        // itself has already been copied if it stood outside a span.
        if (previous == 0x1B && (b == 'F' || b == '>')) {
            inSpan = true;
            previous = b;
        } else if (b == '\x03' && inSpan) {
            // previous keeps the last byte inside the span. In ESC F ESC ETX F x that byte is ESC,
            // so the second F opens a new span and only the first ESC is left.
            inSpan = false;
        } else if (inSpan) {
            previous = b;
        } else {
            out += b;
            previous = b;
        }
    }
    return out;
}

}  // namespace

TEST(ParseBill, SpanStrippingMatchesTheByteRule) {
    // Every text of up to seven bytes over the alphabet that matters.
    const std::string alphabet =
        "\x1B"
        "F>\x03x";
    std::string text;
    // A std::function because the lambda calls itself. All levels share one text, and each push is
    // undone by a pop, so the caller finds its prefix unchanged.
    std::function<void(int)> all = [&](int left) {
        // Checked before the text is extended, so each length from 0 to 7 is covered: with five
        // letters that makes 97656 texts.
        EXPECT_EQ(stripRawSpans(text), stripOneByOne(text)) << ::testing::PrintToString(text);
        if (left == 0) return;
        for (char c : alphabet) {
            text.push_back(c);
            all(left - 1);
            text.pop_back();
        }
    };
    all(7);
}

namespace {

// One pair of bytes at a time, the way the codes are defined.
std::string substituteOneByOne(const std::string& text, const PrinterSequences& sequences) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c0 = text[i];
        // The last byte has no partner and can't form a code, so it is copied as it is.
        if (i + 1 == text.size()) {
            out += c0;
            break;
        }
        const char c1 = text[i + 1];
        if (c0 == '\x1B' && (c1 == 'e' || c1 == 'n')) {
            i += 2;
        } else if (c0 == '^' && c1 >= '0' && c1 <= '9') {
            // The digit becomes a byte of that value, so ^9 gives a tab and not the character 9.
            out += static_cast<char>(c1 - '0');
            i += 2;
        } else if (c0 == '^' && sequences.find(c1)) {
            // Goes to the output and not back into the text, which is why a replacement is never
            // expanded a second time.
            out += *sequences.find(c1);
            i += 2;
        } else {
            out += c0;
            // Moves on by one byte, because the second of the pair may start a code itself: in ESC
            // ESC e the first ESC is copied and the other two bytes are dropped.
            ++i;
        }
    }
    return out;
}

}  // namespace

TEST(ParseBill, SubstitutionMatchesThePairRule) {
    PrinterSequences sequences;
    sequences.setB("~1B");
    sequences.setZ("^E");
    const std::string alphabet = "\x1B^en5tBx";
    std::string text;
    std::function<void(int)> all = [&](int left) {
        EXPECT_EQ(substituteCodes(text, sequences), substituteOneByOne(text, sequences))
            << ::testing::PrintToString(text);
        if (left == 0) return;
        for (char c : alphabet) {
            text.push_back(c);
            all(left - 1);
            text.pop_back();
        }
    };
    // Eight letters and lengths from 0 to 5 make 37449 texts; each further length would multiply
    // the work by about eight.
    all(5);
    // Longer texts, mostly plain bytes, cross the eight-byte steps of the search for codes.
    std::mt19937 random(5);
    // The fixed seed yields the same texts on each run, so a failure can be repeated. Lengths go
    // from 0 to 39, and about a quarter of the bytes are drawn from the alphabet, so codes land at
    // varying offsets.
    for (int i = 0; i < 20000; ++i) {
        text.assign(random() % 40, 'a');
        for (char& c : text) {
            if (random() % 4 == 0) c = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(substituteCodes(text, sequences), substituteOneByOne(text, sequences))
            << ::testing::PrintToString(text);
    }
}
