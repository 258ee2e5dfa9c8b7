// Writes small BMP files for the header-image tests; pictures are rows of '#' (black) and '.' (white).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bmptest {

// Turns a text drawing into the bytes of a BMP file and writes them to disk. encode() builds the
// info header, palette and pixel rows separately, because the file header in front of them needs
// their sizes. The fields beside the rows select header and layout variants, so a test can vary
// one property of the same drawing.
struct Picture {
    std::vector<std::string> rows;
    int bits = 1;             // 1 or 24 (any other value is written into the header only)
    int headerSize = 40;      // 12, 40 or 124
    bool topDown = false;     // negative height
    bool whiteFirst = false;  // palette entry 0 is white
    uint32_t compression = 0;
};

inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline std::string encode(const Picture& p) {
    const int h = static_cast<int>(p.rows.size());
    const int w = h ? static_cast<int>(p.rows[0].size()) : 0;
    // Rows are padded to a multiple of 4 bytes: 9 pixels at 1 bit take 4 bytes, 33 take 8.
    const int stride = ((w * p.bits + 31) / 32) * 4;
    std::string info;
    put32(info, p.headerSize);
    if (p.headerSize == 12) {
        put16(info, w);
        put16(info, h);
        put16(info, 1);
        put16(info, p.bits);
    } else {
        put32(info, w);
        put32(info, static_cast<uint32_t>(p.topDown ? -h : h));
        put16(info, 1);
        put16(info, p.bits);
        put32(info, p.compression);
        put32(info, stride * h);
        put32(info, 2835);
        put32(info, 2835);
        put32(info, 0);
        put32(info, 0);
        info.resize(p.headerSize, '\0');
    }
    std::string palette;
    if (p.bits == 1) {
        for (bool white : {p.whiteFirst, !p.whiteFirst}) {
            const char c = white ? '\xFF' : '\0';
            palette += std::string(3, c);
            // The 12-byte header goes with 3-byte palette entries, the longer ones with 4-byte
            // entries.
            if (p.headerSize != 12) palette += '\0';
        }
    }
    std::string pixels;
    for (int i = 0; i < h; ++i) {
        // Rows are stored bottom first unless topDown is set; the 12-byte header holds no negative
        // height, so topDown is ignored there.
        const std::string& fileRow = p.rows[p.topDown && p.headerSize != 12 ? i : h - 1 - i];
        std::string out(stride, '\0');
        for (int c = 0; c < w; ++c) {
            const bool black = fileRow[c] == '#';
            if (p.bits == 1) {
                // A set bit selects palette entry 1, which is black only when white comes first:
                // "#." gives 0x80 with whiteFirst and 0x40 without.
                if (black == p.whiteFirst) out[c / 8] |= static_cast<char>(0x80 >> (c % 8));
            } else if (p.bits == 24 && !black) {
                out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = '\xFF';
            }
        }
        pixels += out;
    }
    std::string file = "BM";
    // 14 is the file header's size; a 1-bit picture with the 40-byte header has its pixels at 14 +
    // 40 + 8 = 62.
    const uint32_t offset = 14 + static_cast<uint32_t>(info.size() + palette.size());
    put32(file, offset + static_cast<uint32_t>(pixels.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + palette + pixels;
}

inline void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write(const std::string& path, const Picture& p) { write(path, encode(p)); }

// A picture of w x h with the given black pixels.
inline Picture blank(int w, int h) { return Picture{std::vector<std::string>(h, std::string(w, '.'))}; }

}  // namespace bmptest
