/*
 * Checks the conversion helpers in zelvo::core that turn numbers, money, dates, key presses and
 * encoded bytes into one another. Many tests walk a table of inputs and expected results, and the
 * odd rows are there to fix how lenient a helper is with malformed text. Expected values are
 * compared exactly, floating-point ones included, so a change of rounding shows up as a failure.
 * The date tests depend on the real clock and the process time zone: the parsing tests take the
 * current time through localNow() around the call, and the standard-time test switches TZ and puts
 * it back.
 */
#include "bridge/core/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/Calendar.h"

using zelvo::core::commaToDot;
using zelvo::core::cp852ToAnsi;
using zelvo::core::digitsOnly;
using zelvo::core::doubleToString;
using zelvo::core::formatLabelledTime;
using zelvo::core::hexListToBytes;
using zelvo::core::isAllDigits;
using zelvo::core::isControlKey;
using zelvo::core::isDigitChar;
using zelvo::core::localStandardTime;
using zelvo::core::matchesCharRanges;
using zelvo::core::numericKeyFilter;
using zelvo::core::parseDateTime;
using zelvo::core::strToLongDouble;
using zelvo::core::toCents;
using zelvo::core::uniToLongDouble;
using zelvo::core::vatCents;

namespace {

// Breaks the present moment into local calendar fields, using localtime_r so the result lives in
// the caller's copy and not in a shared static buffer. The date tests call it before and after a
// parse and accept either reading, so a clock tick in between does not fail them.
std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

using test_support::localTime;

TEST(DoubleToString, FixedPointWithFullStop) {
    struct Case {
        double value;
        std::int16_t decimals;
        const char* text;
    } cases[] = {
        {1234.5, 2, "1234.50"},
        {-3.5, 2, "-3.50"},
        {1234567.89, 2, "1234567.89"},
        {0, 2, "0.00"},
        {2.0, 0, "2"},
        {17.1234567, 6, "17.123457"},
        {-0.004, 2, "-0.00"},
        {10000000, 2, "10000000.00"},
        {1e20, 2, "100000000000000000000.00"},  // never an exponent
        {2.675, 2, "2.67"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},  // the binary value is rounded, ties to even
        {48.148612, 6, "48.148612"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToString(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
    }
}

// Both readers take comma or full stop as the decimal mark and drop letters, so "1e5" reads as 15.
// They part ways after a number has begun: for "1.234,5" the UTF-16 reader skips the second mark
// and gives 1.2345, while the byte reader gives 1.234 as if the text ended there. "1-2" likewise
// reads as 12 and as 1. Input without digits reads as 0.
TEST(NumberReaders, LenientTable) {
    struct Case {
        std::u16string uni;
        std::string bytes;
        double uniValue;
        double strValue;
    } cases[] = {
        {u"48.1486", "48.1486", 48.1486, 48.1486},
        {u"12,50", "12,50", 12.5, 12.5},
        {u"1 234,5", "1 234,5", 1234.5, 1234.5},
        {u"1.234,5", "1.234,5", 1.2345, 1.234},
        {u"-17,5", "-17,5", -17.5, -17.5},
        {u"--5", "--5", -5, -5},
        {u"5-", "5-", 5, 5},
        {u"1-2", "1-2", 12, 1},
        {u"1e5", "1e5", 15, 15},
        {u"abc", "abc", 0, 0},
        {u"-", "-", 0, 0},
        {u",", ",", 0, 0},
        {u".", ".", 0, 0},
        {u"", "", 0, 0},
        {u"+7", "+7", 7, 7},
        {u"12.5", "12.5", 12.5, 12.5},
        {u"EUR 3,10 ", "EUR 3,10 ", 3.1, 3.1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uniToLongDouble(c.uni), static_cast<long double>(c.uniValue)) << c.bytes;
        EXPECT_EQ(strToLongDouble(c.bytes), static_cast<long double>(c.strValue)) << c.bytes;
    }
}

TEST(NumberReaders, ResultHasDoublePrecision) {
    // 0.1 as a double widened to long double is not the same number as 0.1L where long double is
    // wider. The equality holds only if the reader rounds to double before it widens the result.
    EXPECT_EQ(strToLongDouble("0.1"), static_cast<long double>(0.1));
    EXPECT_EQ(uniToLongDouble(u"0,1"), static_cast<long double>(0.1));
}

// A number beyond double range must not read as 0, or a price of 1e400 would pass every range check.
TEST(NumberReaders, OutOfRangeReadsAsTheLargestValueOfItsSign) {
    // The text is 10 to the power 400, far above the largest double of about 1.8e308. Its
    // counterpart below is 10 to the power -401, under the smallest positive double, and must read
    // as 0.
    const std::string huge = "1" + std::string(400, '0');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const long double max = std::numeric_limits<double>::max();
    struct Case {
        std::string text;
        long double value;
    } cases[] = {
        {huge, max},       {"-" + huge, -max}, {huge + ",50", max}, {"EUR " + huge + " ", max},
        {"0" + huge, max}, {tiny, 0},          {"-" + tiny, 0},
    };
    // Zero compares equal to minus zero, so the sign of the underflowing negative row is left
    // open. Messages show just the first 8 characters, as the texts run to over 400.
    for (const auto& c : cases) {
        const std::u16string uni(c.text.begin(), c.text.end());
        EXPECT_EQ(strToLongDouble(c.text), c.value) << c.text.substr(0, 8);
        EXPECT_EQ(uniToLongDouble(uni), c.value) << c.text.substr(0, 8);
    }
    EXPECT_GT(strToLongDouble(huge), 1e12L);  // what a price check compares against
}

// 1.005 is stored a little below its decimal value, and 1.005 * 100 comes out as
// 100.49999999999999, yet 101 cents are expected; a plain multiply and round would fail that row.
// The 0.0149 row limits the tolerance from the other side, since it must stay at 1.
TEST(Money, CentsWithHalvesAwayFromZero) {
    const struct {
        double amount;
        std::int64_t cents;
    } cases[] = {
        {0.0, 0},
        {2.13, 213},
        {-2.13, -213},
        {0.1 + 0.2, 30},
        {0.015, 2},
        {-0.015, -2},
        {0.0149, 1},
        {1.005, 101},
        {1e7, 1'000'000'000},
        {-123456.785, -12345679},
        {5e12, 500'000'000'000'000},
    };
    for (const auto& c : cases) EXPECT_EQ(toCents(c.amount), c.cents) << c.amount;
}

// The gross amount already holds the tax, so the share is gross * percent / (100 + percent), with
// halves rounded away from zero. For 213 at 20 % that is 4260 / 120 = 35.5, which gives 36, and
// -213 gives -36. The last row needs 64-bit arithmetic, as its product is 4e13.
TEST(Money, VatContainedInWholeCents) {
    const struct {
        std::int64_t gross;
        std::int64_t percent;
        std::int64_t vat;
    } cases[] = {
        {9, 20, 2},
        {213, 20, 36},
        {-213, 20, -36},
        {3, 20, 1},
        {2, 20, 0},
        {11, 10, 1},
        {-5, 10, 0},
        {1200, 20, 200},
        {0, 20, 0},
        {100, 0, 0},
        {27, 20, 5},
        {105, 5, 5},  // 0.27 holds 0.045; 1.05 at 5 % holds exactly 0.05
        {500'000'000'000, 80, 222'222'222'222},
    };
    for (const auto& c : cases) EXPECT_EQ(vatCents(c.gross, c.percent), c.vat) << c.gross << " " << c.percent;
}

TEST(CommaToDot, OnlyTheFirstComma) {
    EXPECT_EQ(commaToDot(u"1,5,6"), u"1.5,6");
    EXPECT_EQ(commaToDot(u"15"), u"15");
    EXPECT_EQ(commaToDot(u""), u"");
}

// Day and month are written without padding, the time parts with two digits. The expected literal
// is split after \xC8 because a hex escape takes every hex digit that follows, so the "a" of the
// next word would become part of it.
TEST(FormatLabelledTime, SlovakLabelsInWindows1250) {
    EXPECT_EQ(formatLabelledTime(localTime(2025, 3, 7, 9, 5, 2)),
              "Rok: 2025 Mesiac: 3 De\xF2: 7 \xC8"
              "as: 09:05:02");
    EXPECT_EQ(formatLabelledTime(localTime(2024, 12, 31, 0, 0, 0)),
              "Rok: 2024 Mesiac: 12 De\xF2: 31 \xC8"
              "as: 00:00:00");
}

// Digits read as local standard time (as the certificate's bounds are) come back from the breakdown,
// in summer and in the hour the clocks skip too.
TEST(LocalStandardTime, GivesBackTheDigitsOfAStandardTimeValue) {
    // The pointer is used later just to tell an unset TZ from a set one. Its text is copied at
    // once, since setenv below may invalidate what getenv returned.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    struct Case {
        int year, month, day, hour, min, sec;
    };
    // Under the present European rules 28 March 2049 at 02:30 falls in the hour that Bratislava
    // skips, and 31 October 2049 at 02:30 in the hour it repeats.
    const Case cases[] = {{2049, 11, 7, 23, 59, 59}, {2049, 7, 1, 8, 5, 9},     {2049, 3, 28, 2, 30, 0},
                          {2049, 10, 31, 2, 30, 0},  {2024, 6, 30, 23, 59, 59}, {2020, 1, 1, 0, 0, 0}};
    // The C library need not notice a changed TZ until tzset runs, so both calls come before any
    // conversion for the zone.
    for (const char* zone : {"UTC", "Europe/Bratislava", "America/New_York"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (const auto& c : cases) {
            std::tm digits{};
            digits.tm_year = c.year - 1900;
            digits.tm_mon = c.month - 1;
            digits.tm_mday = c.day;
            digits.tm_hour = c.hour;
            digits.tm_min = c.min;
            digits.tm_sec = c.sec;
            // Zero tells mktime that the digits are standard time even in summer. 08:05:09 on 1
            // July in Bratislava thus becomes 07:05:09 UTC, which localtime would show as
            // 09:05:09; localStandardTime must return 08:05:09.
            digits.tm_isdst = 0;
            const std::tm back = localStandardTime(std::mktime(&digits));
            // The comparison uses the table row and not digits, because mktime normalises its
            // argument in place.
            EXPECT_EQ(std::vector<int>({back.tm_year + 1900, back.tm_mon + 1, back.tm_mday, back.tm_hour,
                                        back.tm_min, back.tm_sec}),
                      std::vector<int>({c.year, c.month, c.day, c.hour, c.min, c.sec}))
                << zone << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
        }
    }
    // TZ belongs to the whole process, so later tests would run in the last zone of the loop if it
    // were not restored.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The offset is accepted but not applied: with or without +01:00 the hour stays 8. Fields follow
// the tm convention, so 124 means 2024 and month 4 means May.
TEST(ParseDateTime, FullTextAndOffset) {
    for (const char* text : {"2024-05-12T08:05:09", "2024-05-12T08:05:09+01:00"}) {
        const std::tm before = localNow();
        const std::tm tm = parseDateTime(text);
        const std::tm after = localNow();
        EXPECT_EQ(tm.tm_year, 124) << text;
        EXPECT_EQ(tm.tm_mon, 4);
        EXPECT_EQ(tm.tm_mday, 12);
        EXPECT_EQ(tm.tm_hour, 8);
        EXPECT_EQ(tm.tm_min, 5);
        EXPECT_EQ(tm.tm_sec, 9);
        // weekday and day of the year are today's, not those of the text
        EXPECT_TRUE(tm.tm_wday == before.tm_wday || tm.tm_wday == after.tm_wday);
        EXPECT_TRUE(tm.tm_yday == before.tm_yday || tm.tm_yday == after.tm_yday);
    }
}

// Reading goes from left to right and ends at the first part that does not fit; fields before that
// point come from the text, the rest from the current time. "2024-13-01T10:00:00" therefore yields
// just the year 124, and its day and hour are not used although they are well formed.
TEST(ParseDateTime, FieldsAfterAMisfitKeepTheCurrentTime) {
    struct Case {
        const char* text;
        int fieldsRead;  // year, month, day, hour, minute, second
        // Expected values in tm form. The zeros past fieldsRead are placeholders that are not
        // compared.
        int year, mon, mday, hour, min, sec;
    } cases[] = {
        {"2024-05-12", 3, 124, 4, 12, 0, 0, 0},
        {"2024-02-31T10:00:00", 6, 124, 1, 31, 10, 0, 0},  // not normalised
        {"2024-13-01T10:00:00", 1, 124, 0, 0, 0, 0, 0},    // month out of range stops the reading
        {"2024/05/12", 1, 124, 0, 0, 0, 0, 0},
        {"2024-05-12 08:05", 3, 124, 4, 12, 0, 0, 0},
        {"2024-05-12T08:xx", 4, 124, 4, 12, 8, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0},
        {"garbage", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::tm before = localNow();
        const std::tm tm = parseDateTime(c.text);
        const std::tm after = localNow();
        const int got[] = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        const int want[] = {c.year, c.mon, c.mday, c.hour, c.min, c.sec};
        const int b[] = {before.tm_year, before.tm_mon, before.tm_mday,
                         before.tm_hour, before.tm_min, before.tm_sec};
        const int a[] = {after.tm_year, after.tm_mon, after.tm_mday,
                         after.tm_hour, after.tm_min, after.tm_sec};
        // The index follows the order of fieldsRead, so the first fieldsRead entries are checked
        // against the text and the later ones against the clock readings.
        for (int i = 0; i < 6; ++i) {
            if (i < c.fieldsRead) {
                EXPECT_EQ(got[i], want[i]) << c.text << " field " << i;
            } else if (i < 5) {  // seconds may have ticked; the coarser fields tell enough
                EXPECT_TRUE(got[i] == b[i] || got[i] == a[i]) << c.text << " field " << i;
            }
        }
    }
}

TEST(ParseDateTime, NulEndsTheText) {
    std::string withNul = "2023-01";
    // The NUL is appended as a single character, because a string built from one literal would end
    // at it and the test would lose the part behind it.
    withNul += '\0';
    withNul += "-05T01:02:03";
    const std::tm now = localNow();
    const std::tm tm = parseDateTime(withNul);
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday == now.tm_mday || tm.tm_mday == localNow().tm_mday, true);
}

// An empty string does not count as all digits, although it passes matchesCharRanges, so the two
// are not interchangeable for required fields.
TEST(DigitTests, BytesAndStrings) {
    EXPECT_TRUE(isDigitChar('0'));
    EXPECT_TRUE(isDigitChar('9'));
    EXPECT_FALSE(isDigitChar('a'));
    EXPECT_FALSE(isDigitChar('\xB2'));  // superscript two is no digit
    EXPECT_FALSE(isAllDigits(""));
    EXPECT_TRUE(isAllDigits("0123"));
    EXPECT_FALSE(isAllDigits("12a"));
    EXPECT_EQ(digitsOnly("SK 12/3-4"), "1234");
    EXPECT_EQ(digitsOnly(""), "");
}

// Just the ranges of a pattern count: "_" fails against "0-9_" because a loose character adds
// nothing. A pattern that forms no range at all, such as "abc" or "-a", lets "x" through. In
// "a-b-c" the b ends one range and starts the next, so c passes.
TEST(MatchesCharRanges, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        bool result;
    } cases[] = {
        {"Ab9", "0-9a-zA-Z", true},  {"A_b", "0-9a-zA-Z", false}, {"", "0-9", true},
        {"x", "abc", true},          {"_", "0-9_", false},        {"\xE1", "0-9a-zA-Z", false},
        {"\xE1", "\x80-\xFF", true}, {"b", "a-b-c", true},        {"c", "a-b-c", true},
        {"x", "-a", true},  // a leading minus has no left end and forms no range
        {"a", "a-", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesCharRanges(c.text, c.pattern), c.result) << c.text << " / " << c.pattern;
    }
}

// The filter takes the character by reference: either decimal mark is accepted and replaced by the
// wanted separator, while a rejected character stays as typed.
TEST(KeyFilters, NumericKeysAndControlKeys) {
    struct Case {
        char16_t typed;
        char16_t separator;
        bool passes;
        char16_t after;
    } cases[] = {
        {u'5', u',', true, u'5'},
        {u',', u'.', true, u'.'},
        {u'.', u',', true, u','},
        {u'.', u'.', true, u'.'},
        {u'a', u',', false, u'a'},
        {u'-', u',', false, u'-'},
        {u'\u0660', u',', false, u'\u0660'},  // Arabic-Indic zero is no digit
    };
    for (const auto& c : cases) {
        char16_t ch = c.typed;
        EXPECT_EQ(numericKeyFilter(ch, c.separator), c.passes) << static_cast<int>(c.typed);
        EXPECT_EQ(ch, c.after);
    }
    // Running past 255 shows up any narrowing to a byte, where 264 would turn into 8 and pass.
    for (std::uint16_t key = 0; key < 300; ++key) {
        const bool expected =
            key == 8 || key == 9 || key == 13 || key == 37 || key == 39 || key == 45 || key == 46;
        EXPECT_EQ(isControlKey(key), expected) << key;
    }
}

// Plain ASCII, line ends included, passes unchanged. A byte without a counterpart becomes one
// question mark, so the length is kept.
TEST(Cp852ToAnsi, SlovakLettersAndUnmapped) {
    EXPECT_EQ(cp852ToAnsi(""), "");
    EXPECT_EQ(cp852ToAnsi("Suma 12.50\r\n"), "Suma 12.50\r\n");
    // č š ž ô ľ ň á Á
    EXPECT_EQ(cp852ToAnsi("\x9F\xE7\xA7\x93\x96\xE5\xA0\xB5"), "\xE8\x9A\x9E\xF4\xBE\xF2\xE1\xC1");
    // box drawing has no Windows-1250 form
    EXPECT_EQ(cp852ToAnsi("\xC4\xB3"), "??");
}

// Each comma closes an entry, and an empty entry before a comma gives a zero byte, but nothing is
// added for an empty rest at the end: "," and "1B," give one byte each. "12ab34gh" is read as
// 0x12AB34, of which the low 8 bits, 0x34, remain.
TEST(HexListToBytes, Table) {
    struct Case {
        const char* text;
        // A std::string rather than a C string, because several results contain zero bytes; those
        // rows pass an explicit length or count.
        std::string bytes;
    } cases[] = {
        {"0x02,0x01,0x28,0x02", std::string("\x02\x01\x28\x02", 4)},
        {"1B, 70", "\x1B\x70"},
        {"0x1FF", "\xFF"},
        {",", std::string(1, '\0')},
        {"1B,", "\x1B"},
        {"zz", std::string(1, '\0')},
        {"", ""},
        {"a,,b", std::string("\x0A\x00\x0B", 3)},
        {"\t0X1b", "\x1B"},
        {"0x", std::string(1, '\0')},
        {"12ab34gh", "\x34"},     // digits up to the first other byte
        {"123456789AB", "\xAB"},  // the low 8 bits of however long a number
        {"1234567890ABCDEF12", "\x12"},
        {"FFFFFF41", "\x41"},
        {"-1", std::string(1, '\0')},  // a sign is no hexadecimal digit
        {"+1", std::string(1, '\0')},
        {" -5", std::string(1, '\0')},
        {"-0x100", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexListToBytes(c.text), c.bytes) << c.text;
    }
}

}  // namespace
