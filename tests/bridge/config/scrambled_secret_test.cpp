/*
 * Tests scrambleValue and unscrambleValue as a pair: each plain byte is stored as itself plus an
 * entry of an eight-slot table, next to a filler byte, and the whole is written as Base64. A
 * seeded FillerSource makes the stored text repeatable, while the call without one draws its own
 * fillers. Reading back must ignore the fillers either way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/config/ScrambledSecret.h"
#include "bridge/core/Base64.h"

using zelvo::config::FillerSource;
using zelvo::config::scrambleValue;
using zelvo::config::unscrambleValue;
namespace defaults = zelvo::config::defaults;

using zelvo::core::base64Decode;

namespace zelvo {
namespace {

// The engine lives inside the closure and each call advances it, which is why the lambda is
// mutable.
FillerSource seeded(std::uint32_t seed) {
    return [engine = std::mt19937(seed)]() mutable { return static_cast<std::uint32_t>(engine()); };
}

TEST(ScrambledSecretTest, EveryByteValueAtEveryTablePositionReadsBack) {
    // 256 values x 8 table slots: the offsets wrap modulo 256 both ways.
    for (int shift = 0; shift < 8; ++shift) {
        // The prefix moves byte b to position shift + b, so over the eight rounds each value meets
        // each table slot; with shift 3, byte 0 falls on slot 3.
        std::string plain(static_cast<std::size_t>(shift), 'x');
        for (int b = 0; b < 256; ++b) plain.push_back(static_cast<char>(b));
        EXPECT_EQ(unscrambleValue(scrambleValue(plain, seeded(shift))), plain) << "shift " << shift;
        EXPECT_EQ(unscrambleValue(scrambleValue(plain)), plain) << "random fillers, shift " << shift;
    }
}

// n plain bytes become 2n bytes and then 4 * ceil(2n / 3) characters: 8 gives 16 bytes and 24
// characters with two '=', 9 gives 18 bytes and 24 characters without padding.
TEST(ScrambledSecretTest, StoredLengthFollowsTwoBytesPerPlainByte) {
    struct Case {
        std::size_t plainLength;
        std::size_t storedLength;
        std::size_t padding;
    } const cases[] = {{0, 0, 0}, {1, 4, 1}, {3, 8, 0}, {8, 24, 2}, {9, 24, 0}};
    for (const auto& c : cases) {
        const std::string stored = scrambleValue(std::string(c.plainLength, 'a'));
        EXPECT_EQ(stored.size(), c.storedLength) << c.plainLength;
        const auto padding = stored.size() - stored.find_last_not_of('=') - 1;
        EXPECT_EQ(stored.empty() ? 0 : padding, c.padding) << c.plainLength;
    }
    EXPECT_EQ(unscrambleValue(""), "");
}

TEST(ScrambledSecretTest, NinthByteReusesFirstTableEntry) {
    const std::string stored = scrambleValue("AAAAAAAAA", seeded(1));
    const auto bytes = base64Decode(stored);
    ASSERT_EQ(bytes.size(), 18u);
    // Plain byte i sits at stored byte 2i, so the ninth is at 16; the odd positions hold fillers.
    EXPECT_EQ(bytes[0], bytes[16]);
    EXPECT_EQ(bytes[0], static_cast<unsigned char>('A' + defaults::kScrambleTable[0]));
}

TEST(ScrambledSecretTest, FillersVaryButNeverChangeTheValue) {
    const std::string a = scrambleValue("secret", seeded(1));
    const std::string b = scrambleValue("secret", seeded(2));
    EXPECT_NE(a, b);
    EXPECT_EQ(unscrambleValue(a), "secret");
    EXPECT_EQ(unscrambleValue(b), "secret");
    EXPECT_EQ(scrambleValue("secret", seeded(1)), a);  // a seeded source repeats itself
}

TEST(ScrambledSecretTest, DamagedStoredTextsGiveWhatDecodedBeforeTheBreak) {
    // Six plain bytes make 12 stored bytes. The first 8 characters decode to 6 of them, whose
    // positions 0, 2 and 4 give "abc".
    const std::string stored = scrambleValue("abcdef", seeded(3));  // 16 characters
    struct Case {
        std::string text;
        std::string expected;
    } const cases[] = {
        {stored.substr(0, 8) + " " + stored.substr(8), "abc"},   // 6 bytes decoded before the blank
        {stored.substr(0, 8) + "\n" + stored.substr(8), "abc"},  // a line break likewise
        {stored.substr(0, 4), "ab"},                             // 3 bytes: positions 0 and 2
        {"=" + stored, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unscrambleValue(c.text), c.expected) << c.text;
    // A password typed in clear is no scrambled text and reads as something else.
    EXPECT_NE(unscrambleValue("plaintext"), "plaintext");
}

TEST(ScrambledSecretTest, BuiltInCertificatePasswordIsAScrambledEightCharacterText) {
    EXPECT_EQ(std::string(defaults::kStoredCertPassword).size(), 24u);
    EXPECT_EQ(unscrambleValue(defaults::kStoredCertPassword), "ekasa123");
}

}  // namespace
}  // namespace zelvo
