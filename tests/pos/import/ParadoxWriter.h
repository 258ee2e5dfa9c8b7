// A Paradox table written from the file's published layout, for the tests only: the fields given, the
// rows chained over data blocks of the size given, a level 5 or 7 header, optionally marked encrypted.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "pos/import/Paradox.h"

namespace paradox_writer {

namespace px = pos::import::paradox;

// Builds the bytes of a Paradox table in memory, so that tests can hand the import a file of known
// content. From the fields, the rows and these options, write works out the size of the whole
// string and fills it with zeros, then lays down the header and the chained data blocks. Each
// value goes through encode, which stores it high byte first, while the header's own numbers are
// low byte first. The helpers overwrite bytes in place and do not grow the string, so whatever
// they leave out stays zero, and an empty value depends on that.
struct Options {
    std::uint8_t version = px::kLevel7;
    std::uint8_t block_kb = 2;
    std::uint16_t key_fields = 0;
    bool encrypted = false;
};

inline void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// High byte first, the reverse of put16 and put32: 0x80000001 with size 4 becomes 80 00 00 01.
inline void put_big(std::string& b, std::size_t at, std::uint64_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) b[at + i] = static_cast<char>(v >> (8 * (size - 1 - i)));
}

// Day 1 is 1 January of the year 1.
inline std::int64_t day_of(int y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end. For 1 January of the year 1 this gives y = 0 and doy = 306, and 306 -
    // 719468 + 719162 + 1 is day 1.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 719162 + 1;
}

inline void encode(std::string& b, std::size_t at, const px::Field& field, const px::Value& value) {
    if (std::holds_alternative<std::monostate>(value)) return;  // empty: all zero bytes
    switch (field.type) {
        case px::kAlpha: {
            const std::string& text = std::get<std::string>(value);
            // The text is cut to the field and replaces exactly as many bytes as it has, so later
            // offsets hold; a shorter text keeps zero bytes after it.
            b.replace(at, std::min<std::size_t>(text.size(), field.size), text.substr(0, field.size));
            break;
        }
        case px::kShort:
            // Flipping the sign bit makes the bytes sort as the numbers do: -1 becomes 7F FF and 1
            // becomes 80 01.
            put_big(b, at, static_cast<std::uint16_t>(std::get<std::int64_t>(value)) ^ 0x8000u, 2);
            break;
        case px::kLong:
        case px::kAutoIncrement:
            // A 0 becomes 80 00 00 00, which keeps it apart from the zero bytes of an empty value.
            put_big(b, at, static_cast<std::uint32_t>(std::get<std::int64_t>(value)) ^ 0x80000000u, 4);
            break;
        case px::kDate: {
            const std::string& t = std::get<std::string>(value);
            const auto day =
                day_of(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)), std::stoi(t.substr(8, 2)));
            put_big(b, at, static_cast<std::uint32_t>(day) ^ 0x80000000u, 4);
            break;
        }
        case px::kNumber:
        case px::kCurrency: {
            std::uint64_t bits = std::bit_cast<std::uint64_t>(std::get<double>(value));
            // Negative numbers have all their bits inverted, the others only gain the top bit, so
            // that the bytes sort in numeric order: 1.5 starts with BF F8, -1.5 with 40 07.
            bits = (bits & 0x8000000000000000u) ? ~bits : bits | 0x8000000000000000u;
            put_big(b, at, bits, 8);
            break;
        }
        case px::kLogical:
            b[at] = static_cast<char>(0x80 | (std::get<std::int64_t>(value) ? 1 : 0));
            break;
        default:
            break;
    }
}

inline std::string write(const std::vector<px::Field>& fields,
                         const std::vector<std::vector<px::Value>>& rows, const Options& options = {}) {
    constexpr std::size_t kHeader = 2048;
    std::size_t record = 0;
    for (const auto& f : fields) record += f.size;
    const std::size_t block = options.block_kb * 1024u;
    // Six bytes of each block are its own header, and a record is not split between blocks. The
    // record must fit in the rest, as the next line divides by this count.
    const std::size_t per_block = (block - 6) / record;
    const std::size_t blocks = (rows.size() + per_block - 1) / per_block;

    std::string b(kHeader + blocks * block, '\0');
    put16(b, 0x00, static_cast<std::uint16_t>(record));
    put16(b, 0x02, kHeader);
    b[0x04] = static_cast<char>(options.key_fields ? 0 : 2);
    b[0x05] = static_cast<char>(options.block_kb);
    put32(b, 0x06, static_cast<std::uint32_t>(rows.size()));
    put16(b, 0x0A, static_cast<std::uint16_t>(blocks));
    put16(b, 0x0C, static_cast<std::uint16_t>(blocks));
    put16(b, 0x0E, blocks ? 1 : 0);
    put16(b, 0x10, static_cast<std::uint16_t>(blocks));
    b[0x14] = 0;
    put16(b, 0x21, static_cast<std::uint16_t>(fields.size()));
    put16(b, 0x23, options.key_fields);
    b[0x29] = 0x62;  // sort order
    b[0x39] = static_cast<char>(options.version);
    put16(b, 0x3A, static_cast<std::uint16_t>(blocks));
    // Only the mark is set; the rows themselves are still written plain.
    if (options.encrypted) put32(b, 0x5C, 0xFF00FF00u);
    put16(b, 0x58, 0x0105);
    put16(b, 0x5A, 0x0105);
    put16(b, 0x64, static_cast<std::uint16_t>(fields.size()));
    put16(b, 0x68, static_cast<std::uint16_t>(fields.size()));
    put16(b, 0x6A, 1250);
    std::size_t at = 0x78;
    for (const auto& f : fields) {
        b[at++] = static_cast<char>(f.type);
        b[at++] = static_cast<char>(f.size);
    }
    at += 4 + 4 * fields.size();
    const std::string name = "kv7100_sklad.db";
    b.replace(at, name.size(), name);
    at += options.version >= px::kLevel7 ? 261 : 79;
    for (const auto& f : fields) {
        b.replace(at, f.name.size(), f.name);
        at += f.name.size() + 1;
    }
    for (std::size_t i = 0; i < fields.size(); ++i, at += 2) put16(b, at, static_cast<std::uint16_t>(i + 1));
    b.replace(at, 5, "ascii");

    for (std::size_t n = 0; n < blocks; ++n) {
        const std::size_t start = kHeader + n * block;
        const std::size_t first = n * per_block;
        const std::size_t count = std::min(per_block, rows.size() - first);
        // Blocks are numbered from 1, so the block at index n is followed by number n + 2; 0 ends
        // the chain.
        put16(b, start, n + 1 < blocks ? static_cast<std::uint16_t>(n + 2) : 0);
        put16(b, start + 2, static_cast<std::uint16_t>(n));
        // Holds the offset of the last record, not a count: four records of 235 bytes give 705, a
        // single one gives 0.
        put16(b, start + 4, static_cast<std::uint16_t>((count - 1) * record));
        for (std::size_t r = 0; r < count; ++r) {
            std::size_t offset = start + 6 + r * record;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                encode(b, offset, fields[i], rows[first + r][i]);
                offset += fields[i].size;
            }
        }
    }
    return b;
}

}  // namespace paradox_writer
