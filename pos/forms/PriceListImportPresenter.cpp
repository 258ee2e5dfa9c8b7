#include "pos/forms/PriceListImportPresenter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"
#include "platform/tables/Tables.h"
#include "pos/core/ScreenSettings.h"
#include "pos/data/StockTable.h"
#include "pos/import/Paradox.h"
#include "pos/import/Sources.h"

using platform::writeFileAtomically;

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::read_stock_ini;
using pos::core::ScreenSettings;

using pos::data::stock_table_def;
using pos::data::TQuery;
using pos::data::TTable;

namespace pos::forms {

namespace {

namespace tables = platform::tables;
namespace sources = pos::import;

constexpr const char* kStockTable = "KV7100_SKLAD";
// The batch move's table of the rows it replaced, in the data folder.
constexpr const char* kChangedTable = "zaloha.db";
// The delimited-text import's own table beside the price list, until it replaces it.
constexpr const char* kImportTable = "kv7100_import";
// The delimited-text import ends after this many failed rows.
constexpr std::size_t kErrorLimit = 30;
// The stock card's VAT levels: Zvýšená, Znížená, Oslobodená.
constexpr int kVatLevels = 3;

std::string text_field(const char* bytes, std::size_t size) {
    // A text without its zero byte ends at its field's end.
    return std::string(bytes, ::strnlen(bytes, size));
}

double le_double(const char* bytes) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    return std::bit_cast<double>(bits);
}

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The upper-cased extension with its dot; empty when the file name has none.
std::string upper_extension(const std::string& path) {
    const std::string name = file_name_of(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name a statement gives the table in `path`: its file name without ".db", quoted.
std::string table_ref(const std::string& path) {
    std::string name = file_name_of(path);
    if (name.size() > 3) {
        std::string ext = name.substr(name.size() - 3);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".db") name.resize(name.size() - 3);
    }
    return "\"" + name + "\"";
}

std::int64_t row_count(tables::Table& table) {
    const auto rows = table.select({{"SELECT COUNT(*) AS N FROM " + table_ref(table.path())}, {}, {}});
    return tables::asInteger(rows.at(0, "N"));
}

// The stock table copied to `backup` (replacing a copy of that name) and the copy checked: it opens
// and holds as many rows. Throws tables::TableError otherwise.
void copy_verified(const std::string& source, const std::string& backup, std::chrono::milliseconds busy) {
    tables::Table table(source, busy);
    const std::int64_t count = row_count(table);
    table.copyTo(backup);
    tables::Table copy(backup, busy);
    if (row_count(copy) != count) throw tables::TableError("the copy does not hold every row: " + backup);
}

// A stock row as fields of the columns both tables have, in the destination's spelling.
tables::Fields common_fields(const tables::Rows& rows, std::size_t row,
                             const std::vector<tables::ColumnInfo>& destination) {
    tables::Fields fields;
    for (const auto& column : destination) {
        const int at = rows.column(column.name);
        if (at >= 0) fields.emplace_back(column.name, rows.values[row][static_cast<std::size_t>(at)]);
    }
    return fields;
}

// A row without DPH_IDX takes the table's default level.
bool known_vat_level(const tables::Rows& rows, std::size_t row) {
    const int at = rows.column("DPH_IDX");
    if (at < 0 || tables::isNull(rows.values[row][static_cast<std::size_t>(at)])) return true;
    const std::int64_t level = tables::asInteger(rows.values[row][static_cast<std::size_t>(at)]);
    return level >= 0 && level < kVatLevels;
}

// The stock table's fields without its indexes: a row may be replaced more than once.
tables::TableDef changed_rows_def() {
    tables::TableDef def;
    def.fields = stock_table_def().fields;
    for (auto& field : def.fields) field.required = false;
    return def;
}

// Append-and-update by KOD of every row of `rows` into the stock table, in one transaction. A row the
// table refuses (a constraint) is left out and the move goes on. The rows it replaces go into a fresh
// zaloha.db in `data_dir`. Returns the number of rows moved.
std::size_t batch_move(const tables::Rows& rows, const std::string& stock_path, const std::string& data_dir,
                       std::chrono::milliseconds busy) {
    tables::Table stock(stock_path, busy);
    const auto columns = stock.columns();
    const int key = rows.column("KOD");

    tables::WriteTransaction transaction(stock);
    std::vector<tables::Fields> replaced;
    std::size_t moved = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const tables::Filter same_key = {tables::Predicate::equal("KOD", rows.values[i][std::size_t(key)])};
        const tables::Rows current =
            stock.select({{std::string("SELECT * FROM ") + kStockTable}, {}, same_key});
        const tables::Fields fields = common_fields(rows, i, columns);
        if (!known_vat_level(rows, i)) continue;  // a VAT level the till does not have
        try {
            if (current.empty()) {
                stock.insert(fields);
            } else {
                stock.update(fields, same_key);
                replaced.push_back(common_fields(current, 0, columns));
            }
            ++moved;
        } catch (const tables::TableError& e) {
            if (!e.constraint()) throw;
        }
    }

    const tables::DataFolder folder(data_dir, busy);
    const std::string changed = folder.pathOf(kChangedTable);
    if (::unlink(changed.c_str()) != 0 && errno != ENOENT) {
        throw tables::TableError(std::string(std::strerror(errno)) + ": " + changed);
    }
    folder.create(kChangedTable, changed_rows_def());
    tables::Table changed_table(changed, busy);
    tables::WriteTransaction keep(changed_table);
    for (const auto& row : replaced) changed_table.insert(row);
    keep.commit();

    transaction.commit();
    return moved;
}

// The rows of another stock table: a Paradox table, or a table file of this program. Throws
// import::Refusal with the reason when the file is neither or has no KOD field.
tables::Rows stock_rows_of(const std::string& path, std::chrono::milliseconds busy) {
    std::ifstream in(path, std::ios::binary);
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    tables::Rows rows;
    if (head.rfind(std::string_view("SQLite format 3\0", 16), 0) == 0) {
        try {
            // Another program's file: read as it stands, never written or locked.
            tables::Table source(path, busy, tables::Table::Access::readOnly);
            rows = source.select({{"SELECT * FROM " + table_ref(path)}, {}, {}});
        } catch (const tables::TableError&) {
            throw sources::Refusal(W1250("súbor nie je čitateľná tabuľka cenníka").str());
        }
    } else {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 &&
            static_cast<std::uintmax_t>(st.st_size) > sources::kLargestSource)
            throw sources::Refusal(W1250("súbor je väčší ako 64 MB").str());
        const auto bytes = platform::readWholeFile(path);
        if (!bytes) throw sources::Refusal(W1250("súbor sa nedá prečítať").str());
        if (!sources::paradox::looks_like(*bytes))
            throw sources::Refusal(W1250("súbor nie je tabuľka Paradox ani cenník tohto programu").str());
        const auto table = sources::paradox::read(*bytes);
        for (const auto& field : table.fields) rows.columns.push_back(field.name);
        for (const auto& row : table.rows) {
            std::vector<tables::Value> values;
            for (const auto& value : row)
                values.push_back(std::visit([](const auto& v) -> tables::Value { return v; }, value));
            rows.values.push_back(std::move(values));
        }
    }
    if (rows.column("KOD") < 0) throw sources::Refusal(W1250("tabuľka nemá pole KOD").str());
    return rows;
}

}  // namespace

