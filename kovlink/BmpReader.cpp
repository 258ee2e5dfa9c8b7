/*
 * Turns an uncompressed 1-bit BMP file into one byte per pixel, top row first, and packs such
 * pixels into three device byte layouts. The reader loads the whole file, then checks headers,
 * palette and pixel area in that order before it touches the bytes each check covers. The palette
 * decides which of the two index values is white. The three raster functions share one four-byte
 * header and one pixel test, and differ only in the direction in which they gather eight dots into
 * a byte.
 */
#include "kovlink/BmpReader.h"

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "kovlink/Lumor06FMException.h"

namespace kovlink {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;

// Neither this nor u32 checks bounds; the caller must have made sure that the file reaches past
// the last byte read.
uint32_t u16(const std::vector<uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, std::size_t at) {
    // The top byte is made unsigned before the shift, since a value of 128 or more would otherwise
    // move into the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

[[noreturn]] void unreadable() { throw Lumor06FMException(kIoFailure); }

bool isDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A monochrome bitmap keeps a set bit for white: a palette colour counts as white when it is light.
bool isLight(uint8_t blue, uint8_t green, uint8_t red) {
    // The weights add up to 1000, so the limit is half of 255 * 1000. Pure green gives 587 * 255 =
    // 149685 and is light; pure red gives 76245 and is dark.
    return 299 * red + 587 * green + 114 * blue >= 127500;
}

// A position past the right or bottom edge counts as no dot. The rasters rely on this to fill up
// their last byte, so they need no edge checks of their own.
bool dot(const HeaderBitmap& bm, long r, long c) {
    return r < bm.height && c < bm.width && bm.pixels[static_cast<std::size_t>(r) * bm.width + c] == 0;
}

void appendHeader(std::string& out, long a, long b) {
    out += static_cast<char>(a & 0xFF);
    out += '\0';
    out += static_cast<char>(b & 0xFF);
    out += '\0';
}

}  // namespace

HeaderBitmap readHeaderBitmap(const std::string& fileName) {
    std::vector<uint8_t> file;
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) unreadable();
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) unreadable();
    } catch (const std::ios_base::failure&) {  // a folder, or a read error
        unreadable();
    }
    // The 26 bytes asked for here cover the fields of the short header, whose last one ends at
    // offset 25. The longer header is read only after its own check for 54 bytes.
    if (file.size() < kFileHeaderSize + kCoreHeaderSize || file[0] != 'B' || file[1] != 'M') unreadable();

    const uint32_t pixelOffset = u32(file, 10);
    const uint32_t headerSize = u32(file, kFileHeaderSize);
    long long width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = 0, colours = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == kCoreHeaderSize) {
        width = u16(file, 18);
        height = u16(file, 20);
        planes = u16(file, 22);
        bits = u16(file, 24);
        // Palette entries of this header have three bytes, without the fourth filler byte of the
        // later ones.
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && file.size() >= kFileHeaderSize + 40) {
        width = static_cast<int32_t>(u32(file, 18));
        // The sign must survive: a negative height marks a file that stores its top row first.
        height = static_cast<int32_t>(u32(file, 22));
        planes = u16(file, 26);
        bits = u16(file, 28);
        compression = u32(file, 30);
        colours = u32(file, 46);
    } else {
        unreadable();
    }
    // The lower limit on height keeps out the one negative value whose opposite does not fit an
    // int.
    if (width <= 0 || height == 0 || width > INT_MAX || height < -INT_MAX || planes != 1 || !isDepth(bits)) {
        unreadable();
    }
    // Comes after the plausibility checks and before the compression check: a depth of 24 is
    // reported as not monochrome, even when compressed, while a depth of 5 is already refused as
    // unreadable.
    if (bits != 1) throw Lumor06FMException(kBitmapNotMono);
    if (compression != 0) unreadable();

    const bool topDown = height < 0;
    const long long rows = topDown ? -height : height;
    // Zero stands for the full palette, and a 1-bit pixel can pick only the first two entries of a
    // longer one.
    if (colours == 0 || colours > 2) colours = 2;
    const std::size_t paletteAt = kFileHeaderSize + headerSize;
    if (paletteAt + colours * paletteEntry > file.size()) unreadable();
    // With a palette of a single entry, index 1 keeps the default of white.
    bool light[2] = {false, true};
    for (uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = paletteAt + i * paletteEntry;
        light[i] = isLight(file[at], file[at + 1], file[at + 2]);
    }

    // Rows are padded to four bytes; the file must hold all of them.
    const unsigned long long stride = ((static_cast<unsigned long long>(width) + 31) / 32) * 4;
    // The offset is tested first so that the subtraction cannot wrap. Passing this also bounds the
    // allocation below to eight pixels per byte of the file.
    if (pixelOffset > file.size() || stride * rows > file.size() - pixelOffset) unreadable();

    HeaderBitmap bm;
    bm.width = static_cast<int>(width);
    bm.height = static_cast<int>(rows);
    bm.pixels.resize(static_cast<std::size_t>(width) * rows);
    for (long long r = 0; r < rows; ++r) {
        // Without the top-down mark the file begins with the bottom row: of three rows, output row
        // 0 comes from stored row 2.
        const std::size_t row = pixelOffset + (topDown ? r : rows - 1 - r) * stride;
        for (long long c = 0; c < width; ++c) {
            // The leftmost pixel sits in the highest bit: column 10 is bit 5 of the row's second
            // byte.
            const int index = (file[row + c / 8] >> (7 - c % 8)) & 1;
            bm.pixels[r * width + c] = light[index] ? 1 : 0;
        }
    }
    return bm;
}

std::string rowRaster(const HeaderBitmap& bm) {
    const long w = bm.width, h = bm.height;
    std::string out;
    appendHeader(out, (w + 7) / 8, h + 7);
    // Rounded up to whole groups of eight rows: a height of 10 gives 16 rows, the last six blank.
    const long rows = (h + 7) / 8 * 8;
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < w; c += 8) {
            unsigned char byte = 0;
            for (int i = 0; i < 8; ++i)
                if (dot(bm, r, c + i)) byte |= 0x80 >> i;
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Within a band the bytes run left to right, and bit 7 is the top row of the band. A height of 10
// gives two bands, the second with its six low bits clear.
std::string bandRaster(const HeaderBitmap& bm) {
    const long w = bm.width, h = bm.height;
    std::string out;
    appendHeader(out, w, (h + 7) / 8);
    for (long r = 0; r < h; r += 8) {
        for (long c = 0; c < w; ++c) {
            unsigned char byte = 0;
            for (int i = 0; i < 8; ++i)
                if (dot(bm, r + i, c)) byte |= 0x80 >> i;
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string columnRaster(const HeaderBitmap& bm) {
    const long w = bm.width, h = bm.height;
    std::string out;
    appendHeader(out, (w + 7) / 8, (h + 7) / 8);
    // A width of 10 gives 16 columns, the last six all zero bytes, to match the width in the
    // header, which counts groups of eight.
    const long columns = (w + 7) / 8 * 8;
    for (long c = 0; c < columns; ++c) {
        for (long r = 0; r < h; r += 8) {
            unsigned char byte = 0;
            for (int i = 0; i < 8; ++i)
                if (dot(bm, r + i, c)) byte |= 0x80 >> i;
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace kovlink
