// The layout of a table as the Paradox tables declare it: typed fields and named indexes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::tables {

// Alpha(n) holds at most n characters; Logical is 0 or 1; Date is "YYYY-MM-DD", Time "HH:MM:SS".
enum class FieldType { alpha, longInteger, number, logical, date, time };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::alpha;
    int size = 0;  // characters of an Alpha field
    bool required = false;
    std::optional<std::string> defaultValue;  // an SQL literal ("0", "1", "''")
};

struct IndexDef {
    std::string name;  // empty for the primary index
    std::vector<std::string> fields;
    bool primary = false;
    bool caseInsensitive = false;
};

struct TableDef {
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

// The declared column type of a field ("VARCHAR(41)", "INTEGER", "REAL", "BOOLEAN", "DATE", "TIME").
std::string declaredType(const FieldDef& field);
// The number of characters an Alpha column holds, from its declared type; 0 for other columns.
int alphaSize(std::string_view declared);
// Throws TableError unless the name is letters, digits and '_' only.
void checkIdentifier(std::string_view name);

}  // namespace platform::tables