OldRecord parse_old_record(const char* bytes) {
    OldRecord r;
    r.nazov = text_field(bytes, 40);
    r.kod = text_field(bytes + 40, 16);
    r.jc = le_double(bytes + 56);
    r.pocet = le_double(bytes + 64);
    r.dph_idx = static_cast<std::int8_t>(bytes[80]);
    if (!std::isfinite(r.jc) || !std::isfinite(r.pocet)) {
        throw std::runtime_error("not a finite number in the record of " + r.nazov);
    }
    return r;
}

std::string backup_name(const std::string& data_dir, std::time_t now) {
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100,
                  t.tm_hour, t.tm_min);
    return data_dir + "zaloha/kv7100_sklad_" + stamp + ".db";
}

void PriceListImportPresenter::Outcome::take(const TextImport& import) {
    ran = true;
    aborted = import.aborted();
    read = import.processed();
    imported = import.imported();
    refused = import.errors();
}

std::string PriceListImportPresenter::stock_path() const { return dm_.stock_dir + dm_.stock_table_name; }

void PriceListImportPresenter::warn(const std::string& text, const std::string& title) {
    boxes_.show({text, title, BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form});
}

void PriceListImportPresenter::inform(const std::string& text, const std::string& title) {
    boxes_.show({text, title, BoxButtons::ok, BoxAnswer::ok, BoxIcon::information, true, BoxOwner::none});
}

