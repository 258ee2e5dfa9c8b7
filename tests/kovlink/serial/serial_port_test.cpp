// The termios port layer over a real pty pair.
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <chrono>

#include "platform/SerialPort.h"
#include "serial_support.h"

using platform::SerialPort;
using serialtest::PtyDevice;

TEST(SerialPortPath, PortNamesMapToDevicePaths) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"\\\\.\\COM3", "/dev/ttyS2"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"com1", ""},
        {"\\\\.\\/dev/ttyS0", ""},
        {"127.0.0.1:30000", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialPort::devicePath(c.name), c.path) << c.name;
}

TEST(SerialPortOpen, MissingDeviceIsNotFound) {
    SerialPort port;
    EXPECT_EQ(port.open("/dev/zelvo-no-such-port"), ENOENT);
    // An empty path is also what devicePath gives for a name it cannot map, and it must fail like
    // a missing device.
    EXPECT_EQ(port.open(""), ENOENT);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPortOpen, SecondOpenOfTheSamePortIsRefused) {
    PtyDevice device;
    SerialPort first, second;
    ASSERT_EQ(first.open(device.path()), 0);
    // The device holds its own descriptor on this path from the start, yet the first open
    // succeeded. So the refusal has to come from another SerialPort holding the port, and close
    // must give that hold up again.
    EXPECT_EQ(second.open(device.path()), EBUSY);
    first.close();
    EXPECT_EQ(second.open(device.path()), 0);
}

TEST(SerialPortOpen, OperationsOnAClosedPortFail) {
    SerialPort port;
    unsigned char b = 0;
    platform::ModemStatus st;
    EXPECT_EQ(port.purge(), EBADF);
    EXPECT_EQ(port.readByte(b, 10), EBADF);
    EXPECT_EQ(port.writeByte(1, 10), EBADF);
    EXPECT_EQ(port.modemStatus(st), EBADF);
    // The arguments are ones an open port accepts, so EBADF can only come from the port being
    // closed.
    EXPECT_EQ(port.setup(57600, SerialPort::StopBits::One), EBADF);
}

TEST(SerialPortSetup, LineSettingsReachTheDevice) {
    const struct {
        int baud;
        SerialPort::StopBits stop;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {
        {57600, SerialPort::StopBits::One, B57600, false},
        {115200, SerialPort::StopBits::Two, B115200, true},
        {57600, SerialPort::StopBits::OneAndHalf, B57600, false},
    };
    for (const auto& c : cases) {
        // A new pair for each row keeps the settings of one row from passing the checks of the
        // next.
        PtyDevice device;
        SerialPort port;
        ASSERT_EQ(port.open(device.path()), 0);
        ASSERT_EQ(port.setup(c.baud, c.stop), 0);
        ASSERT_EQ(port.setHandshaking(), 0);
        termios t{};
        // Terminal settings belong to the device and not to a descriptor, so the test's own
        // descriptor sees what the port has set.
        ASSERT_EQ(::tcgetattr(device.slaveFd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.baud;
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        // With software flow control on, 0x11 and 0x13 would be taken as XON and XOFF instead of
        // arriving as data.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        // Line mode would hold input back until a line end, and echo would send the device its own
        // bytes.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
}

TEST(SerialPortSetup, UnknownBaudRateIsRefused) {
    PtyDevice device;
    SerialPort port;
    ASSERT_EQ(port.open(device.path()), 0);
    EXPECT_EQ(port.setup(12345, SerialPort::StopBits::One), EINVAL);
}

TEST(SerialPortIo, BytesBothWaysAndReadTimeOut) {
    PtyDevice device;
    SerialPort port;
    ASSERT_EQ(port.open(device.path()), 0);
    ASSERT_EQ(port.setup(57600, SerialPort::StopBits::One), 0);
    // With output processing on, 0x0A could leave as 0x0D 0x0A. The wait below counts raw bytes,
    // so it works although 0x1C opens a frame that never completes here.
    for (int b : {0x1C, 0x0A, 0x11, 0x00}) ASSERT_EQ(port.writeByte(static_cast<unsigned char>(b), 1000), 0);
    ASSERT_TRUE(device.waitForBytes(4));
    EXPECT_EQ(device.received(), serialtest::bytes({0x1C, 0x0A, 0x11, 0x00}));

    device.send(serialtest::bytes({0x0D, 0x0A}));
    unsigned char b = 0;
    ASSERT_EQ(port.readByte(b, 1000), 0);
    EXPECT_EQ(b, 0x0D);  // no line-end translation
    ASSERT_EQ(port.readByte(b, 1000), 0);
    EXPECT_EQ(b, 0x0A);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.readByte(b, 30), ETIMEDOUT);
    // Only the lower bound is checked, since a busy machine may return later than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(SerialPortIo, PurgeDropsUnreadInput) {
    PtyDevice device;
    SerialPort port;
    ASSERT_EQ(port.open(device.path()), 0);
    ASSERT_EQ(port.setup(57600, SerialPort::StopBits::One), 0);
    device.send("stale");
    unsigned char b = 0;
    ASSERT_EQ(port.readByte(b, 1000), 0);  // the bytes have arrived
    // One byte of "stale" has been read, so four are left for purge to drop.
    ASSERT_EQ(port.purge(), 0);
    EXPECT_EQ(port.readByte(b, 20), ETIMEDOUT);
}

TEST(SerialPortLines, PtyWithoutModemLinesReadsAsCtsAndDsrOn) {
    PtyDevice device;
    SerialPort port;
    ASSERT_EQ(port.open(device.path()), 0);
    platform::ModemStatus st;
    ASSERT_EQ(port.modemStatus(st), 0);
    EXPECT_TRUE(st.cts);
    EXPECT_TRUE(st.dsr);
    EXPECT_EQ(port.raiseDtr(), 0);
}

TEST(SerialPortLines, InjectedLinesAreReported) {
    PtyDevice device;
    SerialPort port;
    auto lines = std::make_shared<serialtest::FakeModemLines>();
    port.setModemLines(lines);
    ASSERT_EQ(port.open(device.path()), 0);
    // The port shares this object with the test, so a change made after open shows at the next
    // modemStatus call.
    lines->cts = false;
    platform::ModemStatus st;
    ASSERT_EQ(port.modemStatus(st), 0);
    EXPECT_FALSE(st.cts);
    EXPECT_TRUE(st.dsr);
    lines->readable = false;
    EXPECT_NE(port.modemStatus(st), 0);
}
