// Paradox tables (.db), read from the file's published layout: levels 3 to 7 headers, data blocks
// chained from the first, the field types a price list uses (Alpha, Short, Long Integer, Number,
// Currency, Logical, Date, Autoincrement); other types read as empty. Empty values are empty. Text is
// the program's Windows-1250 as the file holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pos/import/Sheet.h"

namespace pos::import {

namespace paradox {

// Field type bytes of the header.
enum FieldType : std::uint8_t {
    kAlpha = 0x01,
    kDate = 0x02,
    kShort = 0x03,
    kLong = 0x04,
    kCurrency = 0x05,
    kNumber = 0x06,
    kLogical = 0x09,
    kAutoIncrement = 0x16,
};

// File version bytes of the levels the program's tables were kept in.
inline constexpr std::uint8_t kLevel5 = 0x0A;
inline constexpr std::uint8_t kLevel7 = 0x0C;

struct Field {
    std::string name;
    std::uint8_t type = kAlpha;
    std::uint8_t size = 0;  // bytes in a record
};

// Empty, an integer (Short, Long Integer, Autoincrement, Logical 0 or 1), a number, or a text
// (Alpha; Date as "YYYY-MM-DD").
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Table {
    std::vector<Field> fields;
    std::vector<std::vector<Value>> rows;
};

// The first bytes look like a Paradox table's header.
bool looks_like(std::string_view bytes);
// The whole table; throws Refusal for an encrypted, cut-short or damaged one.
Table read(std::string_view bytes);
// The rows as text cells, one per field.
Sheet as_sheet(const Table& table);

}  // namespace paradox

}  // namespace pos::import
