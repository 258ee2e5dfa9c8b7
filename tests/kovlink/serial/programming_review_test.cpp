// Device programming exports over a serial line: converted texts and the block framing of header loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "kovlink/BmpReader.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/SerialDriver.h"
#include "serial_support.h"

using serialtest::bytes;
using serialtest::PtyDevice;
using serialtest::Unit;
using namespace std::string_literals;

namespace {

// The tables hold frames without their last byte; this adds it as the XOR of everything before it.
std::string withCheck(const std::string& frame) {
    return frame + static_cast<char>(serialtest::xorOf(frame));
}

// Single bytes get no answer; a frame or a block gets one ACK, which lets the sender go on.
std::string ack(const Unit& u) { return u.kind == Unit::Byte ? "" : "\x06"; }

class SerialProgrammingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SerialDriver::waits.replySliceMs = 10;
        // A device that stays silent longer than this with CTS on counts as busy, so the scripted
        // ACK has to arrive within 200 ms.
        SerialDriver::waits.busyMs = 200;
        SerialDriver::waits.queryDelayMs = 1;
    }
    void TearDown() override {
        // The test's PtyDevice is a local of the test body and is already gone when this runs.
        closeFM();
        SerialDriver::waits = {};
    }
    using SerialDriver = kovlink::SerialDriver;
    serialtest::TempDir dir;
};

// Each field ends in a zero byte and the frame in 0x04. Password, header text and dkp are
// converted from Windows-1250 to CP852, so 0x8A goes out as 0xE6; the VAT letter 0xC8 is not.
TEST_F(SerialProgrammingTest, TextFieldsGoOutInTheDeviceCodePage) {
    PtyDevice device(ack);
    ASSERT_EQ(openFM(device.path().c_str()), 0);
    const struct {
        const char* name;
        std::function<int()> call;
        std::string frame;  // without the check byte
    } cases[] = {
        {"header text and password",
         [] {
             return setHeader(1, "\x8A", 2,
                              "\xC8"
                              "aj");
         },
         bytes({0x1C, 1, 0xBC, 0xE6, 0, '2', 0, 0xAC, 'a', 'j', 0, 4})},
        {"dkp", [] { return fiscalization(1, "p", "\xE8"); }, bytes({0x1C, 1, 0xB0, 'p', 0, 0x9F, 0, 4})},
        {"VAT letter sent as given", [] { return setVAT(1, "p", '\xC8', 20, 0.5); },
         bytes({0x1C, 1, 0xBE, 'p', 0, 0xC8, 0, '2', '0', 0, '0', '.', '5', 0, 4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = device.frames().size();
        ASSERT_EQ(c.call(), 0);
        const auto frames = device.frames();
        // Exactly one new frame per call, so a retry would fail here.
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back(), withCheck(c.frame));
    }
}

TEST_F(SerialProgrammingTest, SingleImageLoadsEndWithEtx) {
    // Band raster of 149 x 32: 4 + 4 * 149 = 600 bytes, three blocks.
    bmptest::write("wide.bmp", bmptest::blank(149, 32));
    PtyDevice device(ack);
    ASSERT_EQ(openFM(device.path().c_str()), 0);
    ASSERT_EQ(prepareGraphicHeader(5, "wide.bmp"), 0);
    const std::string band = kovlink::bandRaster(kovlink::readHeaderBitmap("wide.bmp"));
    // Must hold before the substr calls below: 32 rows make 4 bands of 149 bytes, plus the 4
    // header bytes.
    ASSERT_EQ(band.size(), 600u);
    ASSERT_EQ(loadGHMMC1(1, 5, 3), 0);
    EXPECT_EQ(device.frames(),
              std::vector<std::string>{withCheck(bytes({0x1C, 1, 0xD2, '5', 0, '3', 0, 4}))});
    // Only the final block, the 88 bytes from offset 512, closes with 0x03; the full ones before
    // it close with 0x17.
    const std::vector<std::string> expected = {serialtest::block(band.substr(0, 256), 0x17),
                                               serialtest::block(band.substr(256, 256), 0x17),
                                               serialtest::block(band.substr(512), 0x03)};
    EXPECT_EQ(device.blocks(), expected);
}

}  // namespace
