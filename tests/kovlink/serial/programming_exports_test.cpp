// Device programming exports against the simulated PPEKK over TCP, and the graphic-header loads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "kovlink/BmpReader.h"
#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/SerialDriver.h"
#include "serial_support.h"
#include "tests/support/kovlink_fixture.h"
#include "tests/support/ppekk_sim.h"

using serialtest::bytes;
using serialtest::PtyDevice;
using serialtest::Unit;
using namespace std::string_literals;

namespace {

// The literal is split because a hex escape takes in every hex digit after it, and the letter a is
// one.
const std::string kCajCp1250 =
    "\xC8"
    "aj";

// Reads the bytes unchanged, so the CR LF line ends stay visible to the callers. A file that
// cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Expects the log to end in CR LF: it drops those two bytes, then returns what follows the CR LF
// before them. "a\r\nb\r\n" gives "b", and a log of one line comes back whole.
std::string lastLogLine() {
    std::string log = readFile("fmlog.txt");
    if (log.size() >= 2) log.resize(log.size() - 2);
    const auto cut = log.rfind("\r\n");
    return cut == std::string::npos ? log : log.substr(cut + 2);
}

class ProgrammingTest : public ::testing::Test {
  protected:
    // A failed open ends the test before its body, so the bodies can rely on a current session and
    // driver.
    void SetUp() override { ASSERT_EQ(openFM(sim.address().c_str()), 0); }
    // Runs before the members are destroyed, so the link is closed while the simulator still
    // exists.
    void TearDown() override { closeFM(); }

