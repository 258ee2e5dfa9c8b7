// The exports end to end against the simulated PPEKK: frames, replies, result codes, call log and raw log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/TcpDriver.h"
#include "tests/support/kovlink_fixture.h"

namespace {

using kovlink_test::KovlinkSimFixture;
using kovlink_test::KovlinkStateFixture;
using kovlink_test::readFile;

using Strings = std::vector<std::string>;

// Drives the exports through a real connection to a simulated device and compares exact bytes:
// frames sent, return codes, delivered answers and both log files. Tests on the simulator fixture
// start with an open link, which is why their call log begins with an openFM line; those on the
// state fixture start with no session. Tables cover the command exports, the device's reactions
// and the trimming of variable answers, while single tests cover opening, logging, buffer limits
// and raw access.
TEST_F(KovlinkStateFixture, VersionIs103) { EXPECT_EQ(getVersion(), 103); }

// Opening empties the log: after the second openFM only its own line is left, with neither the
// first open nor the close before it.
TEST_F(KovlinkSimFixture, OpenStartsAFreshCallLog) {
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n");
    closeFM();
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n");
}

// Each command export: the frame the device gets and the call-log line it writes.
struct CommandCase {
    const char* name;
    int (*call)();
    unsigned char device;
    unsigned char code;
    Strings fields;
    const char* logLine;
};

// Lets GoogleTest name the row in a failure message instead of dumping the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandExports : public KovlinkSimFixture, public ::testing::WithParamInterface<CommandCase> {};

// One call must give exactly one frame and exactly one log line after the fixture's openFM line,
// so a hidden retry or an extra log entry fails the test.
TEST_P(CommandExports, SendFrameAndLogTheCall) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(c.call(), 0);
    const auto got = sim->commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].device, c.device);
    EXPECT_EQ(got[0].code, c.code);
    EXPECT_EQ(got[0].fields, c.fields);
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n" + c.logLine + "\r\n");
}

