// The link protocol's reactions, driven over a scripted byte port (no sockets).
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kovlink/LinkDriver.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink {
namespace {

// Lies outside 0..255, so it can't be mistaken for a scripted byte; join() leaves it unmasked for
// that reason.
constexpr int T = -1;  // a read that times out

// A link whose peer is a script: each read takes the next scripted byte, T times out, and an empty
// script times out too. Everything written is kept.
class ScriptedPort : public LinkDriver {
  public:
    // The script is copied into a deque and used up from the front. serial only sets what
    // isSerial() reports, so one script can be run through both columns of reactions.
    ScriptedPort(std::vector<int> script, bool serial = false)
        : LinkDriver("script"), script_(script.begin(), script.end()), serial_(serial) {}

    void open() override { opened = true; }
    void close() override { opened = false; }
    int writeRaw(const char* data, int length) override {
        // Throws a type other than Lumor06FMException on purpose: the driver has to turn it into
        // its own transport code.
        if (failWrites) throw std::runtime_error("write failed");
        written.append(data, static_cast<std::size_t>(length));
        return length;
    }
    // Both parameters are ignored, so a scripted timeout costs no real waiting. T is popped before
    // the throw and counts as read; an exhausted script throws the same code without consuming
    // anything.
    unsigned char readOneByte(bool, int) override {
        if (readDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
        if (script_.empty()) throw Lumor06FMException(kTimeout);
        const int b = script_.front();
        script_.pop_front();
        if (b == T) throw Lumor06FMException(kTimeout);
        return static_cast<unsigned char>(b);
    }
    bool isSerial() const override { return serial_; }

    // Frames, data blocks and single reply bytes share this one string in the order they were
    // sent, so the checks must split it up again.
    std::string written;
    // Counts calls of beginAttempt(), which stand for sendings of the frame. A block asked for
    // again with NAK does not raise it.
    int attempts = 0;
    std::vector<Operation> operations;
    bool failWrites = false;
    // Real delay before each read; needed only where the limit under test is measured in time.
    int readDelayMs = 0;
    // Far longer than an undelayed script takes, so the window does not cut into tests that leave
    // it alone.
    int foreignWindowMs = 15000;
    // Zero shows that the link read the script to its end; a positive value shows that it stopped
    // early.
    std::size_t unread() const { return script_.size(); }

  protected:
    void beginAttempt(Operation op) override {
        ++attempts;
        operations.push_back(op);
    }
    // Replies and block bytes come from the same queue, so a script lists bytes purely in line
    // order, whichever kind of read asks for them.
    unsigned char readReply() override { return readOneByte(false, 0); }
    unsigned char readBlockByte() override { return readOneByte(true, 0); }
    int foreignBytesWindowMs() const override { return foreignWindowMs; }

  private:
    std::deque<int> script_;
    bool serial_;
};

// Appends one char at a time, so a 0x00 in the list is kept as data and does not end the string.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Where char is signed, bytes above 0x7F come out negative here. Pass the result through join(),
// which brings values other than T back to 0..255.
std::vector<int> script(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    // With a signed char, a byte such as 0x8A arrives as -118 and becomes 138 again here. T has to
    // stay -1, or scripted timeouts would turn into 0xFF bytes.
    for (int& b : out)
        if (b != T) b = static_cast<unsigned char>(b);
    return out;
}

// A data block as the device sends it, after its ':' (L, data, terminator, check byte).
std::vector<int> blockAfterColon(const std::string& data, int terminator, int check = -2) {
    // The length byte holds the size minus one, so data must be 1 to 256 bytes long: "ABC" gives
    // 02 and 256 bytes give FF. The colon is put in front because the check byte covers it too.
    std::string b = bytes({0x3A, static_cast<int>(data.size() - 1)}) + data + static_cast<char>(terminator);
    // -2 asks for the correct check byte; -1 would clash with T. "ABC" ended by 03 is 3A 02 41 42
    // 43 03, whose check byte is 7B.
    const int c = check == -2 ? checkByte(b) : check;
    // Leaves the colon out because the scripts give 0x3A as an entry of its own, in the place
    // where the link expects a reply byte.
    std::vector<int> out(b.begin() + 1, b.end());
    out.push_back(c);
    return out;
}

const std::string kFrame = bytes({0x1C, 0x01, 0x93, 0x04});

// Outcome of one operation: 0 or the exception's code.
template <class F>
int codeOf(F f) {
    // Only Lumor06FMException is turned into a code. Any other exception leaves this helper and
    // fails the test, so a raw transport error can't pass for an expected result.
    try {
        f();
        return 0;
    } catch (const Lumor06FMException& e) {
        return e.code;
    }
}

// The expected value is the XOR of the four bytes: 1C^01 = 1D, 1D^93 = 8E, 8E^04 = 8A.
TEST(CheckByte, FrameWithoutFields) { EXPECT_EQ(checkByte(kFrame), 0x8A); }

struct CommandCase {
    const char* name;
    bool serial;
    std::vector<int> script;
    int code;
    // Also the number of frames expected on the line, since each attempt writes the frame once.
    int attempts;
};

// GoogleTest picks this up by argument lookup and prints the row's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SendCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SendCommand, Reacts) {
    const CommandCase& c = GetParam();
    ScriptedPort port(c.script, c.serial);
    EXPECT_EQ(codeOf([&] { port.sendCommand(kFrame); }), c.code);
    EXPECT_EQ(port.attempts, c.attempts);
    // On the line a frame is followed by its check byte: 1C 01 93 04 8A. Comparing the whole
    // output also proves that the link writes nothing else, such as an ACK of its own.
    std::string perAttempt = kFrame + static_cast<char>(0x8A);
    std::string expected;
    for (int i = 0; i < c.attempts; ++i) expected += perAttempt;
    EXPECT_EQ(port.written, expected);
    // Catches a link that gives the right code but leaves part of the reply, such as the error
    // byte after a NAK, for the next operation to misread.
    EXPECT_EQ(port.unread(), 0u);
}

// Without serial, a NAK ends the command at once with its error byte (0x1E is 30) and only silence
// is retried. With serial, NAKs and foreign bytes are retried as well, each taking one more byte,
// and the last such byte becomes the code: 3, 3, 5 ends in 5. Error byte 0 counts as success.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendCommand,
    ::testing::Values(CommandCase{"Ack", false, {0x06}, 0, 1},
                      CommandCase{"NakGivesDeviceErrorAtOnce", false, {0x15, 0x1E}, 30, 1},
                      CommandCase{"NakWithZeroIsSuccess", false, {0x15, 0x00}, 0, 1},
                      CommandCase{"ForeignByteIsProtocolError", false, {0x41}, kProtocolError, 1},
                      CommandCase{"TimeoutThenAck", false, {T, 0x06}, 0, 2},
                      CommandCase{"ThreeTimeouts", false, {T, T, T}, kTimeout, 3},
                      CommandCase{
                          "SerialRetriesForeignBytes", true, {0x41, 0x07, 0x41, 0x07, 0x41, 0x07}, 7, 3},
                      CommandCase{"SerialKeepsLastNak", true, {0x15, 3, 0x15, 3, 0x15, 5}, 5, 3},
                      CommandCase{"SerialAckAfterNak", true, {0x15, 3, 0x06}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendCommand, ForeignFailureBecomesTransportCode) {
    for (bool serial : {false, true}) {
        // The scripted ACK is there to show that a failed write is not covered up by a good reply.
        ScriptedPort port({0x06}, serial);
        port.failWrites = true;
        EXPECT_EQ(codeOf([&] { port.sendCommand(kFrame); }), serial ? kSerialFailure : kTcpFailure);
    }
}

// 600 bytes of data: the three blocks that go out, with their terminators.
struct BlocksCase {
    const char* name;
    // Chooses the terminator of the last block: 0x03 when true, 0x17 when false. Earlier blocks
    // carry 0x17 either way.
    bool etxLast;
    std::vector<int> script;
    int code;
    int blocksWritten;  // block writes, repeats included
};

void PrintTo(const BlocksCase& c, std::ostream* os) { *os << c.name; }

class SendBlocks : public ::testing::TestWithParam<BlocksCase> {};

// 7 is odd, so the first 256 bytes take each byte value once, control codes included: i = 37 gives
// 259, which is 0x03. Data that looks like a terminator or a reply must still go out unchanged.
std::string dataOf(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7);
    return s;
}

// Splits what was written into blocks (0x3A L data term) + check, verifying each check byte.
std::vector<std::string> writtenBlocks(const std::string& w) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < w.size()) {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(static_cast<unsigned char>(w[i]), 0x3A);
        // L is the size minus one, so 0x57 means 88 data bytes. The block without its check byte
        // is then 91 bytes, the check byte sits at offset 91 and the next block starts at offset
        // 92.
        const std::size_t len = static_cast<unsigned char>(w[i + 1]) + 1u;
        const std::string block = w.substr(i, len + 3);
        EXPECT_EQ(static_cast<unsigned char>(w[i + len + 3]), checkByte(block));
        // Stored without the check byte, so back() is the terminator; the layout test relies on
        // that.
        out.push_back(block);
        i += len + 4;
    }
    return out;
}

