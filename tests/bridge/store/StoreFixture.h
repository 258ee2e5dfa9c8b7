// A scratch folder with a sales database for one test, and small helpers to read it back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bridge/store/SalesStore.h"
#include "bridge/store/Sqlite.h"

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// One value of a one-row, one-column query, as text ("" for NULL or no row).
inline std::string scalar(zelvo::lm8200::dal::SqliteDatabase& db, const std::string& sql) {
    auto result = db.query(sql.c_str());
    return result.hasRow() ? result.get<std::string>("v") : std::string();
}
