/*
 * Defines the layout of the stock table and creates the table on disk when it is missing.
 * create_stock_table closes the stock datasets, checks the data folder, creates the table from
 * stock_table_def if needed and then hands it to add_search_indexes. The paths come from TDM, so
 * DataModuleCreate must have run before. Failures reach the operator as warning boxes, except in
 * the index step, which is optional.
 */
#include "pos/data/StockTable.h"

#include <sys/stat.h>

#include "pos/core/PosPaths.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::folder_part;
using pos::core::MessageBoxes;

namespace pos::data {

namespace {

using platform::tables::FieldType;

// A path that does not exist, is empty or names a plain file gives false.
bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Built once on the first call, so the returned reference stays valid for the rest of the run.
// stock_fields in TDM.cpp repeats these field names; a field added or renamed here has to change
// there too.
const platform::tables::TableDef& stock_table_def() {
    static const platform::tables::TableDef def = {
        {
            {"KOD", FieldType::alpha, 20, false, "''"},
            {"KOD_IDX", FieldType::longInteger, 0, false, "1"},
            {"NAZOV", FieldType::alpha, 41, true, "''"},
            {"Nazov1", FieldType::alpha, 41, false, "''"},
            {"Nazov2", FieldType::alpha, 41, false, "''"},
            {"BARCODE", FieldType::alpha, 20, false, "''"},
            {"MJ", FieldType::alpha, 10, false, "''"},
            {"MJ_IDX", FieldType::longInteger, 0, false, "0"},
            {"POCET", FieldType::number, 0, false, "0"},
            {"JC", FieldType::number, 0, false, "0"},
            {"JC_1", FieldType::number, 0, false, "0"},
            {"JC_2", FieldType::number, 0, false, "0"},
            {"JC_NAKUP", FieldType::number, 0, false, "0"},
            {"DPH_IDX", FieldType::longInteger, 0, false, "0"},
            {"PREF", FieldType::logical, 0, false, "0"},
            {"OBAL", FieldType::logical, 0, false, "0"},
            {"SKLAD_IDX", FieldType::longInteger, 0, false, std::nullopt},
            {"VER_DB", FieldType::longInteger, 0, false, "1"},
        },
        {
            {"", {"KOD"}, true, false},
            {"IDXNAZOV", {"NAZOV", "SKLAD_IDX", "MJ_IDX", "JC"}, false, true},
            {"IDXBARCODE", {"BARCODE"}, false, true},
        },
    };
    return def;
}

int create_stock_table(TDM& dm, MessageBoxes& boxes) {
    dm.Query_sklad.close();
    dm.Query_kod.close();
    dm.Table_sklad.close();
    // Nothing here enables it again, whatever the result.
    dm.DataSource_sklad.enabled = false;
    const std::string folder = folder_part(dm.main.settings.data_dir);
    if (!is_folder(folder)) {
        boxes.show({folder + "\r\n" + dm.main.msg_table[Msg::kStockFolderMissing],
                    dm.main.msg_table[Msg::kStockFolderMissingTitle], BoxButtons::ok, BoxAnswer::ok,
                    BoxIcon::warning, true, BoxOwner::form});
        return 0;
    }
    try {
        const platform::tables::DataFolder data(dm.stock_dir, dm.busy_timeout);
        if (!data.exists(dm.stock_table_name)) {
            // Cleared before the creation, so a failed create leaves the flag false.
            dm.database_sklad_connected = false;
            data.create(dm.stock_table_name, stock_table_def());
        }
    } catch (const std::exception&) {
        boxes.show({dm.main.msg_table[Msg::kStockTableNotCreated], dm.main.msg_table[Msg::kStockTitle],
                    BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form});
        return 0;
    }
    dm.database_sklad_connected = true;
    add_search_indexes(dm);
    return 1;
}

// IF NOT EXISTS makes repeated calls harmless to a table that has the indexes. One try covers the
// three statements: the first that throws skips those after it.
void add_search_indexes(TDM& dm) {
    try {
        auto table = platform::tables::DataFolder(dm.stock_dir, dm.busy_timeout).open(dm.stock_table_name);
        for (const char* sql :
             {"CREATE INDEX IF NOT EXISTS IDXNAZOV_SK ON data (NAZOV COLLATE SLOVAK)",
              "CREATE INDEX IF NOT EXISTS IDXPREF_SK ON data (PREF DESC, NAZOV COLLATE SLOVAK)",
              "CREATE INDEX IF NOT EXISTS IDXKOD_NC ON data (KOD COLLATE NOCASE)"})
            table.execute({{sql}, {}, {}});
    } catch (const std::exception&) {
        // Searched by a scan instead.
    }
}

}  // namespace pos::data