void checkSendBlocks(const BlocksCase& c, bool serial) {
    ScriptedPort port(c.script, serial);
    const std::string data = dataOf(600);
    EXPECT_EQ(codeOf([&] { port.sendBlocks(data, c.etxLast); }), c.code);
    // Counts repeats too: 600 bytes make three blocks, and one resend makes four.
    EXPECT_EQ(static_cast<int>(writtenBlocks(port.written).size()), c.blocksWritten);
    EXPECT_EQ(port.unread(), 0u);
}

TEST_P(SendBlocks, Reacts) { checkSendBlocks(GetParam(), false); }

// ETX or EOT from the peer ends the transfer successfully even when blocks remain, so {3} sends
// just one. Foreign bytes and timeouts use up the same three tries of a block: 0x41, T, 0x41 fails
// after three writes.
INSTANTIATE_TEST_SUITE_P(Cases, SendBlocks,
                         ::testing::Values(BlocksCase{"AllAcked", true, {6, 6, 6}, 0, 3},
                                           BlocksCase{"EtxEndsTransfer", true, {3}, 0, 1},
                                           BlocksCase{"EotEndsTransfer", true, {6, 4}, 0, 2},
                                           BlocksCase{"NakGivesDeviceError", true, {6, 0x15, 9}, 9, 2},
                                           BlocksCase{"ForeignByteResends", true, {0x41, 6, 6, 6}, 0, 4},
                                           BlocksCase{"TimeoutResends", true, {T, 6, 6, 6}, 0, 4},
                                           BlocksCase{
                                               "ThreeFailuresTimeOut", true, {0x41, T, 0x41}, kTimeout, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The serial column: every refusal or foreign reply carries one more byte, and three refusals of one
// block are -10001.
class SerialSendBlocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(SerialSendBlocks, Reacts) { checkSendBlocks(GetParam(), true); }

// In ThreeRefusals the first block is acknowledged and the second is refused by the pairs 15 01,
// 41 02 and 15 03, which makes 1 + 3 = 4 writes. The error bytes are read but not returned: the
// result is the transport code.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialSendBlocks,
    ::testing::Values(BlocksCase{"AllAcked", true, {6, 6, 6}, 0, 3},
                      BlocksCase{"EtxEndsTransfer", true, {6, 3}, 0, 2},
                      BlocksCase{"NakReadsErrorByteAndResends", true, {6, 0x15, 9, 6, 6}, 0, 4},
                      BlocksCase{"ForeignByteReadsOneMoreAndResends", true, {0x41, 7, 6, 6, 6}, 0, 4},
                      BlocksCase{"ThreeRefusals", true, {6, 0x15, 1, 0x41, 2, 0x15, 3}, kTcpFailure, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendBlocksLayout, SixHundredBytesGoAs256And256And88) {
    const std::string data = dataOf(600);
    for (bool etx : {true, false}) {
        ScriptedPort port({6, 6, 6});
        port.sendBlocks(data, etx);
        const auto blocks = writtenBlocks(port.written);
        ASSERT_EQ(blocks.size(), 3u);
        // Length bytes are size minus one: 256 gives FF twice, and the remaining 600 - 512 = 88
        // gives 57.
        const int lengths[] = {0xFF, 0xFF, 0x57};
        std::string joined;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(static_cast<unsigned char>(blocks[i][1]), lengths[i]);
            const unsigned char term = static_cast<unsigned char>(blocks[i].back());
            EXPECT_EQ(term, (i == 2 && etx) ? 0x03 : 0x17) << "block " << i;
            // Drops the colon and length byte in front and the terminator at the back, leaving
            // only data.
            joined += blocks[i].substr(2, blocks[i].size() - 3);
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(SendBlocksLayout, EmptyDataSendsNothing) {
    // With an empty script any read would time out and throw, so this also shows that no reply is
    // awaited when there is nothing to send.
    ScriptedPort port({});
    port.sendBlocks(std::string(), true);
    EXPECT_TRUE(port.written.empty());
}

struct QueryCase {
    const char* name;
    bool strict;
    std::vector<int> script;
    int code;
    // Compared only when code is 0; rows that fail leave it empty.
    std::string answer;
    std::string repliesSent;  // what the link wrote after the frames (ACK, NAK, ETX)
    int attempts;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class Query : public ::testing::TestWithParam<QueryCase> {};

void checkQuery(const QueryCase& c, bool serial) {
    ScriptedPort port(c.script, serial);
    std::string answer;
    // If the call throws, the assignment does not happen, so the answer can only be judged after a
    // success.
    EXPECT_EQ(codeOf([&] { answer = c.strict ? port.strictQuery(kFrame) : port.query(kFrame); }), c.code);
    if (c.code == 0) {
        EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(port.attempts, c.attempts);
    // Strip the frames; what remains are the link's replies in order.
    std::string replies = port.written;
    const std::string framed = kFrame + static_cast<char>(0x8A);
    // Replies are single bytes, so removing each five-byte frame leaves exactly the link's ACK,
    // NAK and ETX bytes in order.
    for (auto p = replies.find(framed); p != std::string::npos; p = replies.find(framed))
        replies.erase(p, framed.size());
    EXPECT_EQ(replies, c.repliesSent);
    EXPECT_EQ(port.unread(), 0u);
}

TEST_P(Query, Reacts) { checkQuery(GetParam(), false); }

const auto kABC = blockAfterColon("ABC", 0x03);
// The right check byte would be 7B, so 00 makes this block damaged while its length and terminator
// stay valid.
const auto kABCBadCheck = blockAfterColon("ABC", 0x03, 0x00);
// The check byte is computed over the 0x05 and therefore matches; the terminator alone is the
// reason to refuse this block.
const auto kABCForeignTerm = blockAfterColon("ABC", 0x05);
// Terminator 0x17 announces a further block, so the link answers ACK and reads on; 0x03 marks the
// last one and is answered with ETX.
const auto kABCMore = blockAfterColon("ABC", 0x17);
const auto kDEF = blockAfterColon("DEF", 0x03);

// A refused block adds nothing to the answer: ABC is kept (06), the block ended by 05 is refused
// (15), DEF ends it (03), giving ABCDEF. In the last row the timeout discards the partial "A";
// reading starts again at a length byte, with no new colon, no NAK and no second frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, Query,
    ::testing::Values(
        QueryCase{"EotIsEmpty", false, {0x04}, 0, "", "", 1},
        QueryCase{"OneBlockEndsWithEtx", false,
                  join({{0x3A}, script(bytes({0x02, 'A', 'B', 'C', 0x03, 0x7B}))}), 0, "ABC", "\x03", 1},
        QueryCase{"StrictOneBlock", true, join({{0x3A}, kABC}), 0, "ABC", "\x03", 1},
        QueryCase{"TwoBlocks", false, join({{0x3A}, kABCMore, {0x3A}, kDEF}), 0, "ABCDEF", "\x06\x03", 1},
        QueryCase{"BlocksEndedByEot", false, join({{0x3A}, kABCMore, {0x04}}), 0, "ABC", "\x06", 1},
        QueryCase{"ForeignByteAfterAck", false, join({{0x3A}, kABCMore, {0x41}}), kProtocolError, "", "\x06",
                  1},
        QueryCase{"NakGivesDeviceError", false, {0x15, 0x05}, 5, "", "", 1},
        QueryCase{"ForeignFirstByte", false, {0x41}, kProtocolError, "", "", 1},
        QueryCase{"StrictForeignFirstByte", true, {0x41}, kProtocolError, "", "", 1},
        QueryCase{"TimeoutThenEot", false, {T, 0x04}, 0, "", "", 2},
        QueryCase{"ThreeTimeouts", true, {T, T, T}, kTimeout, "", "", 3},
        QueryCase{"DamagedBlockThenEot", false, join({{0x3A}, kABCBadCheck, {0x04}}), 0, "", "\x15", 1},
        QueryCase{"DamagedBlockRepeated", false, join({{0x3A}, kABCBadCheck, {0x3A}, kABC}), 0, "ABC",
                  "\x15\x03", 1},
        QueryCase{"DamagedBlockThenForeign", false, join({{0x3A}, kABCBadCheck, {0x41}}), kProtocolError, "",
                  "\x15", 1},
        QueryCase{"ForeignTerminatorIsRefusedWithItsData", false, join({{0x3A}, kABCForeignTerm, {0x04}}), 0,
                  "", "\x15", 1},
        QueryCase{"ForeignTerminatorResentIsDeliveredOnce", false,
                  join({{0x3A}, kABCMore, {0x3A}, kABCForeignTerm, {0x3A}, kDEF}), 0, "ABCDEF",
                  "\x06\x15\x03", 1},
        QueryCase{"StrictForeignTerminator", true, join({{0x3A}, kABCForeignTerm}), kProtocolError, "", "",
                  1},
        QueryCase{"ThreeRefusedBlocksFailWithoutResendingTheFrame", false,
                  join({{0x3A}, kABCBadCheck, {0x3A}, kABCBadCheck, {0x3A}, kABCBadCheck, {0x3A}}), kTimeout,
                  "", "\x15\x15\x15", 1},
        QueryCase{"TimeoutInsideBlockCostsAnAttempt", false, join({{0x3A, 0x02, 'A', T}, kABC}), 0, "ABC",
                  "\x03", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The serial column of the query and block-receive tables.
class SerialQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SerialQuery, Reacts) { checkQuery(GetParam(), true); }

// Lenient queries skip foreign bytes before a block, while strict ones fail on the first. NAKs are
// retried in both modes, each with its error byte read. Three damaged blocks end in kProtocolError
// here, where the other column gives kTimeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialQuery,
    ::testing::Values(
        QueryCase{"EotIsEmpty", false, {0x04}, 0, "", "", 1},
        QueryCase{"LenientSkipsForeignFirstBytes", false, join({{0x41, 0x11}, {0x3A}, kABC}), 0, "ABC",
                  "\x03", 1},
        QueryCase{"StrictForeignFirstByte", true, {0x41}, kProtocolError, "", "", 1},
        QueryCase{"NakRetries", false, {0x15, 3, 0x04}, 0, "", "", 2},
        QueryCase{"StrictNakRetries", true, {0x15, 3, 0x04}, 0, "", "", 2},
        QueryCase{"StrictThreeNaksGiveLastErrorByte", true, {0x15, 3, 0x15, 3, 0x15, 5}, 5, "", "", 3},
        QueryCase{"LenientSkipsForeignByteAfterAck", false, join({{0x3A}, kABCMore, {0x41, 0x3A}, kDEF}), 0,
                  "ABCDEF", "\x06\x03", 1},
        QueryCase{"StrictForeignByteAfterAck", true, join({{0x3A}, kABCMore, {0x41}}), kProtocolError, "",
                  "\x06", 1},
        QueryCase{"ForeignTerminatorIsRefusedWithItsData", false, join({{0x3A}, kABCForeignTerm, {0x04}}), 0,
                  "", "\x15", 1},
        QueryCase{"StrictForeignTerminator", true, join({{0x3A}, kABCForeignTerm}), kProtocolError, "", "",
                  1},
        QueryCase{"DamagedBlockRepeated", false, join({{0x3A}, kABCBadCheck, {0x3A}, kABC}), 0, "ABC",
                  "\x15\x03", 1},
        QueryCase{"ThreeDamagedRepeatsAreAProtocolError", false,
                  join({{0x3A}, kABCBadCheck, {0x3A}, kABCBadCheck, {0x3A}, kABCBadCheck, {0x3A}}),
                  kProtocolError, "", "\x15\x15\x15", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryBlocks, BlockRefusedThreeTimesEndsTheQuery) {
    // What follows the third refusal is the rest of that block; no attempt may read it as an answer.
    for (bool serial : {false, true}) {
        // Each trailing 0x04 would be a valid empty answer to a new attempt, so a link that sent
        // the frame again here would return 0 instead of an error.
        std::vector<int> all = join({{0x3A},
                                     kABCBadCheck,
                                     {0x3A},
                                     kABCBadCheck,
                                     {0x3A},
                                     kABCBadCheck,
                                     {0x3A},
                                     script("\x04\x04\x04")});
        ScriptedPort port(all, serial);
        EXPECT_EQ(codeOf([&] { port.query(kFrame); }), serial ? kProtocolError : kTimeout);
        EXPECT_EQ(port.attempts, 1);
    }
}

TEST(QueryBlocks, AnswerBeyondTheLimitFails) {
    // Blocks without end: the answer stops at the limit instead of taking all memory.
    struct Limit {
        // The limit is static and shared by all links, so the destructor restores it for later
        // tests even if this one leaves early.
        Limit() { LinkDriver::answerLimit = 5; }
        ~Limit() { LinkDriver::answerLimit = LinkDriver::kAnswerLimit; }
    } limit;
    // The second block would bring the answer to 3 + 3 = 6 bytes, over the limit of 5.
    ScriptedPort port(join({{0x3A}, kABCMore, {0x3A}, kABCMore, {0x3A}, kDEF}));
    EXPECT_EQ(codeOf([&] { port.query(kFrame); }), kProtocolError);
    EXPECT_EQ(port.attempts, 1);
    // 3 + 2 = 5 bytes reach the limit exactly and still pass, so the limit itself is allowed.
    ScriptedPort fits(join({{0x3A}, kABCMore, {0x3A}, blockAfterColon("DE", 0x03)}));
    EXPECT_EQ(codeOf([&] { fits.query(kFrame); }), 0);
}

TEST(SerialQuery, ForeignBytesWithoutEndAreBounded) {
    // A peer chattering instead of answering: before the first reply and between blocks.
    const std::vector<int> chatter(200, 0x41);
    for (const auto& s : {chatter, join({{0x3A}, kABCMore, chatter})}) {
        ScriptedPort port(s, true);
        // 200 bytes at 1 ms or more each last at least 200 ms, ten times the 20 ms window, so the
        // window has to close first.
        port.readDelayMs = 1;
        port.foreignWindowMs = 20;
        EXPECT_EQ(codeOf([&] { port.query(kFrame); }), kTimeout);
        // This is the decisive check: an exhausted script also ends in kTimeout, so only unread
        // bytes prove that the window stopped the reading.
        EXPECT_GT(port.unread(), 0u);
    }
}

TEST(QueryAttempts, StrictQueryTellsTheTransportApart) {
    // The transport drops buffered input before a query attempt but not before a strict one.
    ScriptedPort lenient({0x04}), strict({0x04});
    lenient.query(kFrame);
    strict.strictQuery(kFrame);
    // Only the difference matters here; which operation value each kind of query passes to
    // beginAttempt() is left open.
    EXPECT_NE(lenient.operations.front(), strict.operations.front());
}

TEST(SerialQuery, LenientSkipsForeignBytesStrictDoesNot) {
    ScriptedPort lenient({0x41, 0x42, 0x04}, true);
    EXPECT_EQ(codeOf([&] { lenient.query(kFrame); }), 0);
    ScriptedPort strict({0x41}, true);
    EXPECT_EQ(codeOf([&] { strict.strictQuery(kFrame); }), kProtocolError);
    ScriptedPort refused({0x15, 3, 0x15, 3, 0x15, 5}, true);
    // Skipping foreign bytes does not extend to NAKs: after three of them the lenient query too
    // returns the last error byte.
    EXPECT_EQ(codeOf([&] { refused.query(kFrame); }), 5);
}

TEST(RawRead, ZeroTimeoutReadsNothingAndTimeoutEndsTheRead) {
    ScriptedPort port({0x11, 0x13, T});
    char buf[10] = {};
    // The same script serves the next read, so this call must not consume a byte; otherwise the
    // count of 2 below would fail.
    EXPECT_EQ(port.readRaw(buf, 10, 0), 0);
    // The timeout ends the read with the two bytes received so far instead of throwing. 0x11 and
    // 0x13 are delivered as plain data, not acted on as flow control.
    EXPECT_EQ(port.readRaw(buf, 10, 500), 2);
    EXPECT_EQ(bytes({buf[0], buf[1]}), bytes({0x11, 0x13}));
}

}  // namespace
}  // namespace kovlink