    serialtest::TempDir dir;
    kovlink_test::ShortSilenceWaits shortWaits;
    ppekk::Sim sim;
};

// Each row pins the exact field texts of one command. The VAT value is cut toward zero (20.9 gives
// 20, -0.5 gives 0), and the constant is printed with six significant digits, or as an empty field
// when negative. The _int variants take hundredths for VAT (1667 is 16.67) and ten-thousandths for
// the rate (301260 is 30.1260). An empty letter in setVAT_str yields two empty fields, five in
// all.
TEST_F(ProgrammingTest, CommandsAndTheirFields) {
    const struct {
        const char* name;
        std::function<int()> call;
        // The device number as it arrives in the command, which is the low byte of the argument:
        // 0x1FF arrives as 0xFF.
        int device;
        unsigned char code;
        std::vector<std::string> fields;
    } cases[] = {
        {"fiscalization", [] { return fiscalization(1, "pw", "DKP7"); }, 1, 0xB0, {"pw", "DKP7"}},
        {"setDateTime", [] { return setDateTime(2, "01.02.2024 10:00"); }, 2, 0xBF, {"01.02.2024 10:00"}},
        {"setVAT negative constant",
         [] { return setVAT(1, "pw", 'A', 20.9, -1); },
         1,
         0xBE,
         {"pw", "A", "20", ""}},
        {"setVAT truncates",
         [] { return setVAT(1, "pw", 'B', 19.99, 16.67); },
         1,
         0xBE,
         {"pw", "B", "19", "16.67"}},
        {"setVAT general format",
         [] { return setVAT(1, "pw", 'C', -0.5, 1234567.0); },
         1,
         0xBE,
         {"pw", "C", "0", "1.23457e+06"}},
        {"setVAT zero constant",
         [] { return setVAT(1, "pw", 'D', 10, 0.2); },
         1,
         0xBE,
         {"pw", "D", "10", "0.2"}},
        {"setVAT_str first byte",
         [] { return setVAT_str(1, "pw", "Dx", 5, 0); },
         1,
         0xBE,
         {"pw", "D", "5", "0"}},
        {"setVAT_str empty letter",
         [] { return setVAT_str(1, "pw", "", 5, 0); },
         1,
         0xBE,
         {"pw", "", "", "5", "0"}},
        {"setVAT_int hundredths",
         [] { return setVAT_int(1, "pw", "A", 2000, 1667); },
         1,
         0xBE,
         {"pw", "A", "20", "16.67"}},
        {"setVAT_int negative",
         [] { return setVAT_int(1, "pw", "A", 2050, -100); },
         1,
         0xBE,
         {"pw", "A", "20", ""}},
        {"setParameter", [] { return setParameter(1, "pw", 12, -3); }, 1, 0xBD, {"pw", "12", "-3"}},
        {"setHeader unconverted over TCP",
         [] { return setHeader(1, "pw", 2, kCajCp1250.c_str()); },
         1,
         0xBC,
         {"pw", "2", kCajCp1250}},
        {"setAdditionalHeader", [] { return setAdditionalHeader(3, "top"); }, 3, 0xC1, {"top"}},
        {"setAdditionalFooter", [] { return setAdditionalFooter(1, "bottom"); }, 1, 0xC2, {"bottom"}},
        {"setEuroExchangeRate", [] { return setEuroExchangeRate(1, 30.126); }, 1, 0xB2, {"30.1260"}},
        {"setEuroExchangeRate_int", [] { return setEuroExchangeRate_int(1, 301260); }, 1, 0xB2, {"30.1260"}},
        {"device low byte", [] { return setParameter(0x1FF, "", 1, 0); }, 0xFF, 0xBD, {"", "1", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous row, so that the count below covers this call alone.
        sim.clear();
        ASSERT_EQ(c.call(), 0);
        const auto commands = sim.commands();
        // Has to be fatal, because the checks after it index the first command.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].device, c.device);
        EXPECT_EQ(commands[0].code, c.code);
        EXPECT_EQ(commands[0].fields, c.fields);
    }
}

// A refused command returns the device's own byte, a positive number, whereas the library's
// failures in these tests are negative codes such as -10201.
TEST_F(ProgrammingTest, RefusalReturnsTheDeviceErrorByte) {
    sim.refuse(0xBE, 0x21);
    EXPECT_EQ(setVAT(1, "pw", 'A', 20, 0), 0x21);
    sim.refuse(0xD0, 0x22);
    EXPECT_EQ(loadGHMMC(1, 1, 0), 0x22);
    EXPECT_TRUE(sim.blocksReceived().empty());  // no image after a refused command
}

TEST_F(ProgrammingTest, CallLogLinesMaskThePassword) {
    const struct {
        std::function<int()> call;
        // Compared byte for byte, including the names that run straight into "device". The log
        // shows the caller's 20.5 although the command field would be cut to 20; setVAT_int logs
        // its values already divided by 100, while setEuroExchangeRate_int logs the raw 301260.
        const char* line;
    } cases[] = {
        {[] { return setVAT(1, "secret", 'A', 20.5, 16.67); },
         "setVATdevice 1, password *****, vat A, vatValue 20.5, reverseConstant 16.67"},
        {[] { return setVAT_int(1, "secret", "B", 2000, 1667); },
         "setVAT_intdevice 1, password *****, vat B, vatValue 20, reverseConstant 16.67"},
        {[] { return setParameter(1, "secret", 4, 5); },
         "setParameterdevice 1, password *****, paramNumber 4, paramValue 5"},
        {[] { return fiscalization(1, "secret", "D1"); }, "fiscalizationdevice 1, password *****, dkp D1"},
        {[] { return setHeader(1, "secret", 2, "Hi"); },
         "setHeader device 1, password *****, rowNumber 2, text Hi"},
        {[] { return setEuroExchangeRate_int(1, 301260); },
         "setEuroExchangeRate_int device 1, exchangeRate_2 301260"},
        {[] { return prepareGraphicHeader(3, "none.bmp"); },
         "prepareGraphicHeader imageIndex 3, fileName none.bmp"},
        {[] { return loadGHNV(1, 7, 1, 2, 3, 4, 5, 6); },
         "loadGHNV device 1, imageCount 7, leftSpacing1 1, leftSpacing2 2, leftSpacing3 3, leftSpacing4 4, "
         "leftSpacing5 5, leftSpacing6 6"},
    };
    for (const auto& c : cases) {
        // The result is ignored on purpose: none.bmp does not exist and seven images are too many,
        // yet both calls must still leave their log line.
        c.call();
        EXPECT_EQ(lastLogLine(), c.line);
        // Searches the whole log, so text written by the earlier calls is covered as well. The
        // comparison above shows that the log is not simply empty.
        EXPECT_EQ(readFile("fmlog.txt").find("secret"), std::string::npos);
    }
}

TEST_F(ProgrammingTest, PreparedImagesGoOutWithTheLoads) {
    bmptest::write("a.bmp", bmptest::Picture{{"#.......#", ".#......."}});
    bmptest::write("b.bmp", bmptest::blank(16, 16));
    // Captures the output of the first prepare only; the second one runs after the capture has
    // ended.
    testing::internal::CaptureStderr();
    ASSERT_EQ(prepareGraphicHeader(1, "a.bmp"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Path: a.bmp\nOK\n");
    ASSERT_EQ(prepareGraphicHeader(1, "b.bmp"), 0);  // index 1 keeps its first picture

    // The expected images come from the library's own raster functions, so this test proves which
    // raster and which index a load uses, while BmpTest pins the bytes themselves.
    const auto a = kovlink::readHeaderBitmap("a.bmp");
    const struct {
        std::function<int()> load;
        unsigned char code;
        // Index 9 was never prepared, and the load still succeeds with four zero bytes as its
        // image.
        std::string image;
    } cases[] = {
        {[] { return loadGHMMC(1, 1, 4); }, 0xD0, kovlink::rowRaster(a)},
        {[] { return loadGHMMC1(1, 1, 4); }, 0xD2, kovlink::bandRaster(a)},
        {[] { return loadGHMMC(1, 9, 4); }, 0xD0, std::string(4, '\0')},
    };
    for (const auto& c : cases) {
        sim.clear();
        ASSERT_EQ(c.load(), 0);
        ASSERT_EQ(sim.commands().size(), 1u);
        EXPECT_EQ(sim.commands()[0].code, c.code);
        EXPECT_EQ(sim.commands()[0].fields[1], "4");
        // One block per image is right here because the rasters are small: 20 bytes for the rows
        // and 13 for the bands, below the block size of 256.
        EXPECT_EQ(sim.blocksReceived(), std::vector<std::string>{c.image});
    }
    // The header bitmap is the picture loaded last, even when its index was taken.
    EXPECT_EQ(kovlink::processState().currentSession->headerBitmap.width, 16);
}

TEST_F(ProgrammingTest, LongImagesGoOutIn256ByteBlocks) {
    bmptest::write("wide.bmp", bmptest::blank(200, 20));  // row raster: 4 + 25 * 24 = 604 bytes
    ASSERT_EQ(prepareGraphicHeader(2, "wide.bmp"), 0);
    ASSERT_EQ(loadGHMMC(1, 2, 0), 0);
    const auto blocks = sim.blocksReceived();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 256u);
    EXPECT_EQ(blocks[1].size(), 256u);
    // The remainder: 604 - 2 * 256 = 92.
    EXPECT_EQ(blocks[2].size(), 92u);
    // The raster header travels inside the first block: 200 / 8 = 25 bytes per row, and 20 + 7 =
    // 27.
    EXPECT_EQ(blocks[0].substr(0, 4), bytes({25, 0, 27, 0}));
}

TEST_F(ProgrammingTest, FailedPreparesLeaveTheStoresAlone) {
    bmptest::write("good.bmp", bmptest::blank(8, 8));
    bmptest::write("colour.bmp", bmptest::Picture{{"#.", ".#"}, 24});
    ASSERT_EQ(prepareGraphicHeader(1, "good.bmp"), 0);
    // Starts after the good prepare, so its output stays out of the comparison below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepareGraphicHeader(2, "colour.bmp"), -10104);
    EXPECT_EQ(prepareGraphicHeader(3, "missing.bmp"), -10201);
    // OK does not mean that the picture was accepted: it is printed for the 24-bit file that ends
    // in -10104, but not for the missing one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Path: colour.bmp\nOK\nPath: missing.bmp\n");
    const auto& s = *kovlink::processState().currentSession;
    // One successful prepare puts one image into each of the three stores, so a size of 1 means
    // that neither failed call added anything.
    EXPECT_EQ(s.ghmmcImages.size(), 1u);
    EXPECT_EQ(s.ghmmc1Images.size(), 1u);
    EXPECT_EQ(s.ghnvImages.size(), 1u);
    EXPECT_EQ(s.headerBitmap.width, 8);
}

// The second field joins all six spacings, whatever the image count, each padded to at least two
// digits: 5, 12, 0, 7, 100, 3 gives 05 12 00 07 100 03. Image 1 is the one prepared under index 1
// and goes out as its column raster; the others go as four zero bytes. A negative count is sent as
// it is, with no images.
TEST_F(ProgrammingTest, MultiImageLoad) {
    bmptest::write("a.bmp", bmptest::Picture{{"#.......#", ".#......."}});
    ASSERT_EQ(prepareGraphicHeader(1, "a.bmp"), 0);
    const std::string column = kovlink::columnRaster(kovlink::readHeaderBitmap("a.bmp"));
    const struct {
        const char* name;
        std::function<int()> load;
        std::vector<std::string> fields;  // empty: no command at all
        std::vector<std::string> images;
    } cases[] = {
        {"two images, the second never prepared",
         [] { return loadGHNV(1, 2, 5, 12, 0, 7, 100, 3); },
         {"2", "0512000710003"},
         {column, std::string(4, '\0')}},
        {"six images, spacings around ten",
         [] { return loadGHNV(1, 6, 9, 10, 11, 0, 99, 10); },
         {"6", "091011009910"},
         {column, std::string(4, '\0'), std::string(4, '\0'), std::string(4, '\0'), std::string(4, '\0'),
          std::string(4, '\0')}},
        {"no image", [] { return loadGHNV(1, 0, 0, 0, 0, 0, 0, 0); }, {"0", "000000000000"}, {}},
        {"negative count", [] { return loadGHNV(1, -3, 0, 0, 0, 0, 0, 0); }, {"-3", "000000000000"}, {}},
        {"more than six", [] { return loadGHNV(1, 7, 0, 0, 0, 0, 0, 0); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clear();
        // Holds for seven images too: that call returns 0 although it sends nothing.
        EXPECT_EQ(c.load(), 0);
        const auto commands = sim.commands();
        if (c.fields.empty()) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].code, 0xD1);
        EXPECT_EQ(commands[0].fields, c.fields);
        EXPECT_EQ(sim.blocksReceived(), c.images);
    }
}

// Uses no fixture, so no link is opened. The bitmap is a valid one because a missing file would
// also give -10201 and hide the reason for the failure.
TEST(ProgrammingWithoutSession, NothingToPrepareOrLoad) {
    serialtest::TempDir dir;
    bmptest::write("a.bmp", bmptest::blank(8, 8));
    EXPECT_EQ(prepareGraphicHeader(1, "a.bmp"), -10201);
    EXPECT_EQ(loadGHMMC(1, 1, 0), -10201);
    EXPECT_EQ(setVAT(1, "pw", 'A', 20, 0), -10201);
}

// Appends the XOR check byte, computed over the whole frame passed in, from the leading 0x1C to
// the closing 0x04.
std::string withCheck(const std::string& frame) {
    return frame + static_cast<char>(serialtest::xorOf(frame));
}

// Device script that answers frames and blocks with ACK and stays silent on single bytes.
std::string ack(const Unit& u) { return u.kind == Unit::Byte ? "" : "\x06"; }

// Over a serial line: texts go out converted, header loads go out in blocks with ETX on the last image, and
// a failed image transfer is reported.
class SerialHeaderLoadTest : public ::testing::Test {
  protected:
    // Does not open the link: each test first creates its own PtyDevice and then opens its path.
    // The waits are shared by all serial links, so they are set before that.
    void SetUp() override {
        SerialDriver::waits.replySliceMs = 10;
        SerialDriver::waits.busyMs = 5000;
        SerialDriver::waits.queryDelayMs = 1;
    }
    void TearDown() override {
        closeFM();
        // Restores the default waits, which would otherwise stay changed for later tests in the
        // same process.
        SerialDriver::waits = {};
    }
    using SerialDriver = kovlink::SerialDriver;
    serialtest::TempDir dir;
};

TEST_F(SerialHeaderLoadTest, OnlyTheLastImageEndsWithEtx) {
    PtyDevice device([](const Unit& u) { return u.kind == Unit::Byte ? "" : "\x06"s; });
    ASSERT_EQ(openFM(device.path().c_str()), 0);
    // Nothing was prepared, so each of the three images is four zero bytes and fits one block. The
    // closing byte therefore marks the end of the whole load, not of each image.
    EXPECT_EQ(loadGHNV(1, 3, 0, 0, 0, 0, 0, 0), 0);
    const auto blocks = device.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::string zeros(4, '\0');
    EXPECT_EQ(blocks[0], serialtest::block(zeros, 0x17));
    EXPECT_EQ(blocks[1], serialtest::block(zeros, 0x17));
    EXPECT_EQ(blocks[2], serialtest::block(zeros, 0x03));
}

TEST_F(SerialHeaderLoadTest, FailedImageTransferIsNotReportedAsSuccess) {
    PtyDevice device([](const Unit& u) {
        // The command itself is accepted, so the failure can only come from the image transfer
        // that follows it.
        if (u.kind == Unit::Frame) return "\x06"s;
        return u.kind == Unit::Block ? "\x15\x01"s : ""s;
    });
    ASSERT_EQ(openFM(device.path().c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadGHNV(1, 2, 0, 0, 0, 0, 0, 0), -10001);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumor error -10001\n");
    EXPECT_EQ(device.blocks().size(), 3u);  // the first image, three times; the second never goes
}

// Over TCP the same header text goes out unconverted. Here Windows-1250 becomes CP852: 0x8A turns
// into 0xE6, 0xC8 into 0xAC and 0xE8 into 0x9F. The VAT letter is the exception and keeps its
// 0xC8.
TEST_F(SerialHeaderLoadTest, TextFieldsGoOutInTheDeviceCodePage) {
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
        // The device keeps its frames across the rows, so the count is taken before each call; one
        // more afterwards also shows that nothing was sent twice.
        const std::size_t before = device.frames().size();
        ASSERT_EQ(c.call(), 0);
        const auto frames = device.frames();
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back(), withCheck(c.frame));
    }
}

TEST_F(SerialHeaderLoadTest, SingleImageLoadsEndWithEtx) {
    // Band raster of 149 x 32: 4 + 4 * 149 = 600 bytes, three blocks.
    bmptest::write("wide.bmp", bmptest::blank(149, 32));
    PtyDevice device(ack);
    ASSERT_EQ(openFM(device.path().c_str()), 0);
    ASSERT_EQ(prepareGraphicHeader(5, "wide.bmp"), 0);
    const std::string band = kovlink::bandRaster(kovlink::readHeaderBitmap("wide.bmp"));
    ASSERT_EQ(band.size(), 600u);
    ASSERT_EQ(loadGHMMC1(1, 5, 3), 0);
    // A single command announces the load, with index 5 and the third argument 3 as its fields.
    EXPECT_EQ(device.frames(),
              std::vector<std::string>{withCheck(bytes({0x1C, 1, 0xD2, '5', 0, '3', 0, 4}))});
    // The 600 bytes split into 256, 256 and 88. The first two blocks close with 0x17 because more
    // follows, the last with 0x03.
    const std::vector<std::string> expected = {serialtest::block(band.substr(0, 256), 0x17),
                                               serialtest::block(band.substr(256, 256), 0x17),
                                               serialtest::block(band.substr(512), 0x03)};
    EXPECT_EQ(device.blocks(), expected);
}

}  // namespace
