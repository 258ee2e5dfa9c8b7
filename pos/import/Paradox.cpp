/*
 * Decodes a Paradox table held in memory into typed rows, and those into a sheet of text cells.
 * looks_like judges the header alone; read repeats that test, takes the field list and names from
 * the header, then follows the chain of data blocks and decodes each record field by field.
 * as_sheet turns the result into the cells used for import. Sizes, offsets and counts taken from
 * the file are compared with each other and with the file's length on the way, and a contradiction
 * ends in a Refusal instead of a partial table.
 */
#include "pos/import/Paradox.h"

#include <bit>
#include <cstdio>
#include <set>

#include "platform/Cp1250Literal.h"

namespace pos::import::paradox {

namespace {

// Offsets in the header.
constexpr std::size_t kRecordSize = 0x00, kHeaderSize = 0x02, kFileType = 0x04, kBlockKb = 0x05,
                      kRecordCount = 0x06, kFirstBlock = 0x0E, kFieldCount = 0x21, kEncryption = 0x25,
                      kVersion = 0x39, kEncryption2 = 0x5C;
// Field types and sizes follow the common header, from level 4 on after a further part of it.
constexpr std::size_t kFieldsOld = 0x58, kFieldsNew = 0x78;
// File types of a data table: keyed and without keys.
constexpr std::uint8_t kKeyedTable = 0, kPlainTable = 2;
// Each data block opens with 6 bytes: the next block's number at 0 and the offset of the last
// record at 4 are read here. The records follow.
constexpr std::size_t kBlockHeader = 6;

// Header values are little-endian, unlike the field values in the records. There is no range
// check, so the caller must know that both bytes exist.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// A big-endian value of `size` bytes.
std::uint64_t big_endian(std::string_view b, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// A field with all bytes zero is blank. A stored number 0 differs from it, because its sign bit is
// set: as a short it is 80 00.
bool all_zero(std::string_view b) {
    for (char c : b)
        if (c != 0) return false;
    return true;
}

[[noreturn]] void damaged() { throw Refusal(W1250("tabuľka Paradox je poškodená").str()); }
[[noreturn]] void cut_short() {
    throw Refusal(W1250("tabuľka Paradox je neúplná (súbor je skrátený)").str());
}

// "YYYY-MM-DD" of a day counted from 1 January of the year 1 as day 1.
std::string date_text(std::int64_t day) {
    // Days since 1970-01-01, then the civil date of the proleptic Gregorian calendar.
    std::int64_t z = day - 1 - 719162 + 719468;
    // Works in eras of 400 years (146097 days) with years that begin in March, so the leap day
    // falls at a year's end. Day 719163 gives z = 719468, era 4, year of era 369 and day of year
    // 306, which is 1 January; the last step adds 1 to the year for January and February, giving
    // 1970-01-01.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d));
    return text;
}

Value decode(const Field& field, std::string_view b) {
    switch (field.type) {
        case kAlpha: {
            // Text ends at the first zero byte or fills the whole field. Its bytes are kept in the
            // table's own character set.
            const auto end = b.find('\0');
            const std::string_view text = b.substr(0, end);
            if (text.empty()) return {};
            return std::string(text);
        }
        case kShort:
            if (all_zero(b)) return {};
            // Integers are big-endian with the sign bit inverted: 80 05 is 5, and 7F FF becomes
            // FFFF, which is -1. The cast to the narrow signed type comes first so that the sign
            // carries into 64 bits.
            return static_cast<std::int64_t>(static_cast<std::int16_t>(big_endian(b, 0, 2) ^ 0x8000u));
        case kLong:
        case kAutoIncrement:
            if (all_zero(b)) return {};
            return static_cast<std::int64_t>(static_cast<std::int32_t>(big_endian(b, 0, 4) ^ 0x80000000u));
        case kDate:
            if (all_zero(b)) return {};
            // A date is stored like a long that counts days: 80 0A F9 3B is day 719163, or
            // 1970-01-01.
            return date_text(static_cast<std::int32_t>(big_endian(b, 0, 4) ^ 0x80000000u));
        case kNumber:
        case kCurrency: {
            if (all_zero(b)) return {};
            // A positive number has its sign bit set, a negative one all its bits inverted.
            std::uint64_t bits = big_endian(b, 0, 8);
            // 1.0 is stored as BF F0 and zeros, and clearing the top bit gives the IEEE value 3F
            // F0. For -1.0 the stored 40 0F FF... has a clear top bit, and inverting it all gives
            // BF F0 and zeros.
            bits = (bits & 0x8000000000000000u) ? bits & 0x7FFFFFFFFFFFFFFFu : ~bits;
            return std::bit_cast<double>(bits);
        }
        case kLogical: {
            const auto byte = static_cast<unsigned char>(b[0]);
            if (byte == 0) return {};
            // 0x80 is false and 0x81 true; the zero byte was taken as blank above.
            return static_cast<std::int64_t>(byte & 0x7F ? 1 : 0);
        }
        default:
            return {};  // memo, picture, time and the rest: not a price list's
    }
}

}  // namespace

bool looks_like(std::string_view b) {
    // The length comes first, since the tests below read fixed offsets under 0x58.
    if (b.size() < kFieldsOld) return false;
    const std::uint8_t type = static_cast<std::uint8_t>(b[kFileType]);
    const std::uint8_t version = static_cast<std::uint8_t>(b[kVersion]);
    const std::uint8_t kb = static_cast<std::uint8_t>(b[kBlockKb]);
    return (type == kKeyedTable || type == kPlainTable) && version >= 3 && version <= kLevel7 && kb >= 1 &&
           kb <= 32 && u16(b, kRecordSize) > 0 && u16(b, kHeaderSize) >= kFieldsOld &&
           u16(b, kFieldCount) > 0;
}

Table read(std::string_view b) {
    if (b.size() < kFieldsOld) cut_short();
    if (!looks_like(b)) damaged();
    const std::uint8_t version = static_cast<std::uint8_t>(b[kVersion]);
    const bool newer = version >= 5;  // level 4 and later
    // The second field lies past the minimum length tested so far, so the size is checked again
    // before it is read.
    if (u32(b, kEncryption) != 0 || (newer && b.size() >= kEncryption2 + 4 && u32(b, kEncryption2) != 0))
        throw Refusal(W1250("tabuľka Paradox je zašifrovaná heslom").str());
    const std::size_t header = u16(b, kHeaderSize);
    if (b.size() < header) cut_short();
    const std::size_t record = u16(b, kRecordSize);
    const std::size_t count = u16(b, kFieldCount);
    const std::size_t block = static_cast<std::size_t>(static_cast<unsigned char>(b[kBlockKb])) * 1024;

    // Types and sizes, the table name's pointer, a pointer per field name, the table name, the names.
    std::size_t at = newer ? kFieldsNew : kFieldsOld;
    Table table;
    std::size_t total = 0;
    // Keeps the type and size pairs inside the header, which is already known to lie within the
    // file.
    if (at + count * 2 > header) damaged();
    for (std::size_t i = 0; i < count; ++i, at += 2) {
        Field field;
        field.type = static_cast<std::uint8_t>(b[at]);
        field.size = static_cast<std::uint8_t>(b[at + 1]);
        if (field.size == 0) damaged();
        total += field.size;
        table.fields.push_back(field);
    }
    // Records are cut by adding up the field sizes, so the sum must match the record length
    // exactly or fields would run into the next record.
    if (total != record) damaged();
    // Skips the table name's pointer, one pointer per field and the fixed space of the table name.
    // With 3 fields below level 7 that is 4 + 12 + 79 = 95 bytes.
    at += 4 + 4 * count + (version >= kLevel7 ? 261 : 79);
    for (auto& field : table.fields) {
        if (at >= header) damaged();
        // Names stand one after another, each ended by a zero byte that must still lie in the
        // header.
        const auto end = b.find('\0', at);
        if (end == std::string_view::npos || end >= header) damaged();
        field.name = std::string(b.substr(at, end - at));
        at = end + 1;
    }

    // The data blocks, each after the header in the file, chained from the first.
    const std::size_t expected = u32(b, kRecordCount);
    std::set<std::size_t> seen;
    for (std::size_t n = u16(b, kFirstBlock); n != 0;) {
        // A block met twice means the chain loops, which would otherwise never end.
        if (!seen.insert(n).second) damaged();
        // Blocks are numbered from 1, and 0 ends the chain. With a header of 2048 bytes and blocks
        // of 4096, block 3 starts at 2048 + 2 * 4096 = 10240.
        const std::size_t start = header + (n - 1) * block;
        if (start + block > b.size()) cut_short();
        const std::string_view data = b.substr(start, block);
        const std::size_t next = u16(data, 0);
        const auto last = static_cast<std::int16_t>(u16(data, 4));
        // The stored value is the last record's offset from the first one, negative for an empty
        // block. With records of 50 bytes, 150 means 150 / 50 + 1 = 4 records.
        const std::size_t in_block = last < 0 ? 0 : static_cast<std::size_t>(last) / record + 1;
        // Checked before any record is cut, so the offsets below stay inside the block.
        if (kBlockHeader + in_block * record > block) damaged();
        for (std::size_t r = 0; r < in_block; ++r) {
            std::size_t offset = kBlockHeader + r * record;
            std::vector<Value> row;
            for (const auto& field : table.fields) {
                row.push_back(decode(field, data.substr(offset, field.size)));
                offset += field.size;
            }
            table.rows.push_back(std::move(row));
        }
        n = next;
    }
    // The header's record count is compared at the end, so a chain that breaks off early is
    // refused.
    if (table.rows.size() != expected) damaged();
    return table;
}

// Row values stand in the order of table.fields, so the same index finds the type; it is needed
// because logicals and integers share one value type. Blank values become empty cells, which keeps
// the later columns in place.
Sheet as_sheet(const Table& table) {
    Sheet sheet;
    for (const auto& row : table.rows) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Value& v = row[i];
            if (const auto* n = std::get_if<std::int64_t>(&v)) {
                cells.push_back(table.fields[i].type == kLogical ? (*n ? "True" : "False")
                                                                 : std::to_string(*n));
            } else if (const auto* d = std::get_if<double>(&v)) {
                cells.push_back(number_text(*d));
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                cells.push_back(*s);
            } else {
                cells.emplace_back();
            }
        }
        sheet.add(std::move(cells));
    }
    return sheet;
}

}  // namespace pos::import::paradox