// Numbers travel as decimal text, sign included, so -7 is sent as "-7". The device number goes out
// as a single byte: 257 is 0x101 and arrives as 1, while the log keeps the full 257.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandExports,
    ::testing::Values(
        CommandCase{
            "paragonBegin", [] { return paragonBegin(1, 2, 3, 4, 5, 6, -7); }, 1, 0x20,
            Strings{"2", "3", "4", "5", "6", "-7"},
            "paragonBegin Device 1, row 2, sale type 3, comm type 4, paragon type 5, recapitulation 6, "
            "graphics header -7"},
        CommandCase{"paragonEnd", [] { return paragonEnd(2, 0, 1); }, 2, 0x22, Strings{"0", "1"},
                    "paragonEnd Device 2, row 0, graphics header 1"},
        CommandCase{"repeatParagon", [] { return repeatParagon(257); }, 1, 0x2A, Strings{},
                    "repeatParagondevice 257"},
        CommandCase{"printJobCancel", [] { return printJobCancel(1); }, 1, 0xE0, Strings{},
                    "printJobCancel device 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the whole frame of a command without fields: device 0x01 and code 0x2A stand in second and
// third place, and the last byte equals the XOR of the four before it (1C^01=1D, ^2A=37, ^04=33).
TEST_F(KovlinkSimFixture, RepeatParagonFrameBytes) {
    ASSERT_EQ(repeatParagon(1), 0);
    EXPECT_EQ(sim->commands().at(0).frame, std::string("\x1C\x01\x2A\x04\x33"));
}

// How the library reports each kind of device reaction.
struct ReactionCase {
    const char* name;
    // Prepares the simulator before the call; an empty script leaves it to acknowledge normally.
    void (*script)(ppekk::Sim&);
    int code;
    int commands;  // frames the device saw (attempts)
    int probes;
};

void PrintTo(const ReactionCase& c, std::ostream* os) { *os << c.name; }

class DeviceReactions : public KovlinkSimFixture, public ::testing::WithParamInterface<ReactionCase> {};

TEST_P(DeviceReactions, BecomeResultCodes) {
    const ReactionCase& c = GetParam();
    c.script(*sim);
    if (c.probes > 0) kovlink::TcpDriver::silenceWaitMs = 30;  // the peer stays silent anyway
    // The counter keeps running across calls, so only its growth during this call is compared.
    const long waitedBefore = kovlink::TcpDriver::silenceWaitedMs;
    EXPECT_EQ(printJobCancel(1), c.code);
    EXPECT_EQ(static_cast<int>(sim->commands().size()), c.commands);
    EXPECT_EQ(sim->probesReceived(), c.probes);
    // A silent peer costs each attempt the shortened wait before its probe and at most one after it,
    // counted by the link rather than timed: a loaded machine stretches the wall clock, not these.
    if (c.probes > 0) {
        // For three attempts the limit is 2 * 3 * 30 = 180 ms.
        EXPECT_LE(kovlink::TcpDriver::silenceWaitedMs - waitedBefore, 2L * c.commands * 30);
    }
}

// Only silence is retried, up to three attempts; a refusal, garbage or a hang-up ends the call
// after one frame. A refusal with error byte 0 returns 0 and cannot be told from an
// acknowledgement by the code. In XoffBeforeAck the 0x13 is skipped and the 0x06 after it still
// counts as the acknowledgement.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceReactions,
    ::testing::Values(
        ReactionCase{"Ack", [](ppekk::Sim&) {}, 0, 1, 0},
        ReactionCase{"NakWithErrorByte", [](ppekk::Sim& s) { s.refuse(0xE0, 30); }, 30, 1, 0},
        ReactionCase{"NakWithZero", [](ppekk::Sim& s) { s.refuse(0xE0, 0); }, 0, 1, 0},
        ReactionCase{"Garbage", [](ppekk::Sim& s) { s.garbage(0xE0, "A"); }, kovlink::kProtocolError, 1, 0},
        ReactionCase{"XoffBeforeAck", [](ppekk::Sim& s) { s.garbage(0xE0, "\x13\x06"); }, 0, 1, 0},
        // Silent: each attempt waits, probes once, is answered XON and times out.
        ReactionCase{"SilentAnsweringProbes", [](ppekk::Sim& s) { s.silent(0xE0); }, kovlink::kTimeout, 3, 3},
        ReactionCase{"SilentIgnoringProbes",
                     [](ppekk::Sim& s) {
                         s.silent(0xE0);
                         // Whether the probe is answered makes no difference to the outcome: a
                         // device that replies to probes but not to the command times out after
                         // the same three attempts.
                         s.answerProbe(false);
                     },
                     kovlink::kTimeout, 3, 3},
        ReactionCase{"HangsUp", [](ppekk::Sim& s) { s.hangUp(0xE0); }, kovlink::kIoFailure, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call fails even though the script has been cleared, so the error comes from the lost
// connection: the link is not reopened behind the caller's back.
TEST_F(KovlinkSimFixture, AfterAHangUpCommandsFailWithoutWaiting) {
    sim->hangUp(0xE0);
    EXPECT_EQ(printJobCancel(1), kovlink::kIoFailure);
    sim->clear();
    EXPECT_EQ(printJobCancel(1), kovlink::kIoFailure);
}

// Callers may use these exports before any openFM. A failed read leaves the buffer as it was, a
// null handle reads as length 0 and an empty string rather than a null pointer, destroying it does
// nothing, and the raw calls report -1.
TEST_F(KovlinkStateFixture, WithoutSessionCommandsFailAndHandlesReadEmpty) {
    EXPECT_EQ(paragonEnd(1, 0, 0), kovlink::kIoFailure);
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(getVariable(1, "A", buf, sizeof buf), kovlink::kIoFailure);
    EXPECT_STREQ(buf, "xxxxxxx");
    EXPECT_EQ(getResultObjectLength(nullptr), 0);
    EXPECT_STREQ(getResultObjectString(nullptr), "");
    destroyResultObject(nullptr);
    EXPECT_EQ(rawRead(buf, 1, 10), -1);
    EXPECT_EQ(rawWrite("x", 1), -1);
}

TEST_F(KovlinkSimFixture, ReopeningClosesTheEarlierConnection) {
    // The sim serves one client at a time: a leaked first connection would leave the second unserved.
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    EXPECT_EQ(printJobCancel(1), 0);
    EXPECT_EQ(sim->commands().size(), 1u);
}

TEST_F(KovlinkStateFixture, FailedOpenLeavesAClosedLink) {
    // One name does not have the host:port shape, the other has it but cannot be connected; both
    // must end in the same closed state.
    for (const char* name : {"a:b:c", "127.0.0.1:1"}) {
        EXPECT_EQ(openFM(name), -1) << name;
        EXPECT_EQ(printJobCancel(1), kovlink::kIoFailure) << name;
    }
}

// Even a refused open starts the call log anew, so each check sees one line. openFMBaud writes the
// same text as openFM, without the baud rate; openFMStopBit has its own text, with no space before
// "stop bit".
TEST_F(KovlinkStateFixture, SerialOnlyOpensRefuseTcpNames) {
    EXPECT_EQ(openFMBaud("127.0.0.1:30000", 57600), -1);
    EXPECT_EQ(callLog(), "openFM port name 127.0.0.1:30000\r\n");
    EXPECT_EQ(openFMStopBit("127.0.0.1:30000", 7), -1);
    EXPECT_EQ(callLog(), "openFMStopBit port name 127.0.0.1:30000stop bit 7\r\n");
    EXPECT_EQ(printJobCancel(1), kovlink::kIoFailure);
}

// The call for device 1 is made while logging is off and appears in neither file. Naming a file
// switches logging on again and sends later lines there, the closeFM line included; its space
// before the line end is part of the format.
TEST_F(KovlinkSimFixture, LogSwitches) {
    setLogginOff();
    EXPECT_EQ(printJobCancel(1), 0);
    setLogginOn("other.txt");
    EXPECT_EQ(printJobCancel(2), 0);
    closeFM();
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n");
    EXPECT_EQ(readFile("other.txt"), "printJobCancel device 2\r\ncloseFM \r\n");
}

// A line break is written when the direction changes, not when a line is finished, so the file
// ends right after "S: 06 ". On resuming, the next "C: " first closes that line. The
// printJobCancel sent while the log is off leaves no trace.
TEST_F(KovlinkSimFixture, RawLogHasOneLinePerDirection) {
    setRawLogginOn("raw.txt");
    ASSERT_EQ(repeatParagon(1), 0);
    seRawLogginOff();
    EXPECT_EQ(printJobCancel(1), 0);
    EXPECT_EQ(readFile("raw.txt"), "C: 1c 01 2a 04 33 \r\nS: 06 ");
    // Switching on again without a path keeps the file and appends.
    setRawLogginOn("");
    ASSERT_EQ(repeatParagon(1), 0);
    EXPECT_EQ(readFile("raw.txt"), "C: 1c 01 2a 04 33 \r\nS: 06 \r\nC: 1c 01 2a 04 33 \r\nS: 06 ");
}

// The last direction is kept outside the session and outside the file. Closing, reopening and
// changing the path do not reset it, hence the line break at the very start of raw2.txt.
TEST_F(KovlinkSimFixture, RawLogDirectionOutlivesTheSession) {
    setRawLogginOn("raw.txt");
    ASSERT_EQ(repeatParagon(1), 0);
    closeFM();
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    setRawLogginOn("raw2.txt");  // a fresh file, yet the last direction was "S: "
    ASSERT_EQ(repeatParagon(1), 0);
    EXPECT_EQ(readFile("raw2.txt"), "\r\nC: 1c 01 2a 04 33 \r\nS: 06 ");
}

// An empty path means "use the earlier file"; where none was ever given, the raw log must stay
// disabled.
TEST_F(KovlinkStateFixture, RawLogStaysOffWithoutAPath) {
    setRawLogginOn("");
    EXPECT_FALSE(kovlink::processState().rawLogEnabled);
}

// Doubles take the stream default of six significant digits, so 1234567.0 becomes 1.23457e+06, and
// a char is written as a letter, not a number. A bare LF inside a text becomes CR LF, and the line
// end is added by callLog itself.
TEST_F(KovlinkStateFixture, CallLogFormatsValuesAsStreamsDo) {
    kovlink::callLog("x ", 12.5, ",", 1234567.0, ",", 'c', ",", -3, ",", "a\nb");
    EXPECT_EQ(callLog(), "x 12.5,1.23457e+06,c,-3,a\r\nb\r\n");
}

// Variable reads: the trimming of the answer and the delivery.
struct VariableCase {
    const char* name;
    std::string answer;
    std::string delivered;
};

void PrintTo(const VariableCase& c, std::ostream* os) { *os << c.name; }

class VariableRead : public KovlinkSimFixture, public ::testing::WithParamInterface<VariableCase> {};

// Reads the same variable twice, into a buffer and into a result object, because both routes must
// trim alike. Each read asks the device again, hence two commands.
TEST_P(VariableRead, TrimsOneLineEnd) {
    const VariableCase& c = GetParam();
    sim->variable("V", c.answer);
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(getVariable(1, "V", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), c.delivered);
    KovlinkResultObject r = createResultObject();
    ASSERT_EQ(getVariableResultObject(1, "V", r), 0);
    EXPECT_EQ(std::string(getResultObjectString(r), getResultObjectLength(r)), c.delivered);
    destroyResultObject(r);
    const auto cmds = sim->commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].code, 0x92);
    EXPECT_EQ(cmds[0].fields, Strings{"V"});
}

// A closing CR LF or LF CR pair is removed once, so "a\r\n\r\n" keeps its first pair, while LF LF
// stays. An answer of just two bytes comes out empty even when it is no line end, as "ab" shows.
INSTANTIATE_TEST_SUITE_P(Cases, VariableRead,
                         ::testing::Values(VariableCase{"CrLf", "1;2\r\n", "1;2"},
                                           VariableCase{"LfCr", "abc\n\r", "abc"},
                                           VariableCase{"TwoBytes", "ab", ""}, VariableCase{"Empty", "", ""},
                                           VariableCase{"LfLfKept", "x\n\n", "x\n\n"},
                                           VariableCase{"OnlyOneLineEnd", "a\r\n\r\n", "a\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line can only be written after the reply because it contains the result, already trimmed:
// "ok" without its line end. This differs from the command exports, whose lines hold only the
// arguments.
TEST_F(KovlinkSimFixture, VariableLogLineAfterTheAnswer) {
    sim->variable("ST", "ok\r\n");
    KovlinkResultObject r = createResultObject();
    ASSERT_EQ(getVariableResultObject(3, "ST", r), 0);
    destroyResultObject(r);
    sim->refuse(0x92, 5);
    char buf[8];
    EXPECT_EQ(getVariable(3, "ST", buf, sizeof buf), 5);  // a failed read writes no line
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n" +
                             "getVariable device 3, variableCode ST, result ok\r\n");
}

TEST_F(KovlinkSimFixture, LongAnswerSpansBlocksAndLogsLineEndsAsCrLf) {
    std::string value;
    // Gives 10 lines of 7 bytes and 90 of 8, so 793 bytes with the closing "end". The caller
    // receives the LFs unchanged; only the logged copy turns them into CR LF.
    for (int i = 0; i < 100; ++i) value += "line " + std::to_string(i) + "\n";
    sim->variable("J", value + "end");
    KovlinkResultObject r = createResultObject();
    ASSERT_EQ(getVariableResultObject(1, "J", r), 0);
    EXPECT_EQ(std::string(getResultObjectString(r), getResultObjectLength(r)), value + "end");
    destroyResultObject(r);
    std::string logged;
    for (int i = 0; i < 100; ++i) logged += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(callLog(), "openFM port name " + sim->address() + "\r\n" +
                             "getVariable device 1, variableCode J, result " + logged + "end\r\n");
}

TEST_F(KovlinkSimFixture, VariableBufferIsNeverOverrun) {
    sim->variable("V", "0123456789");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(getVariable(1, "V", buf, 4), 0);
    // Size 4 leaves room for three characters and the terminator, and the x bytes behind them must
    // survive. The explicit length 8 is needed because the expected text contains a zero byte.
    EXPECT_EQ(std::string(buf, 8), std::string("012\0xxxx", 8));
    // Size 0 is accepted and returns 0 but writes nothing, not even a terminator, so the earlier
    // content still stands.
    EXPECT_EQ(getVariable(1, "V", buf, 0), 0);
    EXPECT_EQ(std::string(buf, 8), std::string("012\0xxxx", 8));
    // Nowhere to deliver: refused before anything is sent.
    const std::size_t sent = sim->commands().size();
    EXPECT_EQ(getVariable(1, "V", nullptr, 10), kovlink::kIoFailure);
    EXPECT_EQ(sim->commands().size(), sent);
}

// A null handle is refused before anything is sent. A refused read returns the device's error byte
// and keeps the handle's former text, so callers must check the code before trusting the content.
TEST_F(KovlinkSimFixture, ResultObjectExportFailsCleanly) {
    EXPECT_EQ(getVariableResultObject(1, "V", nullptr), kovlink::kIoFailure);
    EXPECT_TRUE(sim->commands().empty());
    sim->variable("V", "old value");
    KovlinkResultObject r = createResultObject();
    ASSERT_EQ(getVariableResultObject(1, "V", r), 0);
    sim->refuse(0x92, 9);
    EXPECT_EQ(getVariableResultObject(1, "V", r), 9);
    EXPECT_STREQ(getResultObjectString(r), "old value");
    destroyResultObject(r);
}

TEST_F(KovlinkSimFixture, RawWriteAndReadPassBytesUnfiltered) {
    // The sim answers a probe byte with XON: rawRead must hand it over as data.
    EXPECT_EQ(rawWrite("\x11", 1), 1);
    char buf[4] = {};
    EXPECT_EQ(rawRead(buf, 4, 200), 1);
    EXPECT_EQ(buf[0], '\x11');
    // With nothing pending and no time to wait, the result is 0 bytes read, as opposed to the -1
    // returned without a session.
    EXPECT_EQ(rawRead(buf, 4, 0), 0);
}

TEST_F(KovlinkSimFixture, TcpSendsTextsUnconverted) {
    char buf[4];
    // Size 0 still sends the command, which is all this test looks at. The literal is split so
    // that the "a" is not read as part of the hex escape.
    ASSERT_EQ(getVariable(1,
                          "\xC8"
                          "aj",
                          buf, 0),
              0);
    EXPECT_EQ(sim->commands().at(0).fields, Strings{"\xC8"
                                                    "aj"});
}

}  // namespace
