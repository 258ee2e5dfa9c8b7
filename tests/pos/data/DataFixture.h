// A program folder with its data folder cennik, a main form and a data module over it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include "pos/data/TDM.h"
#include "tests/pos/PosFixture.h"
#include "tests/support/Calendar.h"

// A moment in local time.
inline std::time_t localMoment(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return test_support::localTime(year, month, day, hour, minute, second);
}

// Runs SQL on a table file as the sqlite3 command would (another tool, or a fault put in place); the tool
// knows the program's name collation, which the stock table's name indexes need for a write.
inline void rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation_v2(
        db, platform::tables::kNameCollation, SQLITE_UTF8, nullptr,
        [](void*, int lengthA, const void* a, int lengthB, const void* b) {
            return platform::tables::compareNames({static_cast<const char*>(a), std::size_t(lengthA)},
                                                  {static_cast<const char*>(b), std::size_t(lengthB)});
        },
        nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(text);
}

// One column of a table file as PRAGMA table_info gives it.
struct ExpectedField {
    const char* name;
    const char* type;
    bool notNull;
    const char* defaultValue;
};

// The table's columns in order; `keyColumn` is the one primary-key column, or -1 for none.
template <typename Table, std::size_t N>
void expectFields(Table& table, const ExpectedField (&expected)[N], int keyColumn) {
    const auto columns = table.columns();
    ASSERT_EQ(columns.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(columns[i].name, expected[i].name) << i;
        EXPECT_EQ(columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(columns[i].notNull, expected[i].notNull) << expected[i].name;
        EXPECT_EQ(columns[i].defaultValue, expected[i].defaultValue) << expected[i].name;
        EXPECT_EQ(columns[i].primaryKey, static_cast<int>(i) == keyColumn) << expected[i].name;
    }
}

class DataFolderTest : public PosFolder {
  protected:
    DataFolderTest() {
        main.settings.data_dir = dir.path() + "/cennik/";
        dm.clock = [] { return localMoment(2026, 6, 15); };
    }
    std::string data(const std::string& name) const { return dir.path() + "/cennik/" + name; }
    bool fileExists(const std::string& path) const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    RecordingBoxes boxes;
    pos::data::TDM dm{main};
};
