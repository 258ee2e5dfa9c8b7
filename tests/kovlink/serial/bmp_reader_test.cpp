// Reading 1-bit BMP files and the three header rasters built from them.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "kovlink/BmpReader.h"
#include "kovlink/Lumor06FMException.h"
#include "serial_support.h"

using bmptest::Picture;
using kovlink::HeaderBitmap;
using serialtest::bytes;

namespace {

// The picture with its only black pixels at (0,0), (0,8) and (1,1).
Picture nineByTwo() { return Picture{{"#.......#", ".#......."}}; }

// Returns 0 when the file is accepted, otherwise the code of the Lumor06FMException. An exception
// of another type is not caught here and fails the test.
int codeOf(const std::string& path) {
    try {
        kovlink::readHeaderBitmap(path);
        return 0;
    } catch (const kovlink::Lumor06FMException& e) {
        return e.code;
    }
}

class BmpTest : public ::testing::Test {
  protected:
    serialtest::TempDir dir;
};

TEST_F(BmpTest, PixelsTopRowFirstWhiteIsOne) {
    const struct {
        const char* name;
        int headerSize;
        bool topDown;
        bool whiteFirst;
    } variants[] = {
        {"bottom-up", 40, false, false},
        {"top-down", 40, true, false},
        {"white palette entry first", 40, false, true},
        {"core header", 12, false, false},
        {"version 5 header", 124, true, true},
    };
    // Pixels are stored row by row, nine to a row without padding, so the black ones are the zeros
    // at indexes 0, 8 and 1 * 9 + 1 = 10. Row order, palette order and header size must not change
    // this vector.
    const std::vector<uint8_t> expected = {0, 1, 1, 1, 1, 1, 1, 1, 0,  //
                                           1, 0, 1, 1, 1, 1, 1, 1, 1};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        Picture p = nineByTwo();
        p.headerSize = v.headerSize;
        p.topDown = v.topDown;
        p.whiteFirst = v.whiteFirst;
        bmptest::write("p.bmp", p);
        const HeaderBitmap bm = kovlink::readHeaderBitmap("p.bmp");
        EXPECT_EQ(bm.width, 9);
        EXPECT_EQ(bm.height, 2);
        EXPECT_EQ(bm.pixels, expected);
    }
}

TEST_F(BmpTest, FilesThatAreNotOneBitBitmaps) {
    // With a 40-byte header the pixels start at 14 + 40 + 2 * 4 = 62. A nine-pixel row takes 2
    // bytes padded to 4, so the cut at 62 + 4 leaves one of two rows, and the cut at 56 ends
    // inside the palette.
    const struct {
        const char* name;
        std::string bytes;
        // Here 8 and 24 bits per pixel give -10104; the other cases, 2 bits per pixel included,
        // give -10201.
        int code;
    } cases[] = {
        {"24 bits per pixel", bmptest::encode(Picture{{"#.", ".#"}, 24}), -10104},
        {"8 bits per pixel", bmptest::encode(Picture{{"#.", ".#"}, 8}), -10104},
        {"compressed", bmptest::encode(Picture{{"#.", ".#"}, 1, 40, false, false, 1}), -10201},
        {"pixel data cut short", bmptest::encode(nineByTwo()).substr(0, 62 + 4), -10201},
        {"palette cut short", bmptest::encode(nineByTwo()).substr(0, 56), -10201},
        {"not a bitmap", "GIF89a" + std::string(60, '\0'), -10201},
        {"empty file", "", -10201},
        {"zero width", bmptest::encode(Picture{{"", ""}}), -10201},
        {"two bits per pixel", bmptest::encode(Picture{{"#.", ".#"}, 2}), -10201},
    };
    for (const auto& c : cases) {
        bmptest::write("f.bmp", c.bytes);
        EXPECT_EQ(codeOf("f.bmp"), c.code) << c.name;
    }
    EXPECT_EQ(codeOf("missing.bmp"), -10201);
    EXPECT_EQ(codeOf("."), -10201);  // a folder
}

TEST_F(BmpTest, RastersOfTheNineByTwoPicture) {
    bmptest::write("p.bmp", nineByTwo());
    const HeaderBitmap bm = kovlink::readHeaderBitmap("p.bmp");
    // The header holds 2 bytes per row and height + 7 = 9. Two rows pad to eight, which makes 16
    // data bytes: 0x80 0x80, then 0x40 0x00, then twelve zeros.
    EXPECT_EQ(kovlink::rowRaster(bm), bytes({2, 0, 9, 0, 0x80, 0x80, 0x40, 0}) + std::string(12, '\0'));
    // One byte holds eight rows of one column, the top row in the high bit: column 1 is black in
    // row 1 only, hence 0x40.
    EXPECT_EQ(kovlink::bandRaster(bm), bytes({9, 0, 1, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(kovlink::columnRaster(bm),
              bytes({2, 0, 1, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0x80}) + std::string(7, '\0'));
}

TEST_F(BmpTest, RastersPadRowsAndColumnsWithBlanks) {
    // 20 x 10, all black: rows pad to 16, columns to 24; the padding carries no dots.
    HeaderBitmap bm{20, 10, std::vector<uint8_t>(200, 0)};
    std::string row = bytes({3, 0, 17, 0});
    for (int r = 0; r < 16; ++r) row += r < 10 ? bytes({0xFF, 0xFF, 0xF0}) : std::string(3, '\0');
    EXPECT_EQ(kovlink::rowRaster(bm), row);

    // Rows 8 and 9 land in the top two bits of the second band, hence 0xC0. The width stays 20,
    // unpadded.
    const std::string band = bytes({20, 0, 2, 0}) + std::string(20, '\xFF') + std::string(20, '\xC0');
    EXPECT_EQ(kovlink::bandRaster(bm), band);

    std::string column = bytes({3, 0, 2, 0});
    for (int c = 0; c < 24; ++c) column += c < 20 ? bytes({0xFF, 0xC0}) : std::string(2, '\0');
    EXPECT_EQ(kovlink::columnRaster(bm), column);
}

TEST_F(BmpTest, HeaderBytesKeepTheLowEightBits) {
    // Sizes above 255 wrap in the header while the data stays complete: 250 + 7 = 257 becomes 1
    // and 300 becomes 44, yet 256 rows of 38 bytes or 32 bands of 300 bytes follow.
    HeaderBitmap bm{300, 250, std::vector<uint8_t>(300 * 250, 1)};
    const std::string row = kovlink::rowRaster(bm), band = kovlink::bandRaster(bm),
                      column = kovlink::columnRaster(bm);
    EXPECT_EQ(row.substr(0, 4), bytes({38, 0, (250 + 7) & 0xFF, 0}));
    EXPECT_EQ(row.size(), 4u + 256 * 38);
    EXPECT_EQ(band.substr(0, 4), bytes({300 & 0xFF, 0, 32, 0}));
    EXPECT_EQ(band.size(), 4u + 32 * 300);
    EXPECT_EQ(column.substr(0, 4), bytes({38, 0, 32, 0}));
    EXPECT_EQ(column.size(), 4u + 304 * 32);
}

}  // namespace
