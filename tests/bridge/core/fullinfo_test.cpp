/*
 * Checks the snapshot type FullInfo and its text form: what a fresh object holds, the exact bytes
 * toInfoText writes, when hasData answers true, and what copies and moves carry over. A fresh
 * snapshot stamps itself with the current date and time, so the text tests start from
 * fixedSnapshot, which pins both. The test of the defaults reads the clock through nowText before
 * and after the construction instead.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>

#include "bridge/core/BusinessEntities.h"

using zelvo::core::FullInfo;
using zelvo::core::toInfoText;

namespace {

// strftime returns the number of bytes written without the terminator, which gives the string its
// length. The patterns used here need 10 and 5 bytes; a result too long for the buffer would
// return 0 and so give an empty string.
std::string nowText(const char* pattern) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[32];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, pattern, &tm));
}

// Date and time set to a known minute, everything else as constructed.
FullInfo fixedSnapshot() {
    FullInfo info;
    info.date = "12.12.2026";
    info.time = "09:45";
    return info;
}

TEST(FullInfo, DefaultsAfterConstruction) {
    // The minute or the day may turn while the object is built, so the stamp has to match either
    // the reading before or the one after, date and time together.
    const std::string dateBefore = nowText("%d.%m.%Y"), timeBefore = nowText("%R");
    const FullInfo info;
    const std::string dateAfter = nowText("%d.%m.%Y"), timeAfter = nowText("%R");
    EXPECT_EQ(info.code, 1);
    EXPECT_EQ(info.uniqueNumber, "00000000000");
    EXPECT_EQ(info.number, "00000");
    EXPECT_EQ(info.uid, "NONE");
    EXPECT_EQ(info.okp, "NONE");
    for (double amount : {info.turnoverBasic, info.turnoverReduced, info.turnoverZero, info.returnables,
                          info.invoicePayments, info.vatBasic, info.vatReduced}) {
        EXPECT_EQ(amount, 0.0);
    }
    EXPECT_EQ(info.amountText1, "0.00");
    EXPECT_EQ(info.amountText2, "0.00");
    EXPECT_EQ(info.transactionId, "0");
    EXPECT_EQ(info.connected, 0);
    // date and time come from one clock read
    EXPECT_TRUE((info.date == dateBefore && info.time == timeBefore) ||
                (info.date == dateAfter && info.time == timeAfter))
        << info.date << " " << info.time;
    EXPECT_EQ(info.time.size(), 5u);
    // The code is 1 here, so the answer comes from the default texts, which are not empty.
    EXPECT_TRUE(info.hasData());
}

TEST(FullInfo, InfoTextOfTheDefaultSnapshotIsByteExact) {
    // Sixteen fields each end in CR LF: code, uid, okp, unique number, number, seven amounts, two
    // amount texts, date, time. A single byte 0x03 closes the text with no line end after it.
    const std::string expected =
        "1\r\nNONE\r\nNONE\r\n00000000000\r\n00000\r\n"
        "0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n"
        "0.00\r\n0.00\r\n12.12.2026\r\n09:45\r\n\x03";
    const std::string text = toInfoText(fixedSnapshot());
    EXPECT_EQ(text, expected);
    // 76 bytes of field text, 32 bytes for sixteen line ends and the closing byte make 109.
    EXPECT_EQ(text.size(), 109u);
}

TEST(FullInfo, InfoTextOfAFilledSnapshot) {
    FullInfo info = fixedSnapshot();
    info.code = -1005;
    // An empty uid or okp is written as NONE, while an empty unique number or number leaves a
    // blank line.
    info.uid = "";
    info.okp = "";
    info.uniqueNumber = "";
    info.number = "";
    info.turnoverBasic = 1234.5;
    info.turnoverReduced = -3.5;
    // Amounts are rounded to two decimals and keep their sign, so -0.004 becomes -0.00, and 99.999
    // below becomes 100.00.
    info.turnoverZero = -0.004;
    info.returnables = 10000000;
    info.invoicePayments = 12345.67;
    info.vatBasic = 0.1 + 0.2;
    info.vatReduced = 99.999;
    info.amountText1 = "";
    // Neither the transaction id nor the connection shows up in the expected text.
    info.transactionId = "TX-1";
    info.connected = 1;
    const std::string expected =
        "-1005\r\nNONE\r\nNONE\r\n\r\n\r\n"
        "1234.50\r\n-3.50\r\n-0.00\r\n10000000.00\r\n12345.67\r\n0.30\r\n100.00\r\n"
        "\r\n0.00\r\n12.12.2026\r\n09:45\r\n\x03";
    EXPECT_EQ(toInfoText(info), expected);

    info.code = 0;
    info.uid = "abc-UID";
    info.okp = "OKP 1";  // written as it is, blank included
    // The first three lines take 3 + 9 + 7 = 19 bytes.
    EXPECT_EQ(toInfoText(info).substr(0, 19), "0\r\nabc-UID\r\nOKP 1\r\n");
}

// A code other than 1 is enough by itself; with code 1 a non-empty text is needed, tried here with
// time, uid and okp one at a time.
TEST(FullInfo, HasData) {
    struct Case {
        std::int16_t code;
        const char* keptText;  // the one of the six texts left non-empty, or nullptr
        bool hasData;
    } cases[] = {
        {1, "time", true},  {1, "uid", true},       {1, "okp", true},
        {0, nullptr, true}, {-1005, nullptr, true}, {1, nullptr, false},
    };
    for (const auto& c : cases) {
        FullInfo info;
        info.code = c.code;
        info.uid.clear();
        info.uniqueNumber.clear();
        info.number.clear();
        info.date.clear();
        info.time.clear();
        info.okp.clear();
        // A std::string must not be built from a null pointer, hence the detour to an empty text.
        const std::string kept = c.keptText ? c.keptText : "";
        if (kept == "time") info.time = "09:45";
        if (kept == "uid") info.uid = "X";
        if (kept == "okp") info.okp = "X";
        // amounts, amount texts, transaction id and connection play no part
        info.turnoverBasic = 5;
        info.transactionId = "7";
        info.connected = 1;
        EXPECT_EQ(info.hasData(), c.hasData) << c.code << " " << kept;
    }
}

TEST(FullInfo, CopiesAndMovesEveryField) {
    FullInfo source = fixedSnapshot();
    source.transactionId = "T-42";
    source.connected = 1;
    source.vatReduced = 1.5;
    const FullInfo copy = source;
    EXPECT_EQ(copy.transactionId, "T-42");
    EXPECT_EQ(copy.connected, 1);
    EXPECT_EQ(toInfoText(copy), toInfoText(source));

    // The strings of a moved-from object have unspecified content, so only a number is read from
    // the source afterwards.
    FullInfo moved = std::move(source);
    EXPECT_EQ(moved.transactionId, "T-42");
    EXPECT_EQ(moved.vatReduced, 1.5);
    EXPECT_EQ(source.vatReduced, 1.5);  // numbers stay in the moved-from snapshot
}

}  // namespace
