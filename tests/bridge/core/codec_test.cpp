/*
 * Tests the conversions among UTF-8, UTF-16 and Windows-1250, and the W1250 literal that converts
 * at compile time. A character that Windows-1250 lacks becomes one '?', whereas malformed UTF-8
 * raises std::range_error. Going through Unicode and back must return all 256 byte values
 * unchanged.
 */
#include "platform/Codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Cp1250Literal.h"

namespace {

using namespace platform::codec;

TEST(CodecTest, Utf8ToWindows1250) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
    };
    // The emoji takes four UTF-8 bytes but is one character, hence a single '?'.
    const Case cases[] = {
        {"Slovak letters", "Žltý kôň", "\x8E\x6C\x74\xFD\x20\x6B\xF4\xF2"},
        {"all Slovak diacritics", "áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ",
         "\xE1\xE4\xE8\xEF\xE9\xED\xE5\xBE\xF2\xF3\xF4\xE0\x9A\x9D\xFA\xFD\x9E"
         "\xC1\xC4\xC8\xCF\xC9\xCD\xC5\xBC\xD2\xD3\xD4\xC0\x8A\x8D\xDA\xDD\x8E"},
        {"euro sign", "€", "\x80"},
        {"no mapping", "a✓b", "a?b"},
        {"beyond the basic plane", "x😀y", "x?y"},
        {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToWindows1250(c.utf8), c.bytes) << c.name;
}

TEST(CodecTest, InvalidUtf8IsARangeError) {
    const char* cases[] = {
        "\xC3",              // lone lead byte
        "ab\xC3",            // cut at the end
        "\x80",              // stray continuation
        "\xC3\x41",          // lead without continuation
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\x80",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80\x80\x80",  // invalid lead
        "\xE2\x82",          // cut sequence
        "\xFF",
    };
    for (const char* text : cases) {
        // The message is checked as well as the type, so the exception is caught by hand; the
        // UTF-16 conversion below is checked for its type only.
        try {
            utf8ToWindows1250(text);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(std::string(text));
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
        EXPECT_THROW(utf8ToUtf16(text), std::range_error) << ::testing::PrintToString(std::string(text));
    }
}

TEST(CodecTest, Utf8ToUtf16KeepsWhatWindows1250Lacks) {
    EXPECT_EQ(utf8ToUtf16(""), u"");
    EXPECT_EQ(utf8ToUtf16("Žltý kôň"), u"Žltý kôň");
    EXPECT_EQ(utf8ToUtf16("Ωx✓"), u"Ωx✓");
    EXPECT_EQ(utf8ToUtf16("x\U0001F600y"), u"x\U0001F600y");  // a surrogate pair
}

TEST(CodecTest, EveryByteRoundTripsThroughUtf8AndUtf16) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The bytes go to Unicode first, because the 256 values in a row are not valid UTF-8
    // themselves.
    EXPECT_EQ(utf8ToWindows1250(windows1250ToUtf8(all)), all);
    EXPECT_EQ(utf16ToWindows1250(windows1250ToUtf16(all)), all);
    EXPECT_EQ(windows1250ToUtf8("\x8E\x6C\x74\xFD \x80"), "Žltý €");
    EXPECT_EQ(windows1250ToUtf16("\x8E\x6C\x74\xFD \x80"), u"Žltý €");
}

TEST(CodecTest, Utf16ToWindows1250ReplacesWhatHasNoByte) {
    EXPECT_EQ(utf16ToWindows1250(u"Kôň €"), "K\xF4\xF2 \x80");
    EXPECT_EQ(utf16ToWindows1250(u"a\u2713b"), "a?b");
    EXPECT_EQ(utf16ToWindows1250(u"x\U0001F600y"), "x?y");  // one '?' for the pair
    // Neither surrogate has a partner: D800 is followed by 'b' and DC00 has no lead before it, so
    // each gives its own '?'. The final 0 ends the string.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(utf16ToWindows1250(lone), "a?b?");
}

TEST(Cp1250LiteralTest, ConvertsAtCompileTime) {
    static constexpr auto text = W1250("Aplikácia je už spustená");
    // The size counts 24 characters without a terminator, and index 5 is the á of "Aplikácia".
    static_assert(text.size == 24);
    static_assert(text.view()[5] == '\xE1');
    const std::string asString = W1250("Aplikácia je už spustená");
    // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
    // and the c of "cia" is one.
    EXPECT_EQ(asString,
              "Aplik\xE1"
              "cia je u\x9E spusten\xE1");
    EXPECT_EQ(asString, utf8ToWindows1250("Aplikácia je už spustená"));
    EXPECT_STREQ(W1250("Čas").c_str(),
                 "\xC8"
                 "as");
}

}  // namespace
