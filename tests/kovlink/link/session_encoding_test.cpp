// Field encoding of command frames and the Windows-1250 / CP852 conversion.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kovlink/CodePageConverter.h"
#include "kovlink/CommandFrame.h"
#include "kovlink/DeviceSession.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/TcpDriver.h"
#include "ppekk_sim.h"

namespace kovlink {
namespace {

// Checks the bytes that leave for the device and the text that comes back, for the most part
// without a connection. The fixture's driver is never opened, since a session needs just a driver
// pointer to build frames; the driver stands before the session so that this pointer stays valid
// for the session's whole life. A test sets the converter or the name padding on the session first
// and then builds the frame or name that depends on it. The last test opens a real link to a
// simulated device to look at the socket itself.
class Encoding : public ::testing::Test {
  protected:
    TcpDriver driver{"127.0.0.1:1"};
    DeviceSession session{&driver};
    std::string fieldsOf(const CommandFrame& f) {
        const std::string b = f.bytes();
        // The length is the size less three head bytes and one end byte: a frame holding just the
        // field "0" and its zero has 6 bytes and gives substr(3, 2).
        return b.substr(3, b.size() - 4);  // between the code and the 04
    }
};

// 1.005 has no exact double and is stored slightly below that value, so two places give 1.00 and
// not 1.01. A small negative number keeps its sign when it rounds to zero.
TEST(FormatDecimal, FixedNotation) {
    struct Case {
        double v;
        int n;
        const char* text;
    } cases[] = {{-0.004, 2, "-0.00"},  {1234567.891, 2, "1234567.89"},
                 {1.005, 2, "1.00"},    {0.5, 2, "0.50"},
                 {-1.5, 2, "-1.50"},    {1.5, 3, "1.500"},
                 {0.0, 2, "0.00"},      {48.1234567891, 10, "48.1234567891"},
                 {1.23456, 4, "1.2346"}};
    for (const auto& c : cases) EXPECT_EQ(formatDecimal(c.v, c.n), c.text) << c.v;
}

TEST_F(Encoding, FieldKinds) {
    // 257 is 0x101; the frame's device byte takes the low byte, 0x01.
    CommandFrame f(session, 257, 0x31);
    f.integer(0)
        .integer(-12)
        .padded(7)
        .padded(12345)
        .padded(-5)
        .character('A')
        .character('\0')
        .decimal(-0.004, 2)
        .raw("r");
    const std::string b = f.bytes();
    EXPECT_EQ(b.substr(0, 3), std::string("\x1C\x01\x31"));
    // The length 34 is given because a string built from the bare literal would end at its first
    // zero byte. The literal is split after some zeros because \0 followed by octal digits would
    // be read as one escape. Padding to four places counts the minus sign, so -5 becomes 00-5.
    EXPECT_EQ(fieldsOf(f), std::string("0\0-12\0"
                                       "0007\0"
                                       "12345\0"
                                       "00-5\0A\0\0\0-0.00\0r\0",
                                       34));
    EXPECT_EQ(b.back(), '\x04');
}

TEST_F(Encoding, TextFollowsTheLinkKind) {
    session.converter.enabled = false;
    // The literal is split because a hex escape runs on over following hex digits, and the letter
    // a is one.
    EXPECT_EQ(fieldsOf(CommandFrame(session, 1, 0x40)
                           .text("\xC8"
                                 "aj")),
              std::string("\xC8"
                          "aj\0",
                          4));
    session.converter.enabled = true;
    EXPECT_EQ(fieldsOf(CommandFrame(session, 1, 0x40)
                           .text("\xC8"
                                 "aj")),
              std::string("\xAC"
                          "aj\0",
                          4));
    // The euro sign has no CP852 place and goes unchanged; raw fields are never converted.
    EXPECT_EQ(fieldsOf(CommandFrame(session, 1, 0x40).text("\x80").raw("\xC8")),
              std::string("\x80\0\xC8\0", 4));
}

TEST(Converter, TableHasThePairsOfBothCodePages) {
    CodePageConverter c;
    // 99 is the 128 bytes of the upper half less the 29 that have no partner.
    EXPECT_EQ(c.toDevice.size(), 99u);
    EXPECT_EQ(c.fromDevice.size(), 99u);
    struct Pair {
        unsigned char win, cp;
    } pairs[] = {{0x8A, 0xE6}, {0xE8, 0x9F}, {0xFB, 0xFB}, {0xC8, 0xAC}, {0x9A, 0xE7}, {0xA0, 0xFF}};
    for (const auto& p : pairs) {
        EXPECT_EQ(c.toDevice.at(p.win), p.cp);
        EXPECT_EQ(c.fromDevice.at(p.cp), p.win);
    }
    for (int b : {0x80, 0x81, 0x89, 0x8B, 0x90, 0x99, 0x9B, 0xA6, 0xA9, 0xAE, 0xB1, 0xB5, 0xB6, 0xB7})
        EXPECT_EQ(c.toDevice.count(static_cast<unsigned char>(b)), 0u) << b;
    for (int b : {0xB0, 0xB4, 0xB9, 0xBC, 0xBF, 0xC0, 0xC5, 0xC8, 0xCE, 0xD9, 0xDC, 0xDF, 0xFE})
        EXPECT_EQ(c.fromDevice.count(static_cast<unsigned char>(b)), 0u) << b;
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(c.toDevice.count(static_cast<unsigned char>(b)), 0u);
}

TEST(Converter, ExactlyTheTwentyNineUnpairedBytesOnEachSide) {
    CodePageConverter c;
    const std::vector<int> noPairWin = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
                                        0x8B, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,
                                        0x99, 0x9B, 0xA6, 0xA9, 0xAE, 0xB1, 0xB5, 0xB6, 0xB7};
    const std::vector<int> noPairCp = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF,
                                       0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB,
                                       0xCC, 0xCD, 0xCE, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xFE};
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const bool winPaired = std::find(noPairWin.begin(), noPairWin.end(), b) == noPairWin.end();
        const bool cpPaired = std::find(noPairCp.begin(), noPairCp.end(), b) == noPairCp.end();
        EXPECT_EQ(c.toDevice.count(byte), winPaired ? 1u : 0u) << std::hex << b;
        EXPECT_EQ(c.fromDevice.count(byte), cpPaired ? 1u : 0u) << std::hex << b;
        // Converting there and back returns every byte, paired or not.
        const std::string one(1, static_cast<char>(byte));
        // An unpaired byte goes out unchanged but is read as a device byte on the way back. 0x80
        // has a partner on the device side alone, so it returns converted; 0xB1 has none on either
        // side and returns as it was.
        EXPECT_EQ(c.fromDeviceText(c.toDeviceText(one)), winPaired ? one : c.fromDeviceText(one))
            << std::hex << b;
    }
}

