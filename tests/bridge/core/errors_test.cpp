/*
 * Tests the exception types and the isNullValue helper. FmException carries a code and a text from
 * its caller and sorts codes into blocking, fatal and neither. The errors from QorvException.h
 * compose their texts from the request and a number; InvalidStateError and PPEKSpecificError can
 * be handled as InvalidResponseError, BatError is caught as Error instead, and TcpError is no
 * FmException.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/core/FmException.h"
#include "bridge/core/QorvException.h"

using zelvo::core::isNullValue;

using zelvo::core::FmException;

namespace {

TEST(FmExceptionTest, KeepsCodeAndTextUnchanged) {
    const FmException fromString(-1101, std::string("text\r\nmore"));
    EXPECT_EQ(fromString.code(), -1101);
    EXPECT_STREQ(fromString.what(), "text\r\nmore");

    const FmException empty(-999, "");
    EXPECT_EQ(empty.code(), -999);
    EXPECT_STREQ(empty.what(), "");

    // A null pointer must give an empty text; building a std::string straight from it would be
    // undefined or refused.
    const FmException fromNull(-999, static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromNull.what(), "");

    const FmException copy = fromString;  // copies travel into deferred calls
    EXPECT_EQ(copy.code(), -1101);
    EXPECT_STREQ(copy.what(), "text\r\nmore");
}

TEST(FmExceptionTest, ClassifiesBlockingAndFatalCodes) {
    struct Case {
        std::int16_t code;
        bool blocking;
        bool fatal;
    };
    // The classes are lists of single codes, not ranges: -1008 and -1010 block, but -1009 between
    // them does not.
    const Case cases[] = {
        {-1007, true, false},  {-1006, true, false}, {-510, true, false},    {-1008, true, false},
        {-1010, true, false},  {-1011, true, false}, {-1015, true, false},   {-1013, true, false},
        {-1104, true, false},  {-1124, true, false}, {-1227, true, false},   {-557, true, false},
        {-1101, false, true},  {-1102, false, true}, {-1103, false, true},   {-999, false, false},
        {46, false, false},    {1, false, false},    {-10201, false, false}, {-1105, false, false},
        {-1009, false, false}, {0, false, false},
    };
    for (const auto& c : cases) {
        const FmException e(c.code, "x");
        EXPECT_EQ(e.isBlocking(), c.blocking) << c.code;
        EXPECT_EQ(e.isFatal(), c.fatal) << c.code;
    }
}

// The request holds quotes and must appear in the composed messages exactly as given.
const std::string kRequest = "paragonBegin(1, \"A\")";

TEST(QorvErrorTest, InvalidResponseAndEKasaTexts) {
    const zelvo::core::InvalidResponseError response(kRequest, -10005);
    EXPECT_EQ(response.code(), -10005);
    EXPECT_EQ(std::string(response.what()),
              "KovlinkDLL invalid response code: -10005 on request: " + kRequest);

    const zelvo::core::EKasaSpecificError ekasa(kRequest, 150);
    EXPECT_EQ(ekasa.code(), 150);
    EXPECT_EQ(std::string(ekasa.what()), "KovlinkDLL invalid response code: 150 on request: " + kRequest);
}

TEST(QorvErrorTest, InvalidStateText) {
    const zelvo::core::InvalidStateError error(kRequest, 3);
    // The 3 comes back from state() and as S3 in the text, while code() gives 52. The text ends
    // with its heading, as no states are listed after it.
    EXPECT_EQ(error.code(), 52);
    EXPECT_EQ(error.state(), 3);
    EXPECT_EQ(error.function(), kRequest);
    EXPECT_EQ(std::string(error.what()), "PPEK Invalid state: S3\r\nFunction call: " + kRequest +
                                             "\r\nWhich supports only following states:\r\n");
    const zelvo::core::InvalidResponseError& asBase = error;
    EXPECT_EQ(asBase.code(), 52);  // virtual through the base
}

TEST(QorvErrorTest, PpekSpecificTextUsesWindows1250Table) {
    const zelvo::core::PPEKSpecificError error(kRequest, 46);
    // The number passed in is not the code: code() gives 253, ppekCode() keeps 46, and the text
    // names both.
    EXPECT_EQ(error.code(), 253);
    EXPECT_EQ(error.ppekCode(), 46);
    EXPECT_EQ(std::string(error.what()), "KovlinkDLL invalid response code: 253 on request: " + kRequest +
                                             "\r\nTranslates to code: 46 - PPEKK nem\xE1 ni\xE8 na "
                                             "opravenie, hoci \x9Eiadate o opravn\xFD doklad");
}

// Cuts the table text out of the composed message. The search for the marker starts at "Translates
// to code: ", so a dash in the request cannot mislead it, and the blank after the dash in the
// marker keeps the sign in "-1 - " from matching.
std::string ppekText(int number) {
    const std::string what = zelvo::core::PPEKSpecificError(kRequest, number).what();
    const std::string marker = " - ";
    return what.substr(what.find(marker, what.find("Translates to code: ")) + marker.size());
}

TEST(QorvErrorTest, PpekTableEdges) {
    EXPECT_EQ(ppekText(1), "u\x9E je vytvoren\xE1 in\x9Atancia s inou datab\xE1zou");
    // Split after \xFA because the b of "boru" is a hex digit and would join the escape.
    EXPECT_EQ(ppekText(53),
              "chyba ukladania config s\xFA"
              "boru, bol vykonan\xFD rollback");
    // 34 and 36 share one text while 35 between them differs, so a text does not identify its
    // number.
    EXPECT_EQ(ppekText(34), ppekText(36));
    EXPECT_NE(ppekText(34), ppekText(35));
    // 53 above still has its own text; 54 and numbers below 1 must get the fallback instead of
    // reading outside the table.
    for (int outside : {0, -1, 54, 1000}) {
        EXPECT_EQ(ppekText(outside), "There is no message defined for given code") << outside;
    }
}

TEST(QorvErrorTest, TcpText) {
    const zelvo::core::TcpError error(kRequest);
    EXPECT_EQ(error.code(), -10201);
    EXPECT_EQ(std::string(error.what()),
              "RX7100 is unable to communicate with QORV PPEK\r\nError Details(TCP): "
              "KovlinkDLL invalid response code: -10201 on request: " +
                  kRequest);
}

TEST(QorvErrorTest, ComposedTextsAreStableAndSurviveCopies) {
    auto original = std::make_unique<zelvo::core::PPEKSpecificError>(kRequest, 7);
    const char* first = original->what();
    EXPECT_EQ(first, original->what());  // same buffer on repeated calls
    const zelvo::core::PPEKSpecificError copy = *original;
    // The text is copied before the reset, because first points to a buffer that need not outlive
    // the original; the copied exception must then still deliver the same text.
    const std::string expected = first;
    original.reset();
    EXPECT_EQ(std::string(copy.what()), expected);
}

TEST(QorvErrorTest, FamilyIsCaughtByItsBases) {
    try {
        throw zelvo::core::PPEKSpecificError(kRequest, 1);
    } catch (const zelvo::core::InvalidResponseError& e) {
        // Caught through a base reference, the error still gives its own code and the full
        // translated text.
        EXPECT_EQ(e.code(), 253);
        EXPECT_NE(std::string(e.what()).find("Translates to code: 1 - "), std::string::npos);
    }
    // The InvalidResponseError handler stands first, so a BatError derived from that type would
    // land in FAIL and not in the Error handler.
    try {
        throw zelvo::core::BatError("Can't open QORV PPEKK bat");
    } catch (const zelvo::core::InvalidResponseError&) {
        FAIL() << "BatError carries no code";
    } catch (const zelvo::core::Error& e) {
        EXPECT_STREQ(e.what(), "Can't open QORV PPEKK bat");
    }
    // The second handler takes the TcpError as a std::runtime_error, so it does not escape the
    // test and the flag stays false.
    bool caughtAsFm = false;
    try {
        throw zelvo::core::TcpError(kRequest);
    } catch (const FmException&) {
        caughtAsFm = true;
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(caughtAsFm);
}

// Case, blanks and length all count: "0" is a null value, but "00" and " 0" are not.
TEST(IsNullValueTest, OnlyTheFourExactTexts) {
    for (const char* yes : {"", "null", "0", "X"}) EXPECT_TRUE(isNullValue(yes)) << yes;
    for (const char* no : {"NULL", "00", "x", "X1", " 0", "0 ", "Null", "123"})
        EXPECT_FALSE(isNullValue(no)) << no;
}

}  // namespace
