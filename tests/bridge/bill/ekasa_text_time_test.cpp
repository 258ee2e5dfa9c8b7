/*
 * Pins the conversion of UTF-8 text to Windows-1250 and the time stamps with their UTC offset. The
 * time tests work by changing TZ for the whole process, so their fixture saves it before each test
 * and puts it back afterwards, and a test has to call setZone before it asks for a stamp.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "bridge/bill/EKasaText.h"
#include "bridge/bill/EKasaTime.h"
#include "tests/support/Calendar.h"

using zelvo::bill::toWindows1250;
using zelvo::bill::utf8ToLocale;

using zelvo::bill::localTime;

using zelvo::bill::creationStamp;
using zelvo::bill::formatEKasaDate;
using zelvo::bill::InvalidDateException;

TEST(EKasaText, SlovakTextAndEuroBecomeWindows1250) {
    EXPECT_EQ(toWindows1250("Žltý kôň"), "\x8E\x6C\x74\xFD\x20\x6B\xF4\xF2");
    EXPECT_EQ(toWindows1250("€"), "\x80");
    // A character the code page lacks becomes a question mark, whereas malformed UTF-8 throws.
    EXPECT_EQ(toWindows1250("a✓b"), "a?b");
    EXPECT_EQ(toWindows1250("😀"), "?");  // one character, one byte
    EXPECT_EQ(toWindows1250(""), "");
}

TEST(EKasaText, InvalidUtf8IsARangeError) {
    try {
        // 0xC3 opens a two-byte character that never ends.
        toWindows1250("ab\xC3");
        FAIL();
    } catch (const std::range_error& e) {
        EXPECT_EQ(std::string(e.what()), "bad conversion");
    }
    EXPECT_THROW(utf8ToLocale("\xFF", zelvo::bill::windows1250Locale()), std::range_error);
}

TEST(EKasaText, OtherLocalesNarrowTheirOwnWay) {
    // The classic locale has no letters above ASCII.
    EXPECT_EQ(utf8ToLocale("Čaj", std::locale::classic()), "?aj");
}

class EKasaTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into a string because setenv may invalidate this pointer; the flag
        // tells an unset TZ from an empty one.
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", oldTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Without tzset the C library may go on using the zone it read before.
        tzset();
    }
    static void setZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // POSIX rule strings need no zone database. Their sign counts west of Greenwich, so CET-1 is
    // one hour ahead of UTC.
    static constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
    static constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

  private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(EKasaTimeTest, CreationStampCarriesTheOffsetOfItsMoment) {
    setZone(kCentralEurope);
    EXPECT_EQ(creationStamp(test_support::utcTime(2021, 3, 5, 13, 7, 9)), "2021-03-05T14:07:09+01:00");
    EXPECT_EQ(creationStamp(test_support::utcTime(2021, 7, 5, 7, 30, 0)), "2021-07-05T09:30:00+02:00");
    setZone(kNewYork);
    EXPECT_EQ(creationStamp(test_support::utcTime(2021, 3, 5, 13, 7, 9)), "2021-03-05T08:07:09-05:00");
    setZone("IST-5:30");
    EXPECT_EQ(creationStamp(test_support::utcTime(2021, 3, 5, 13, 7, 9)), "2021-03-05T18:37:09+05:30");
    // The minutes follow the sign of the hours: 13:07 less 3:30 is 09:37, written with -03:30.
    setZone("NST3:30");
    EXPECT_EQ(creationStamp(test_support::utcTime(2021, 3, 5, 13, 7, 9)), "2021-03-05T09:37:09-03:30");
}

TEST_F(EKasaTimeTest, NoStampBeforeEKasaBegan) {
    setZone(kCentralEurope);
    // The limit is local midnight on 1 July 2019: 21:59:59 UTC is still 23:59:59 on 30 June, and
    // one second later passes.
    for (std::time_t early :
         {test_support::utcTime(2019, 6, 30, 21, 59, 59), test_support::utcTime(2018, 8, 15, 10, 0, 0)}) {
        try {
            creationStamp(early);
            ADD_FAILURE() << early;
        } catch (const InvalidDateException& e) {
            EXPECT_EQ(e.code(), -506);
            EXPECT_EQ(std::string(e.what()).rfind("EKasa has not been implemented before 201", 0), 0u);
        }
    }
    EXPECT_EQ(creationStamp(test_support::utcTime(2019, 6, 30, 22, 0, 0)), "2019-07-01T00:00:00+02:00");
    // January comes before July within its year, so year and month have to be compared together.
    EXPECT_EQ(creationStamp(test_support::utcTime(2020, 1, 1, 0, 0, 0)), "2020-01-01T01:00:00+01:00");
    EXPECT_NO_THROW(creationStamp());
}

TEST_F(EKasaTimeTest, FormattedDateUsesTheOffsetOfThatDate) {
    setZone(kCentralEurope);
    EXPECT_EQ(formatEKasaDate(test_support::calendar(2021, 7, 5, 9, 30, 0)), "2021-07-05T09:30:00+02:00");
    EXPECT_EQ(formatEKasaDate(test_support::calendar(2021, 1, 15, 9, 30, 0)), "2021-01-15T09:30:00+01:00");
    setZone(kNewYork);
    EXPECT_EQ(formatEKasaDate(test_support::calendar(2021, 7, 5, 9, 30, 0)), "2021-07-05T09:30:00-04:00");
}

TEST_F(EKasaTimeTest, LocalTimeFromTwoThreads) {
    setZone(kCentralEurope);
    std::tm winter{}, summer{};
    // std::localtime may hand out one shared buffer, which would mix the two dates. Each thread
    // writes its own variable, read only after the joins.
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i) winter = localTime(test_support::utcTime(2021, 1, 1, 12, 0, 0));
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i) summer = localTime(test_support::utcTime(2021, 7, 1, 12, 0, 0));
    });
    a.join();
    b.join();
    EXPECT_EQ(winter.tm_hour, 13);
    EXPECT_EQ(winter.tm_mon, 0);
    EXPECT_EQ(summer.tm_hour, 14);
    EXPECT_EQ(summer.tm_mon, 6);
}
