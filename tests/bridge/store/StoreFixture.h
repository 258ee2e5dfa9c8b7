// A scratch folder with a sales database for one test, and small helpers to read it back.
#pragma once

#include <string>

#include "bridge/store/SalesDatabase.h"
#include "bridge/store/Sqlite.h"
#include "tests/bridge/core/ScratchDir.h"

using ScratchFolder = ScratchDir;

// One value of a one-row, one-column query, as text ("" for NULL or no row).
inline std::string scalar(zelvo::store::SqliteDatabase& db, const std::string& sql) {
    auto result = db.query(sql.c_str());
    return result.hasRow() ? result.get<std::string>("v") : std::string();
}
