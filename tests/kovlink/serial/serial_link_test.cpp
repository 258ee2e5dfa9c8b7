// The serial link end to end: the library's exports over a pty pair against a device script.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/SerialDriver.h"
#include "serial_support.h"

using kovlink::SerialDriver;
using serialtest::bytes;
using serialtest::FakeModemLines;
using serialtest::PtyDevice;
using serialtest::Unit;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

namespace {

// "Čaj" as the caller passes it (Windows-1250) and as the serial device gets it (CP852).
const std::string kCajCp1250 =
    "\xC8"
    "aj";
const std::string kCajCp852 =
    "\xAC"
    "aj";

std::string withCheck(const std::string& frame) {
    return frame + static_cast<char>(serialtest::xorOf(frame));
}

std::string ack(const Unit& u) { return u.kind == Unit::Byte ? "" : "\x06"; }

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Short slices keep the looks frequent. The busy and line bounds stay far above how late a
        // loaded machine runs the device thread; the tests of those bounds shorten them.
        SerialDriver::waits.replySliceMs = 10;
        SerialDriver::waits.busyMs = 5000;
        SerialDriver::waits.writeMs = 5000;
        SerialDriver::waits.lineMs = 5000;
        SerialDriver::waits.queryDelayMs = 1;
        SerialDriver::useModemLines(lines);
    }
    void TearDown() override {
        closeFM();
        SerialDriver::useModemLines(nullptr);
        SerialDriver::waits = {};
    }
    void open() { ASSERT_EQ(openFM(device.path().c_str()), 0); }
    SerialDriver* driver() {
        return dynamic_cast<SerialDriver*>(kovlink::processState().currentDriver.get());
    }

    serialtest::TempDir dir;
    std::shared_ptr<FakeModemLines> lines = std::make_shared<FakeModemLines>();
    PtyDevice device{ack};
};

TEST_F(SerialLinkTest, CommandFrameCarriesCp852TextAndItsCheckByte) {
    open();
    setRawLogginOn("raw.txt");
    ASSERT_EQ(setHeader(1, "pw", 2, kCajCp1250.c_str()), 0);
    seRawLogginOff();
    const std::string frame = withCheck(bytes({0x1C, 0x01, 0xBC}) +
                                        "pw\0"
                                        "2\0"s +
                                        kCajCp852 + bytes({0x00, 0x04}));
    ASSERT_EQ(device.frames().size(), 1u);
    EXPECT_EQ(device.frames()[0], frame);
    // Every byte passes the raw log: the frame with its check byte on one line, the ACK on the next.
    std::string hex;
    for (unsigned char c : frame) {
        static const char d[] = "0123456789abcdef";
        hex += {d[c >> 4], d[c & 15], ' '};
    }
    EXPECT_EQ(readFile("raw.txt"), "C: " + hex + "\r\nS: 06 ");
}

