/*
 * Tests base64Encode and base64Decode against each other and against fixed texts, and toTildeHex
 * on its own. Encoding pads to full groups of four, while decoding accepts missing padding and, at
 * the first character outside the alphabet, returns what it has so far instead of failing.
 */
#include "bridge/core/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zelvo::core::base64Decode;
using zelvo::core::base64Encode;
using zelvo::core::toTildeHex;

namespace {

std::string decodedText(const std::string& base64) {
    const auto bytes = base64Decode(base64);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64Test, EncodesRfc4648Vectors) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last case gives its length, since a string built from the bare literal would end at the
    // leading NUL.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"Man", "TWFu"},
        {"Ma", "TWE="},
        {"M", "TQ=="},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes.data(), c.bytes.size()), c.text) << c.text;
        EXPECT_EQ(decodedText(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
    std::vector<unsigned char> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    // These lengths leave remainders 2, 0 and 1 modulo 3, so each padding form occurs; 254 bytes
    // give 256 / 3 = 85 groups, or 340 characters.
    for (std::size_t length : {254u, 255u, 256u}) {
        const std::string text = base64Encode(all.data(), length);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(text), std::vector<unsigned char>(all.begin(), all.begin() + length));
    }
}

TEST(Base64Test, DecodingIsLenientAndStopsEarly) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // Two leftover characters carry 12 bits and so one byte, three carry 18 bits and so two, but a
    // single one has only 6 bits and is dropped.
    const Case cases[] = {
        {"without padding", "TWE", "Ma"},
        {"two leftover characters", "TQ", "M"},
        {"one leftover character gives nothing", "TWFuT", "Man"},
        {"single character", "T", ""},
        {"stops at a line break", "Zm9v\nYmFy", "foo"},
        {"stops at CR LF", "Zm9vYmFy\r\nZm9v", "foobar"},
        {"stops at a minus sign", "Zm9v-YmFy", "foo"},
        {"stops at an underscore", "Zm9v_YmFy", "foo"},
        {"leading blank gives nothing", " Zm9v", ""},
        {"stops at the first equals sign", "Zg==Zm9v", "f"},
        {"empty", "", ""},
        {"high byte stops", "Zm9v\xC3YmFy", "foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodedText(c.text), c.bytes) << c.name;
}

TEST(TildeHexTest, TwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(toTildeHex("\x1B\x74\x12"), "~1B~74~12");
    EXPECT_EQ(toTildeHex(std::string("\x1B\x70\x00\x20\x80", 5)), "~1B~70~00~20~80");
    EXPECT_EQ(toTildeHex("\n"), "~0A");
    EXPECT_EQ(toTildeHex("\xFF"), "~FF");
    EXPECT_EQ(toTildeHex(""), "");
}

}  // namespace