TEST_F(Encoding, AnswerConversion) {
    session.converter.enabled = true;
    EXPECT_EQ(session.convertFromDevice("\x9F\xE7\xC4\r\n"), "\xE8\x9A\xC4\r\n");
    session.converter.enabled = false;
    EXPECT_EQ(session.convertFromDevice("\x9F\xE7"), "\x9F\xE7");
}

TEST_F(Encoding, AutoTwoLinePadsItemNames) {
    EXPECT_EQ(itemName(session, "Chlieb"), "Chlieb");
    session.autoTwoLine = true;
    // The padded width is 40: 6 letters and 34 blanks. A longer name is neither padded nor cut.
    EXPECT_EQ(itemName(session, "Chlieb"), "Chlieb" + std::string(34, ' '));
    const std::string longName(45, 'n');
    EXPECT_EQ(itemName(session, longName), longName);
}

// The name is split at the first colon, so later colons stay in the port text. A missing or empty
// port becomes 64000.
TEST(TcpName, HostAndPort) {
    struct Case {
        const char* name;
        const char* host;
        const char* port;
    } cases[] = {{"127.0.0.1:30000", "127.0.0.1", "30000"},
                 {"127.0.0.1", "127.0.0.1", "64000"},
                 {"127.0.0.1:", "127.0.0.1", "64000"},
                 {"a:b:c", "a", "b:c"},
                 {"com3", "com3", "64000"}};
    for (const auto& c : cases) {
        std::string host, port;
        TcpDriver::splitName(c.name, host, port);
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

TEST(TcpLink, ConnectsWithoutNagleAndForgetsTheSocketOnClose) {
    ppekk::Sim sim;
    TcpDriver d(sim.address());
    d.open();
    ASSERT_TRUE(d.opened);
    int flag = 0;
    socklen_t len = sizeof flag;
    ASSERT_EQ(::getsockopt(d.socketHandle, IPPROTO_TCP, TCP_NODELAY, &flag, &len), 0);
    // Any non-zero value means the option is on.
    EXPECT_NE(flag, 0);
    d.close();
    EXPECT_FALSE(d.opened);
    EXPECT_EQ(d.socketHandle, -1);
    EXPECT_THROW(d.writeRaw("x", 1), Lumor06FMException);
}

}  // namespace
}  // namespace kovlink
