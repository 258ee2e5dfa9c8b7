/*
 * Translates between field definitions and the column types written in SQL, and checks field
 * names. declaredType() writes the length only for alpha fields, and alphaSize() reads it back
 * from such a declaration.
 */
#include "platform/tables/TableDef.h"

#include <cctype>
#include <cstdlib>

#include "platform/tables/Tables.h"

namespace platform::tables {

std::string declaredType(const FieldDef& field) {
    switch (field.type) {
        case FieldType::alpha:
            return "VARCHAR(" + std::to_string(field.size) + ")";
        case FieldType::longInteger:
            return "INTEGER";
        case FieldType::number:
            return "REAL";
        case FieldType::logical:
            return "BOOLEAN";
        case FieldType::date:
            return "DATE";
        case FieldType::time:
            return "TIME";
    }
    return "";
}

// Case is ignored, and atoi() stops at the bracket: "varchar(20)" gives 20, while "INTEGER" gives
// 0.
int alphaSize(std::string_view declared) {
    static constexpr std::string_view kPrefix = "VARCHAR(";
    if (declared.size() <= kPrefix.size()) return 0;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(declared[i])) != kPrefix[i]) return 0;
    }
    return std::atoi(std::string(declared.substr(kPrefix.size())).c_str());
}

void checkIdentifier(std::string_view name) {
    bool ok = !name.empty();
    // Letters, digits and underscores pass, even a leading digit; "a b" or an empty name throws.
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ok = false;
    }
    if (!ok) throw TableError("not a field name: '" + std::string(name) + "'");
}

}  // namespace platform::tables
