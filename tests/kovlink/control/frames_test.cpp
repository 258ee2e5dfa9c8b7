// Frame-level behaviour shared by the command exports: exact bytes, code-page conversion per field,
// device refusals, missing arguments and a missing link.
#include <functional>
#include <string>
#include <vector>

#include "kovlink/LinkDriver.h"
#include "tests/kovlink/control/control_fixture.h"

namespace control_test {
namespace {

// The check byte is computed over the frame as it stands and then appended. It comes from the
// library's own function, so the tests fix the bytes before it and its place at the end, not its
// arithmetic.
std::string withCheck(std::string frame) {
    frame += static_cast<char>(kovlink::checkByte(frame));
    return frame;
}

using FramesTest = LinkTest;

TEST_F(FramesTest, ExactBytesOfSmallFrames) {
    struct Case {
        const char* what;
        std::function<int()> call;
        std::string frame;  // without the check byte
    };
    // A frame is 0x1C, the device byte, the command code, the fields each closed by a zero byte,
    // and 0x04. Frames with zero bytes need the explicit length, as a plain literal would end at
    // the first one: clearDisplay is 3 bytes, "0" and its zero, the empty text's zero and 0x04, so
    // 7. Literals are split where the next character would be read as part of the escape, as in \0
    // before 4.
    const std::vector<Case> cases = {
        // An empty text is still a field: its terminator alone.
        {"clearDisplay", [] { return clearDisplay(1, 0, ""); },
         std::string("\x1c\x01\xc6"
                     "0\0\0\x04",
                     7)},
        {"closeELJcard", [] { return closeELJcard(2); }, "\x1c\x02\xf7\x04"},
        {"printUnsentSFSpackets", [] { return printUnsentSFSpackets(1); }, "\x1c\x01\xa8\x04"},
        // An empty one-character text sends a zero byte: an empty field and a second terminator.
        {"printReport_str", [] { return printReport_str(1, "", 4); },
         std::string("\x1c\x01\x50\0\0"
                     "4\0\x04",
                     8)},
        // Only the low 8 bits of the device number form the device byte.
        {"printReport", [] { return printReport(0x105, 'X', 1); },
         std::string("\x1c\x05\x50X\0"
                     "1\0\x04",
                     8)},
        // The caller's bytes are the whole message.
        {"sendUnspecifiedData",
         [] {
             // The split keeps A and B out of the \x7e escape, both being hex digits. The caller
             // leaves the check byte out, and the frame received has it appended.
             return sendUnspecifiedData(
                 "\x1c\x01\x7e"
                 "AB\x04");
         },
         "\x1c\x01\x7e"
         "AB\x04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulator keeps what it received, so it is emptied before each case for the count of
        // one to mean this call.
        sim.clear();
        ASSERT_EQ(c.call(), 0);
        const auto received = sim.commands();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].frame, withCheck(c.frame));
    }
    // The log's last line belongs to the last case, so sendUnspecifiedData must stay at the end of
    // the table. The message is logged as the caller gave it, without the check byte.
    EXPECT_EQ(commandLogLines().back(),
              "sendUnspecifiedData data \x1c\x01\x7e"
              "AB\x04");
}

// "Čaj" in Windows-1250 and in CP852.
const std::string kCajAnsi =
    "\xc8"
    "aj";
// Only the first byte differs, 0xC8 against 0xAC, so a converted field is told from an unconverted
// one by that byte. The literal is split because the a would otherwise join the hex escape.
const std::string kCajDevice =
    "\xac"
    "aj";

TEST_F(FramesTest, ConversionAppliesOnlyToConvertedFields) {
    struct Case {
        const char* what;
        std::function<int(const char*)> call;
        // Counted from zero in the frame as sent, not in the argument list: the street is field 2
        // of setLocationAddress because a field with the number 1 goes out ahead of the texts.
        std::size_t field;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"setClientID number", [](const char* t) { return setClientID(1, t, 1); }, 0, true},
        {"setSellerID number", [](const char* t) { return setSellerID(1, t, 'A'); }, 0, false},
        {"redeemVoucher title", [](const char* t) { return redeemVoucher(1, t, 1, 'A', 1, t); }, 0, true},
        {"redeemVoucher voucherNumber", [](const char* t) { return redeemVoucher(1, t, 1, 'A', 1, t); }, 4,
         false},
        {"printAnnouncement text", [](const char* t) { return printAnnouncement(1, 1, t); }, 1, true},
        {"setEscapeSequence sequence", [](const char* t) { return setEscapeSequence(1, t); }, 0, true},
        {"setPassword newPassword", [](const char* t) { return setPassword(1, "x", t); }, 1, true},
        {"setPParameter password", [](const char* t) { return setPParameter(1, t, 1, 1); }, 0, true},
        {"swReset password", [](const char* t) { return swReset(1, t); }, 0, false},
        {"setV48 password", [](const char* t) { return setV48(1, t, '1'); }, 0, false},
        {"printJournalStructU paragonSn", [](const char* t) { return printJournalStructU(1, t); }, 0, true},
        {"setLocationAddress street", [](const char* t) { return setLocationAddress(1, t, t, t, t, t); }, 2,
         false},
        {"setLocationOther description", [](const char* t) { return setLocationOther(1, t); }, 1, false},
        {"setSMTP localDir", [](const char* t) { return setSMTP(1, "S", t, 25, t); }, 3, false},
        {"printIssuedParagon dateTime", [](const char* t) { return printIssuedParagon(1, 1, t); }, 1, false},
        {"printBC code", [](const char* t) { return printBC(1, 1, t); }, 1, true},
        {"freeID text", [](const char* t) { return freeID(1, true, t); }, 1, false},
    };
    // The simulator is reached over TCP, where conversion is off, so it is switched on in the
    // session that SetUp opened.
    convertText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clear();
        ASSERT_EQ(c.call(kCajAnsi.c_str()), 0);
        const auto received = sim.commands();
        ASSERT_EQ(received.size(), 1u);
        // A frame with too few fields must fail here, before the index below reads past the end.
        ASSERT_GT(received[0].fields.size(), c.field);
        EXPECT_EQ(received[0].fields[c.field], c.converted ? kCajDevice : kCajAnsi);
    }
}