void PriceListImportPresenter::refuse(const std::string& path, const std::string& reason,
                                      const std::string& title) {
    const auto& msg = dm_.main.msg_table;
    boxes_.show({msg[Msg::kSourceRefused] + " " + file_name_of(path) + "\r\n" + reason + "\r\n\r\n" +
                     msg[Msg::kPriceListUnchanged],
                 title, BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form});
}

void PriceListImportPresenter::BitBtn_nacitajClick() {
    const auto& msg = dm_.main.msg_table;
    const std::string& data_dir = dm_.main.settings.data_dir;
    // A fresh choice each time: the dialog proposes the file name again.
    const auto chosen = view_.chooseImportFile(
        {msg[Msg::kImportChooseTitle], msg[Msg::kImportFileFilter], data_dir + "import", "kv7100_sklad.db"});
    if (!chosen) return;
    if (!file_exists(*chosen)) {
        warn(msg[Msg::kImportFileMissing], msg[Msg::kImportFileMissingTitle]);
        view_.focus("BitBtn_nacitaj");
        return;
    }
    const std::string ext = upper_extension(*chosen);
    if (ext == ".BIN") {
        import_old_version(*chosen);
    } else if (ext == ".DB") {
        merge_stock_table(*chosen);
    }
    if (dm_.Table_sklad.active()) dm_.Table_sklad.refresh();
}

bool PriceListImportPresenter::code_taken(const std::string& code) {
    TQuery& look_up = dm_.Query_kod;
    look_up.close();
    look_up.sql = {"SELECT KOD FROM KV7100_SKLAD"};
    look_up.filter = {tables::Predicate::equal("KOD", code)};
    look_up.open();
    return look_up.record_count() > 0;
}

void PriceListImportPresenter::import_old_version(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    TTable& table = dm_.Table_sklad;
    if (!table.active()) {
        if (table.table_name.empty()) table.table_name = dm_.stock_table_name;
        table.open();
    }
    int counter = 1;
    try {
        char bytes[OldRecord::kSize];
        // A short last record is left out.
        while (in.read(bytes, sizeof bytes) && in.gcount() == static_cast<std::streamsize>(sizeof bytes)) {
            const OldRecord record = parse_old_record(bytes);
            if (record.dph_idx < 0 || record.dph_idx >= kVatLevels) {
                throw std::runtime_error("not a VAT level of the till in the record of " + record.nazov);
            }
            table.append();
            std::string code = record.kod;
            if (code.empty() || code_taken(code)) {
                do {
                    char generated[24];
                    std::snprintf(generated, sizeof generated, "I_%04d", counter++);
                    code = generated;
                } while (code_taken(code));
            }
            dm_.Query_kod.close();
            table.post({{"JC", record.jc},
                        {"NAZOV", record.nazov},
                        {"KOD", code},
                        {"POCET", record.pocet},
                        {"DPH_IDX", static_cast<std::int64_t>(record.dph_idx)}},
                       "KOD");
        }
    } catch (const std::exception&) {
        // The record that failed is dropped; the ones posted before stay.
        dm_.Query_kod.close();
        table.cancel();
        const auto& msg = dm_.main.msg_table;
        warn(msg[Msg::kPriceListReadFailed], msg[Msg::kServiceSettingsTitle]);
    }
}

