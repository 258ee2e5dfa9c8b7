// A data folder with its stock table, a data module over it, and the price-list import with a view
// that answers the file dialog from a script and runs the delimited-text dialog without widgets.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/tables/Tables.h"
#include "pos/data/StockTable.h"
#include "pos/forms/PriceListImportPresenter.h"
#include "tests/pos/data/DataFixture.h"

// The delimited-text dialog's widgets as values.
class FakeTextView final : public pos::forms::TextImportView {
  public:
    void setTitle(const std::string& text) override { title = text; }
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void setFileName(const std::string& path) override { fileName = path; }
    void setMapping(const std::vector<std::string>& lines) override { mapping = lines; }
    void setPreview(const std::vector<std::string>& cols,
                    const std::vector<std::vector<std::string>>& rows) override {
        columns = cols;
        preview = rows;
    }
    std::optional<std::string> chooseFile(const std::string& folder, const std::string& offered) override {
        folders.push_back(folder);
        filter = offered;
        return chosen;
    }

    std::string title, fileName, filter;
    std::vector<std::string> statuses, mapping, columns, folders;
    std::vector<std::vector<std::string>> preview;
    std::optional<std::string> chosen;
};

// Answers the import's file dialog from `files` and, for the delimited-text dialog, picks `textFile`
// and runs the import as the operator's button would.
class FakePriceListImportView final : public pos::forms::PriceListImportView {
  public:
    std::optional<std::string> chooseImportFile(const FileChoice& choice) override {
        choices.push_back(choice);
        if (files.empty()) return std::nullopt;
        auto file = files.front();
        files.pop_front();
        return file;
    }
    void runTextImport(const std::function<void(pos::forms::TextImport&)>& prepare) override {
        ++dialogs;
        pos::forms::TextImport import(text);
        prepare(import);
        import.start();
        text.chosen = textFile;
        import.browse();
        // The dialog closed without importing, or its Import button stayed off without a source.
        if (cancel || import.file_name.empty()) return;
        import.execute();
        processed = import.processed();
        imported = import.imported();
    }
    void focus(std::string_view control) override { focused.emplace_back(control); }

    std::deque<std::optional<std::string>> files;
    std::vector<FileChoice> choices;
    std::vector<std::string> focused;
    std::optional<std::string> textFile;
    FakeTextView text;
    int dialogs = 0;
    bool cancel = false;
    std::size_t processed = 0, imported = 0;
};

// A stock row as the tests write and read it.
struct StockRow {
    std::string kod, nazov;
    double jc = 0, pocet = 0;
    std::int64_t dph = 0;
    bool operator==(const StockRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StockRow& r) {
    return out << "{" << r.kod << ", " << r.nazov << ", " << r.jc << ", " << r.pocet << ", " << r.dph << "}";
}

// One record of the old version's file.
inline std::string oldRecord(const std::string& name, const std::string& code, double jc, double pocet,
                             std::int8_t vat) {
    std::string bytes(pos::forms::OldRecord::kSize, '\0');
    bytes.replace(0, std::min<std::size_t>(name.size(), 40), name.substr(0, 40));
    bytes.replace(40, std::min<std::size_t>(code.size(), 16), code.substr(0, 16));
    std::memcpy(bytes.data() + 56, &jc, 8);  // the test machine is little-endian, as the file is
    std::memcpy(bytes.data() + 64, &pocet, 8);
    bytes[80] = static_cast<char>(vat);
    for (int i = 72; i < 80; ++i) bytes[i] = 'x';  // bytes the import does not read
    return bytes;
}

class ImportTest : public DataFolderTest {
  protected:
    ImportTest() {
        ::mkdir(data("zaloha").c_str(), 0755);
        ::mkdir(data("import").c_str(), 0755);
        for (int n : {17,  91,  217, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229,
                      230, 231, 232, 233, 234, 235, 238, 239, 240, 241, 242, 245, 246})
            main.msg_table.set(n, "M" + std::to_string(n));
        dm.clock = [] { return localMoment(2026, 6, 15, 9, 5); };
        import.clock = dm.clock;
        import.stock_ini_replaced = [this] { ++iniReplaced;
    };
    dm.DataModuleCreate();
    pos::data::create_stock_table(dm, boxes);
    dm.Table_sklad.table_name = dm.stock_table_name;
}

// Rows of a table file by KOD.
static std::vector<StockRow>
rowsOf(const std::string& path) {
    platform::tables::Table table(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto rows =
        table.select({{"SELECT * FROM \"" + name.substr(0, name.size() - 3) + "\" ORDER BY KOD"}, {}, {}});
    std::vector<StockRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back(
            {platform::tables::asText(rows.at(i, "KOD")), platform::tables::asText(rows.at(i, "NAZOV")),
             platform::tables::asNumber(rows.at(i, "JC")), platform::tables::asNumber(rows.at(i, "POCET")),
             platform::tables::asInteger(rows.at(i, "DPH_IDX"))});
    }
    return out;
}
std::vector<StockRow> stock() const { return rowsOf(data("kv7100_sklad.db")); }

// Writes rows into a table file of the stock layout at `path` (created when missing).
static void writeTable(const std::string& path, const std::vector<StockRow>& rows) {
    const auto slash = path.rfind('/');
    const platform::tables::DataFolder folder(path.substr(0, slash + 1));
    const std::string name = path.substr(slash + 1);
    if (!folder.exists(name)) folder.create(name, pos::data::stock_table_def());
    platform::tables::Table table(path);
    for (const auto& r : rows) {
        table.insert(
            {{"KOD", r.kod}, {"NAZOV", r.nazov}, {"JC", r.jc}, {"POCET", r.pocet}, {"DPH_IDX", r.dph}});
    }
}
void fillStock(const std::vector<StockRow>& rows) { writeTable(data("kv7100_sklad.db"), rows); }

std::string backup() const { return data("zaloha/kv7100_sklad_150626_0905.db"); }

// The texts of the boxes shown, in order.
std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(b.text);
    return out;
}

FakePriceListImportView view;
pos::forms::PriceListImportPresenter import{dm, boxes, view};
int iniReplaced = 0;
}
;