TEST_F(SerialLinkTest, AnswerComesBackInWindows1250) {
    device.setScript([](const Unit& u) -> std::string {
        if (u.kind != Unit::Frame) return "";
        // A stray byte before the block is skipped by the serial receiver.
        return "\x11" + serialtest::block("\x9F\xE7\xC4", 0x03);
    });
    open();
    char buffer[16] = {};
    ASSERT_EQ(getVariable(1, kCajCp1250.c_str(), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "\xE8\x9A\xC4");  // c and s with caron; the box character stays
    ASSERT_EQ(device.frames().size(), 1u);
    EXPECT_EQ(device.frames()[0], withCheck(bytes({0x1C, 0x01, 0x92}) + kCajCp852 + bytes({0x00, 0x04})));
    ASSERT_TRUE(device.waitFor(Unit::Byte, 1));
    EXPECT_EQ(device.units().back().bytes, "\x03");  // the last block confirmed
}

TEST_F(SerialLinkTest, RefusalsAreRetriedAndTheLastErrorByteReturned) {
    const struct {
        const char* name;
        std::vector<std::string> replies;  // one per attempt
        int result;
    } cases[] = {
        {"three NAKs", {bytes({0x15, 3}), bytes({0x15, 3}), bytes({0x15, 5})}, 5},
        {"foreign reply", {"A\x07", "A\x07", "A\x07"}, 7},
        {"NAK then ACK", {bytes({0x15, 9}), "\x06"}, 0},
        {"NAK with zero", {bytes({0x15, 0}), bytes({0x15, 0}), bytes({0x15, 0})}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyDevice dev;
        std::size_t attempt = 0;
        dev.setScript([&](const Unit& u) -> std::string {
            if (u.kind != Unit::Frame || attempt >= c.replies.size()) return "";
            return c.replies[attempt++];
        });
        ASSERT_EQ(openFM(dev.path().c_str()), 0);
        EXPECT_EQ(setParameter(1, "pw", 3, 7), c.result);
        closeFM();
        EXPECT_EQ(dev.frames().size(), c.replies.size());
        for (const auto& f : dev.frames())
            EXPECT_EQ(f, withCheck(bytes({0x1C, 0x01, 0xBD}) +
                                   "pw\0"
                                   "3\0"
                                   "7\0"s +
                                   "\x04"));
    }
}

TEST_F(SerialLinkTest, SilentDeviceWithCtsOnIsBusy) {
    SerialDriver::waits.busyMs = 80;
    device.setScript(nullptr);
    open();
    const auto start = Clock::now();
    EXPECT_EQ(setParameter(1, "pw", 3, 7), 64);
    EXPECT_GT(msSince(start), SerialDriver::waits.busyMs);
    EXPECT_EQ(device.frames().size(), 1u);  // busy is not retried
}

TEST_F(SerialLinkTest, CtsOffOrUnreadableBeforeAFrameSendsNothing) {
    open();
    for (auto* line : {&lines->cts, &lines->readable}) {
        *line = false;
        EXPECT_EQ(setParameter(1, "pw", 3, 7), -10103);
        EXPECT_EQ(setEuroExchangeRate(1, 30.126), -10103);
        EXPECT_EQ(rawWrite("x", 1), -1);
        *line = true;
    }
    ASSERT_EQ(setParameter(1, "pw", 3, 7), 0);
    EXPECT_EQ(static_cast<unsigned char>(device.received()[0]), 0x1C);  // nothing went out before this frame
}

TEST_F(SerialLinkTest, TimeWithCtsOffDoesNotMakeTheDeviceBusy) {
    SerialDriver::waits.busyMs = 40;
    device.setScript(nullptr);
    open();
    // CTS drops right after the look before the frame, so every look of the reply wait finds it off.
    lines->dropCtsAtLook = lines->looks + 2;
    const auto start = Clock::now();
    auto result = std::async(std::launch::async, [] { return setParameter(1, "pw", 3, 7); });
    ASSERT_TRUE(device.waitFor(Unit::Frame, 1));
    // Each look follows a silent slice of 10 ms: 20 looks span several busy times with CTS off.
    ASSERT_TRUE(lines->waitForLooks(lines->looks + 20));
    // The answer comes while CTS is still off: raising it first would race the busy time.
    device.send("\x06");
    EXPECT_EQ(result.get(), 0);
    EXPECT_GE(msSince(start), 150);
    lines->cts = true;
}

TEST_F(SerialLinkTest, LinesThatNeverComeUpEndTheWait) {
    // CTS dropped after the look before the frame and never raised again.
    SerialDriver::waits.lineMs = 80;
    device.setScript(nullptr);
    open();
    lines->dropCtsAtLook = lines->looks + 2;
    auto start = Clock::now();
    EXPECT_EQ(setParameter(1, "pw", 3, 7), -10201);
    EXPECT_GT(msSince(start), SerialDriver::waits.lineMs);
    EXPECT_LT(msSince(start), 3000);

    // DSR off: not one byte goes out.
    lines->cts = true;
    lines->dsr = false;
    const std::size_t before = device.received().size();
    start = Clock::now();
    EXPECT_EQ(setParameter(1, "pw", 3, 7), -10201);
    EXPECT_GT(msSince(start), SerialDriver::waits.lineMs);
    EXPECT_EQ(device.received().size(), before);
}

TEST_F(SerialLinkTest, CtsStayingOffEndsTheWaitWithinTwoSlices) {
    // CTS dropped after the frame for good: the bound holds even when one read slice is longer than it.
    SerialDriver::waits.replySliceMs = 400;
    SerialDriver::waits.lineMs = 300;
    device.setScript(nullptr);
    open();
    const int before = lines->looks;
    lines->dropCtsAtLook = before + 2;
    EXPECT_EQ(setParameter(1, "pw", 3, 7), -10201);
    // The CTS look before the frame, a DSR look before each of its 12 bytes, then two slices of the
    // reply wait: the first finds CTS off, the second ends the wait. Each slice is one read bounded by
    // its length and ends in a look, so the looks bound the wait where a loaded machine's clock cannot.
    EXPECT_EQ(lines->looks - before, 1 + 12 + 2);
}

// CTS seen off at one look only: the device was silent with CTS on for the slice and dropped it at its
// end, then answers. The lines report the dip a little after the slice ran out, as a real look does.
// Looks are counted, not timed, so a slow machine cannot move the dip to another look.
class CtsDipAtOneLook : public platform::ModemLines {
  public:
    explicit CtsDipAtOneLook(int look) : dipLook_(look) {}
    std::function<void()> afterDip;
    bool read(int, platform::ModemStatus& status) override {
        status.cts = status.dsr = true;
        if (++looks_ == dipLook_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            status.cts = false;
            afterDip();
        }
        return true;
    }

  private:
    const int dipLook_;
    std::atomic<int> looks_{0};
};

TEST_F(SerialLinkTest, ShortCtsDipAtTheEndOfASliceIsNoFailure) {
    // The default ratio: slice, busy time and CTS bound equal, scaled down.
    SerialDriver::waits.replySliceMs = SerialDriver::waits.busyMs = SerialDriver::waits.lineMs = 60;
    // setParameter(1, "pw", 3, 7): the CTS look before the frame and a DSR look before each of its 12
    // bytes; the 14th look is the reply wait's first.
    auto dip = std::make_shared<CtsDipAtOneLook>(14);
    dip->afterDip = [this] { device.send("\x06"); };
    SerialDriver::useModemLines(dip);
    device.setScript(nullptr);
    open();
    EXPECT_EQ(setParameter(1, "pw", 3, 7), 0);
    // The reply is sent at the dip, not on the frame: the device may still be taking the frame in.
    ASSERT_TRUE(device.waitFor(Unit::Frame, 1));
    EXPECT_EQ(device.frames().size(), 1u);
}

TEST_F(SerialLinkTest, EveryAttemptStartsWithEmptyQueues) {
    // The device answers a command with ACK and stray bytes of a refusal; the next command, a plain or a
    // strict query, must not take them for its answer.
    device.setScript([](const Unit& u) -> std::string {
        if (u.kind != Unit::Frame) return "";
        const unsigned char code = static_cast<unsigned char>(u.bytes[2]);
        if (code == 0x79) return serialtest::block("backup", 0x03);
        if (code == 0x92) return serialtest::block("v", 0x03);
        return "\x06\x15\x09";
    });
    open();
    ASSERT_EQ(setParameter(1, "pw", 3, 7), 0);
    ASSERT_EQ(saveBCKP(1, "pw", 0, "backup.bin"), 0);
    EXPECT_EQ(readFile("backup.bin"), "backup");
    ASSERT_EQ(setParameter(1, "pw", 3, 7), 0);
    char value[8] = {};
    ASSERT_EQ(getVariable(1, "V", value, sizeof value), 0);
    EXPECT_EQ(device.frames().size(), 4u);  // no attempt was lost on the stray bytes
}

TEST_F(SerialLinkTest, ConfirmationOfTheLastBlockSurvivesTheNextCommand) {
    // The ETX that confirms an answer is the last byte of its exchange; the next command starts at once,
    // while that byte may still be on its way, and must not drop it. The window is short, so many rounds.
    device.setScript([](const Unit& u) -> std::string {
        if (u.kind != Unit::Frame) return "";
        if (static_cast<unsigned char>(u.bytes[2]) == 0x92) return serialtest::block("v\r\n", 0x03);
        return "\x06";
    });
    open();
    setLogginOff();
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        char value[8] = {};
        ASSERT_EQ(getVariable(1, "V", value, sizeof value), 0);
        ASSERT_EQ(printJobCancel(1), 0);
    }
    int confirmations = 0;
    for (const Unit& u : device.units()) confirmations += u.kind == Unit::Byte && u.bytes == "\x03";
    EXPECT_EQ(confirmations, kRounds);
}

TEST_F(SerialLinkTest, CloseWakesACallWaitingForTheDevice) {
    // Long read slices: without the wake the call would sit out a whole slice.
    SerialDriver::waits.replySliceMs = 5000;
    SerialDriver::waits.busyMs = 10000;
    device.setScript(nullptr);
    open();
    auto call = std::async(std::launch::async, [] { return setParameter(1, "pw", 3, 7); });
    ASSERT_TRUE(device.waitFor(Unit::Frame, 1));
    const auto start = Clock::now();
    closeFM();
    EXPECT_EQ(call.get(), -10201);
    EXPECT_LT(msSince(start), 2000);
}

TEST_F(SerialLinkTest, DsrHoldsTheSenderUntilItComesBack) {
    open();
    lines->dsr = false;
    const int before = lines->looks;
    auto result = std::async(std::launch::async, [] { return setParameter(1, "pw", 3, 7); });
    // The sender found DSR off at many looks, however slowly it was run.
    ASSERT_TRUE(lines->waitForLooks(before + 30));
    EXPECT_TRUE(device.received().empty());
    lines->dsr = true;
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(device.frames().size(), 1u);
}

TEST_F(SerialLinkTest, HeaderImageGoesOutInBlocks) {
    open();
    ASSERT_EQ(loadGHMMC(1, 5, 2), 0);  // never prepared: four zero bytes
    ASSERT_EQ(device.frames().size(), 1u);
    EXPECT_EQ(device.frames()[0], withCheck(bytes({0x1C, 0x01, 0xD0}) +
                                            "5\0"
                                            "2\0"s +
                                            "\x04"));
    ASSERT_EQ(device.blocks().size(), 1u);
    EXPECT_EQ(device.blocks()[0], serialtest::block(std::string(4, '\0'), 0x03));
}

TEST_F(SerialLinkTest, BlockRefusedThreeTimesFails) {
    device.setScript([](const Unit& u) -> std::string {
        if (u.kind == Unit::Frame) return "\x06";
        if (u.kind == Unit::Block) return bytes({0x15, 0x01});
        return "";
    });
    open();
    EXPECT_EQ(loadGHMMC1(1, 1, 0), -10001);
    EXPECT_EQ(device.blocks().size(), 3u);
}

TEST_F(SerialLinkTest, RawBytesBothWays) {
    open();
    EXPECT_EQ(rawWrite("\x11\x13"
                       "A\0",
                       4),
              4);
    ASSERT_TRUE(device.waitForBytes(4));
    EXPECT_EQ(device.received(),
              "\x11\x13"
              "A\0"s);
    char buffer[8] = {};
    EXPECT_EQ(rawRead(buffer, 5, 0), 0);
    device.send("\x11y");
    EXPECT_EQ(rawRead(buffer, 5, 50), 2);  // flow-control bytes arrive as data
    EXPECT_EQ(std::string(buffer, 2), "\x11y");
}

TEST_F(SerialLinkTest, OpenFailuresGiveMinusOneAndAClosedLink) {
    EXPECT_EQ(openFM("/dev/zelvo-no-such-port"), -1);
    EXPECT_EQ(setParameter(1, "pw", 3, 7), -10103);
    char buffer[4];
    EXPECT_EQ(rawRead(buffer, 4, 10), -1);
    closeFM();

    // COM names choose the serial link and its device path, also when the port is missing.
    for (const char* name : {"COM250", "\\\\.\\COM250"}) {
        EXPECT_EQ(openFM(name), -1) << name;
        ASSERT_NE(driver(), nullptr);
        EXPECT_EQ(driver()->name, "/dev/ttyS249");
        closeFM();
    }

    SerialDriver missing("/dev/zelvo-no-such-port", 57600, 1);
    try {
        missing.open();
        FAIL() << "opened a missing port";
    } catch (const kovlink::Lumor06FMException& e) {
        EXPECT_EQ(e.code, -10200);
    }
    EXPECT_FALSE(missing.opened);

    // A port that someone else holds.
    platform::SerialPort holder;
    ASSERT_EQ(holder.open(device.path()), 0);
    EXPECT_EQ(openFM(device.path().c_str()), -1);
    SerialDriver busy(device.path(), 57600, 1);
    try {
        busy.open();
        FAIL() << "opened a held port";
    } catch (const kovlink::Lumor06FMException& e) {
        EXPECT_EQ(e.code, -10201);
    }
}

TEST_F(SerialLinkTest, OpenExportsSetRateAndStopBits) {
    const struct {
        const char* how;
        std::function<int(const char*)> open;
        speed_t speed;
        int stopBitsCode;
        bool cstopb;
    } cases[] = {
        {"openFM", [](const char* p) { return openFM(p); }, B57600, 0, false},
        {"openFMBaud 115200", [](const char* p) { return openFMBaud(p, 115200); }, B115200, 0, false},
        {"openFMStopBit 2", [](const char* p) { return openFMStopBit(p, 2); }, B57600, 2, true},
        {"openFMStopBit 15", [](const char* p) { return openFMStopBit(p, 15); }, B57600, 1, false},
        {"openFMStopBit 7", [](const char* p) { return openFMStopBit(p, 7); }, B57600, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(c.open(device.path().c_str()), 0);
        ASSERT_NE(driver(), nullptr);
        EXPECT_EQ(driver()->name, device.path());
        EXPECT_EQ(driver()->stopBits, c.stopBitsCode);
        termios t{};
        ASSERT_EQ(::tcgetattr(device.slaveFd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        EXPECT_TRUE(kovlink::processState().currentSession->converter.enabled);
        closeFM();
    }
}

}  // namespace