void PriceListImportPresenter::merge_stock_table(const std::string& path) {
    const auto& msg = dm_.main.msg_table;
    const std::string& data_dir = dm_.main.settings.data_dir;
    const std::string backup = backup_name(data_dir, clock());
    const std::string companion = path.substr(0, path.size() - 2) + "ini";
    // A file that is no stock table is refused before anything is touched: no backup, no merge.
    tables::Rows rows;
    try {
        rows = stock_rows_of(path, dm_.busy_timeout);
    } catch (const sources::Refusal& refusal) {
        refuse(path, refusal.what(), msg[Msg::kImportChooseTitle]);
        return;
    }
    dm_.Query_sklad.close();
    try {
        TTable& table = dm_.Table_sklad;
        if (!table.active()) {
            if (table.table_name.empty()) table.table_name = dm_.stock_table_name;
            table.open();
        }
        if (!table.active()) return;
        // No merge without a backup that holds the whole table.
        copy_verified(stock_path(), backup, dm_.busy_timeout);
        dm_.Table_import_sklad.database = folder_of(path);
        dm_.Table_import_sklad.table_name = file_name_of(path);
        const std::size_t moved = batch_move(rows, stock_path(), dm_.stock_dir, dm_.busy_timeout);
        table.close();
        table.open();

        const auto settings = platform::readWholeFile(companion);
        if (settings && writeFileAtomically(data_dir + "kv7100_sklad.ini", *settings)) {
            if (stock_ini_replaced) stock_ini_replaced();
        } else {
            inform(msg[Msg::kUnitsFile] + companion + " \r\n" + msg[Msg::kUnitsNotCopied],
                   msg[Msg::kUnitsNotCopiedTitle]);
        }
        inform(msg[Msg::kItemsRead] + std::to_string(moved) + msg[Msg::kItemsReadEnd], msg[Msg::kItemsRead]);
    } catch (const tables::TableError& e) {
        // The list query stays closed until the service form closes.
        warn(msg[Msg::kImportDatabaseError] + e.what(), msg[Msg::kDatabaseErrorTitle]);
        return;
    }
    dm_.Query_sklad.open();
}

