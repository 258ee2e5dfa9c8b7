/*
 * Runs the three bill readers over short texts and checks what each returns together with what it
 * leaves in the cursor, since the next read starts there. readUntil and readNumber report a
 * missing terminator or digit as an FmException with code -1003, while readItemBlock returns
 * whatever it has when the text ends. The last tests pin down when a cursor counts as failed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "bridge/bill/BillReaders.h"
#include "bridge/core/FmException.h"
#include "tests/bridge/bill/BillTestSupport.h"

using zelvo::bill::BillCursor;
using zelvo::bill::BillNumber;
using zelvo::bill::hasMisplacedMinus;
using zelvo::bill::readItemBlock;
using zelvo::bill::readNumber;
using zelvo::bill::readUntil;

using zelvo::core::FmException;

namespace {

using billtest::expectFm;

std::string rest(const BillCursor& in) { return std::string(in.text().substr(in.position())); }

}  // namespace

// The terminator is consumed but not returned. In "a^^k" the first '^' belongs to the value,
// because only the second one is followed by 'k'.
TEST(ReadUntil, ValueBeforeTheTerminator) {
    const struct {
        const char* input;
        const char* value;
        const char* left;
    } cases[] = {
        {"Chlieb^kXYZ", "Chlieb", "XYZ"}, {"^k", "", ""}, {"a^^k", "a^", ""}, {"a\r\nb^k", "a\r\nb", ""}};
    for (const auto& c : cases) {
        BillCursor in(c.input);
        EXPECT_EQ(readUntil(in, "^k"), c.value);
        EXPECT_EQ(rest(in), c.left);
    }
}

TEST(ReadUntil, MissingTerminatorFails) {
    for (const char* input : {"abc", "abc^", ""}) {
        BillCursor in(input);
        expectFm([&] { readUntil(in, "^k"); }, -1003, "CHYBA,Ukoncovacia sekvencia ^k nenajdena");
    }
}

TEST(ReadNumber, ScansTheNextNumber) {
    // The character that ends a number is consumed too, so " 12,50^k" leaves "k" and not "^k". A
    // comma becomes a point, and a missing leading zero is added. A second separator ends the
    // number: "1.234,5" gives 1.234 and leaves "5". A sign or point counts only if the number
    // follows it directly, so "-.x5" is 5.
    const struct {
        const char* input;
        const char* text;
        double value;
        const char* left;
    } cases[] = {
        {" 12,50^k", "12.50", 12.5, "k"},
        {"ABC-7.5X", "-7.5", -7.5, ""},
        {".5", "0.5", 0.5, ""},
        {"-.5;", "-0.5", -0.5, ""},
        {"x,25 ", "0.25", 0.25, ""},
        {"-.x5", "5", 5, ""},
        {"1.234,5", "1.234", 1.234, "5"},
        {"12.50\r\n", "12.50", 12.5, "\n"},
        {"X48.148598^kY17.1^k", "48.148598", 48.148598, "kY17.1^k"},
        {"1.2.3", "1.2", 1.2, "3"},
        {"--5", "-5", -5, ""},
        {"+5+", "5", 5, ""},
        {"1 000", "1", 1, "000"},
        {"7", "7", 7, ""},
        // A '-' where the number starts, and a number with more text behind it than a short text holds.
        {"-1,25^k", "-1.25", -1.25, "k"},
        {"-12,5- ", "-12.5-", -12.5, ""},
        {"3,75 and the text goes on", "3.75", 3.75, "and the text goes on"},
        {"-40 and the text goes on", "-40", -40, "and the text goes on"},
    };
    for (const auto& c : cases) {
        BillCursor in(c.input);
        BillNumber number = readNumber(in);
        EXPECT_EQ(number.text, c.text) << c.input;
        EXPECT_DOUBLE_EQ(number.value, c.value) << c.input;
        EXPECT_EQ(rest(in), c.left) << c.input;
    }
}

TEST(ReadNumber, ValueBeyondADoubleSaturatesAndMinusInsideIsKept) {
    const double max = std::numeric_limits<double>::max();
    const std::string nines(400, '9');
    // The value is clamped to the range of a double while the text keeps every digit, which the
    // size check shows. With 309 digits, 1e308 still fits but 2e308 lies above the maximum of
    // about 1.8e308. In "1-50" the value stops at the minus, yet the text keeps all four
    // characters.
    const struct {
        std::string input;
        double value;
    } cases[] = {
        {nines, max},
        {"-" + nines + ".5", -max},
        {"1" + std::string(308, '0'), 1e308},  // 309 digits that still fit
        {"2" + std::string(308, '0'), max},
        {"0." + std::string(400, '0') + "1", 0},
        {"1-50", 1},
    };
    for (const auto& c : cases) {
        BillCursor in(c.input);
        const BillNumber number = readNumber(in);
        EXPECT_EQ(number.value, c.value) << c.input.substr(0, 12);
        EXPECT_EQ(number.text.size(), c.input.size()) << c.input.substr(0, 12);
    }
}

TEST(ReadNumber, MinusAfterTheFirstCharacterIsMisplaced) {
    EXPECT_FALSE(hasMisplacedMinus("-1.50"));
    EXPECT_FALSE(hasMisplacedMinus("150"));
    EXPECT_TRUE(hasMisplacedMinus("1-50"));
    EXPECT_TRUE(hasMisplacedMinus("-1-"));
    EXPECT_TRUE(hasMisplacedMinus("2.5-"));
}

TEST(ReadNumber, NoDigitFails) {
    for (const char* input : {"", "abc", "-", "-.", "^k-"}) {
        BillCursor in(input);
        expectFm([&] { readNumber(in); }, -1003, "Cislo v blocku nenajdene");
    }
}

TEST(ReadItemBlock, CutsOneItem) {
    // A block runs through the first line feed after ESC 1; the line feed is consumed but left
    // out, the carriage return stays. Only a minus directly after ^Q is dropped, so "^Q^k-1" keeps
    // its own. The literals are split after \x1B because the escape would otherwise swallow the
    // following hex digits.
    const struct {
        std::string input;
        std::string block;
        std::string left;
    } cases[] = {
        {"^DChlieb^k^Q-1^k\x1B"
         "1ANR 2,50\r\nmore",
         "^DChlieb^k^Q1^k\x1B"
         "1ANR 2,50\r",
         "more"},
        {"^Q 2^k\x1B"
         "1NNN 1\n",
         "^Q 2^k\x1B"
         "1NNN 1",
         ""},
        {"^Q^k-1\x1B"
         "1NNN 1\n",
         "^Q^k-1\x1B"
         "1NNN 1",
         ""},
        {"no code here ^x \x1Bk", "no code here ^x \x1Bk", ""},
        {"^DA^k\x1B"
         "1",
         "^DA^k\x1B"
         "1",
         ""},
        {"^Q-", "^Q", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        BillCursor in(c.input);
        std::string scratch;
        EXPECT_EQ(readItemBlock(in, scratch), c.block);
        EXPECT_EQ(rest(in), c.left);
    }
}

TEST(ReadItemBlock, FailedCursorGivesNothing) {
    BillCursor in("x");
    char c;
    in.get(c);
    // The text holds one character, so this second read fails the cursor; moving back to the start
    // does not make it readable again.
    in.get(c);
    in.seek(0);
    std::string scratch = "left from before";
    EXPECT_EQ(readItemBlock(in, scratch), "");
}

// Reaching the end while still looking for more is what fails a cursor: "12" might have gone on,
// whereas in "12;" the semicolon ends the number, though nothing is left after it either.
TEST(BillReaders, EndOfTextLeavesTheCursorFailed) {
    BillCursor a("12");
    readNumber(a);
    EXPECT_TRUE(a.failed());
    BillCursor b("12;");
    readNumber(b);
    EXPECT_FALSE(b.failed());
    BillCursor c("abc");
    EXPECT_THROW(readUntil(c, "^k"), FmException);
    EXPECT_TRUE(c.failed());
    BillCursor d(
        "ab\x1B"
        "1");
    std::string scratch;
    readItemBlock(d, scratch);
    EXPECT_TRUE(d.failed());
}