TEST_F(FramesTest, TcpLinkSendsTextUnconverted) {
    // The same call as the first case above, but without convertText: 0xC8 arrives as 0xC8.
    ASSERT_EQ(setClientID(1, kCajAnsi.c_str(), 1), 0);
    EXPECT_EQ(onlyCommand().fields[0], kCajAnsi);
}

TEST_F(FramesTest, DeviceRefusalIsTheResult) {
    struct Case {
        const char* what;
        unsigned char code;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"setPaymentType2", 0xB8, [] { return setPaymentType2(1, "Karta", 1, 0.01, true); }},
        {"initFM", 0xF4, [] { return initFM(1, "x"); }},
        {"printReport", 0x50, [] { return printReport(1, 'Z', 0); }},
        {"printJournalStructZ1", 0x5B, [] { return printJournalStructZ1(1, "A", 1, 2); }},
        {"setLocationGPS", 0xCC, [] { return setLocationGPS(1, 1, 2); }},
        {"opravaDokladu", 0x95, [] { return opravaDokladu(1, "E1"); }},
        {"setBCparm", 0xD5, [] { return setBCparm(1, 1, 1, 1, 1); }},
        {"testLumorFM", 0x7A, [] { return testLumorFM(1, "x", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusals are set by command code, the third byte of the frame: 0x50 for printReport, as
        // in the exact frames above. Each case has a code of its own, so earlier refusals do not
        // interfere. The simulator's 0xA5 must come back unchanged as the export's result.
        sim.refuse(c.code, 0xA5);
        EXPECT_EQ(c.call(), 0xA5);
    }
}

TEST_F(FramesTest, MissingTextsAreSentAsEmptyFields) {
    struct Case {
        const char* what;
        std::function<int()> call;
        std::vector<std::string> fields;
    };
    // A null text still takes its place, so the fields after it do not shift. Some calls show one
    // field more than they have texts: setSMTP yields five here but has its last text at index 3
    // when the first is "S", because an empty one-character text goes out as a zero byte plus its
    // terminator, which reads as two empty fields.
    const std::vector<Case> cases = {
        {"setPassword", [] { return setPassword(1, nullptr, nullptr); }, {"", ""}},
        {"printDisplay", [] { return printDisplay(1, 2, nullptr, nullptr); }, {"2", "", ""}},
        {"printJournalStructD_str",
         [] { return printJournalStructD_str(1, nullptr, nullptr, nullptr); },
         {"", "", "", ""}},
        {"setLocationAddress",
         [] { return setLocationAddress(1, nullptr, nullptr, nullptr, nullptr, nullptr); },
         {"1", "", "", "", "", ""}},
        {"setSMTP", [] { return setSMTP(1, nullptr, nullptr, 25, nullptr); }, {"", "", "", "25", ""}},
        {"freeID", [] { return freeID(1, false, nullptr); }, {"0", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clear();
        ASSERT_EQ(c.call(), 0);
        const auto received = sim.commands();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].fields, c.fields);
    }
}

using NoLinkTest = TempDirTest;

// The fixture is the bare temporary folder, so openFM has not been called. The calls differ in
// shape, from numbers and a text to a raw message and a bare device number, and each has to report
// the failure through its return value.
TEST_F(NoLinkTest, CommandsWithoutALinkReturnACode) {
    const std::vector<std::function<int()>> calls = {
        [] { return setPaymentType(1, 1, 0.01, true); },
        [] { return printJournalStructZ(1, 1, 2); },
        [] { return sendUnspecifiedData("\x1c\x01\x50\x04"); },
        [] { return setLocationOther(1, "x"); },
        [] { return closeELJcard(1); },
    };
    for (const auto& call : calls) EXPECT_EQ(call(), kovlink::kIoFailure);
}

}  // namespace
}  // namespace control_test