void PriceListImportPresenter::BitBtn_nacitaj_ostatneClick() {
    const auto& msg = dm_.main.msg_table;
    if (boxes_.show({msg[Msg::kImportReplacesAll], msg[Msg::kImportTitle], BoxButtons::yesNo, BoxAnswer::no,
                     BoxIcon::question, true, BoxOwner::form}) != BoxAnswer::yes) {
        return;
    }
    const std::string backup = backup_name(dm_.main.settings.data_dir, clock());
    dm_.Query_sklad.close();
    dm_.Query_kod.close();
    dm_.DataSource_sklad.enabled = false;
    auto reopen = [this] {
        dm_.Query_sklad.open();
        dm_.Query_kod.open();
        dm_.DataSource_sklad.enabled = true;
    };

    // The rows go into a table of their own beside the price list, which stays as it is until they
    // are all in: a cancelled or failed import leaves it untouched.
    const std::string path = stock_path();
    const std::string aside = dm_.stock_dir + kImportTable + ".db";
    auto drop_aside = [&aside] { ::unlink(aside.c_str()); };
    try {
        drop_aside();
        tables::DataFolder(dm_.stock_dir, dm_.busy_timeout).create(kImportTable, stock_table_def());
    } catch (const tables::TableError& e) {
        warn(msg[Msg::kImportDatabaseError] + e.what(), msg[Msg::kDatabaseErrorTitle]);
        reopen();
        return;
    }
    Outcome outcome;
    view_.runTextImport([this, &aside, &outcome](TextImport& import) {
        import.before_execute = std::bind_front(&PriceListImportPresenter::SMIWizardDlg1BeforeExecute, this);
        import.on_error = std::bind_front(&PriceListImportPresenter::SMIWizardDlg1ErrorEvent, this);
        import.finished = std::bind_front(&Outcome::take, &outcome);
        import.on_refused = [this](const std::string& file, const std::string& reason) {
            refuse(file, reason, dm_.main.msg_table[Msg::kImportTitle]);
        };
        import.table_path = aside;
});
const std::string counts = msg[Msg::kRowsRead] + std::to_string(outcome.read) + msg[Msg::kItemsImported] +
                           std::to_string(outcome.imported) + msg[Msg::kRowsRefused] +
                           std::to_string(outcome.refused);
auto statistics = [&](bool replaced) {
    inform(counts + "\r\n\r\n" + msg[replaced ? Msg::kPriceListReplaced : Msg::kPriceListUnchanged],
           msg[Msg::kImportTitle]);
};
if (!outcome.ran || outcome.aborted || outcome.imported == 0) {
    drop_aside();
    if (outcome.ran) statistics(false);
    reopen();
    return;
}
// What came in, before it takes the price list's place.
if (boxes_.show({counts + "\r\n\r\n" + msg[Msg::kReplacePriceList], msg[Msg::kImportTitle], BoxButtons::yesNo,
                 BoxAnswer::no, BoxIcon::question, true, BoxOwner::form}) != BoxAnswer::yes) {
    drop_aside();
    statistics(false);
    reopen();
    return;
}

bool backed_up = false;
try {
    std::int64_t rows = 0;
    {
        tables::Table table(path, dm_.busy_timeout);
        rows = row_count(table);
    }
    // The old table goes only once its copy is known to hold every row.
    if (rows > 0) copy_verified(path, backup, dm_.busy_timeout);
    backed_up = rows > 0;
} catch (const tables::TableError& e) {
    drop_aside();
    warn(msg[Msg::kBackupNotVerified] + "\r\n" + e.what(), msg[Msg::kImportTitle]);
    reopen();
    return;
}
dm_.database_sklad_connected = false;
dm_.Table_sklad.close();
// One rename: other workstations see the old table or the new one, never none.
const bool replaced = ::rename(aside.c_str(), path.c_str()) == 0;
const std::string failure = replaced ? std::string() : std::string(std::strerror(errno)) + ": " + path;
dm_.database_sklad_connected = true;
if (!replaced) {
    drop_aside();
    warn(msg[Msg::kImportDatabaseError] + failure, msg[Msg::kDatabaseErrorTitle]);
} else if (backed_up) {
    boxes_.show(
        {msg[Msg::kBackupKept], "", BoxButtons::ok, BoxAnswer::ok, BoxIcon::none, false, BoxOwner::none});
}
try {
    if (dm_.Table_sklad.table_name.empty()) dm_.Table_sklad.table_name = dm_.stock_table_name;
    dm_.Table_sklad.open();
    dm_.Table_sklad.refresh();
} catch (const tables::TableError& e) {
    warn(msg[Msg::kImportDatabaseError] + e.what(), msg[Msg::kDatabaseErrorTitle]);
}
if (replaced) statistics(true);
reopen();
}

void PriceListImportPresenter::SMIWizardDlg1BeforeExecute(TextImport& import) {
    import.initial_folder = dm_.main.settings.data_dir;
    import.file_name.clear();
    import.mapping = {"NAZOV=Field1", "KOD=Field2",     "JC=Field3",
                      "POCET=Field4", "DPH_IDX=Field5", "MJ_IDX=Field6"};
    ScreenSettings screen;
    read_stock_ini(dm_.main, screen);
    import.unit_names.clear();
    for (const auto& unit : screen.units)
        if (!unit.empty()) import.unit_names.push_back(unit);
}

void PriceListImportPresenter::SMIWizardDlg1ErrorEvent(TextImport& import, const std::string& error) {
    char count[32];
    std::snprintf(count, sizeof count, " %zu\r\n\n<", import.processed());
    boxes_.show({dm_.main.msg_table[Msg::kBadRow] + count + error + ">", dm_.main.msg_table[Msg::kAppTitle],
                 BoxButtons::ok, BoxAnswer::ok, BoxIcon::none, false, BoxOwner::none});
    if (import.errors() > kErrorLimit) import.abort();
}

}  // namespace pos::forms
