/*
 * Creates, checks, upgrades and opens the sales table, then adds, re-prices, registers and removes
 * its rows. The open document has no record of its own: it is the set of rows with FISK 0 and this
 * workstation's STANICA, and registering turns FISK to 1. open_sales_table goes first, because the
 * filter on STANICA needs the upgraded columns. The row writers use a connection of their own
 * instead of the Table_doklad dataset, so each ends with refresh_sales_views to bring the datasets
 * up to date. Multi-row writers throw before their commit, so a refused row leaves the others
 * unwritten.
 */
#include "pos/data/SalesTable.h"

#include <sys/stat.h>

#include "pos/data/StockTable.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;

namespace pos::data {

namespace {

namespace tables = platform::tables;
using tables::FieldType;
using tables::Predicate;

// An empty path is refused before stat is asked, and any stat failure, such as a missing folder or
// no access, counts as no folder. stat follows links, so a link to a folder passes.
bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string format_moment(std::time_t moment, const char* format) {
    std::tm local{};
    localtime_r(&moment, &local);
    // Room for the longest text in use: "2024-03-09" takes 10 characters and its terminator. A
    // longer format would need a bigger buffer, since strftime leaves the content undefined when
    // the text does not fit.
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Shared by the upgrade, the discounts and the registration. By itself it matches open rows of
// every workstation; own_open narrows it to this one.
const Predicate kOpen = Predicate::equal("FISK", std::int64_t{0});

// Fields a table made by an earlier version lacks, as the upgrade adds them.
struct LaterField {
    const char* name;
    const char* declared;
};
// Both strings go straight into an ALTER TABLE statement. The upgrade fills any field listed here
// with integer 0, except STANICA, so a new text field needs a branch of its own there. Names and
// sizes have to agree with sales_table_def, which new tables are made from.
constexpr LaterField kLaterFields[] = {
    {"ZLAVA_INT", "INTEGER"}, {"ZLAVA_PERC", "INTEGER"}, {"STANICA", "VARCHAR(40) DEFAULT ''"}};

}  // namespace

std::string date_text(std::time_t moment) { return format_moment(moment, "%Y-%m-%d"); }
std::string time_text(std::time_t moment) { return format_moment(moment, "%H:%M:%S"); }

const tables::TableDef& sales_table_def() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // default "0" of FISK matters to add_row, which does not write that field and relies on it to
    // make a new row open.
    static const tables::TableDef def = {
        {
            {"ID_PRIMARY", FieldType::longInteger, 0, true, std::nullopt},
            {"KOD", FieldType::alpha, 20, false, std::nullopt},
            {"NAZOV", FieldType::alpha, 41, true, std::nullopt},
            {"NAZOV1", FieldType::alpha, 41, false, std::nullopt},
            {"NAZOV2", FieldType::alpha, 41, false, std::nullopt},
            {"MJ", FieldType::alpha, 10, false, std::nullopt},
            {"POCET", FieldType::number, 0, false, std::nullopt},
            {"JC", FieldType::number, 0, false, std::nullopt},
            {"DPH", FieldType::longInteger, 0, false, std::nullopt},
            {"DU", FieldType::longInteger, 0, false, std::nullopt},
            {"DOKLAD", FieldType::longInteger, 0, false, std::nullopt},
            {"DATUM", FieldType::date, 0, false, std::nullopt},
            {"CAS", FieldType::time, 0, false, std::nullopt},
            {"ID_DOKLAD", FieldType::longInteger, 0, false, std::nullopt},
            {"VER_DB", FieldType::longInteger, 0, false, std::nullopt},
            {"IDX_DPH", FieldType::longInteger, 0, false, std::nullopt},
            {"CENA", FieldType::number, 0, false, std::nullopt},
            {"CENA_INT", FieldType::longInteger, 0, false, std::nullopt},
            {"OBAL", FieldType::logical, 0, false, std::nullopt},
            {"FISK", FieldType::logical, 0, false, "0"},
            {"SKLAD", FieldType::longInteger, 0, false, "0"},
            {"POL_COUNT", FieldType::longInteger, 0, false, "1"},
            {"UCET", FieldType::longInteger, 0, true, "1"},
            {"ZLAVA_INT", FieldType::longInteger, 0, false, std::nullopt},
            {"ZLAVA_PERC", FieldType::longInteger, 0, false, std::nullopt},
            {"STANICA", FieldType::alpha, 40, false, "''"},
        },
        {
            {"Table_doklad_IDX1", {"ID_PRIMARY"}, true, false},
            {"Table_dokladIndex2", {"DU", "KOD", "NAZOV", "DATUM", "SKLAD"}, false, false},
            // The open document (rows not yet registered) without reading the year's rows.
            {"OpenRows", {"FISK"}, false, false},
        },
    };
    return def;
}

// Returns a new filter each time, with the workstation read from the settings at that moment, so a
// caller may add conditions to its copy, as delete_row does.
platform::tables::Filter SalesTable::own_open() const {
    return {kOpen, Predicate::equal("STANICA", dm_.main.settings.workstation)};
}

tables::Table SalesTable::open_table() const { return open_table(dm_.sales_table_name); }

tables::Table SalesTable::open_table(const std::string& name) const {
    return tables::DataFolder(dm_.sales_dir, dm_.busy_timeout).open(name);
}

// Makes the table only when its file is missing or holds no table. An existing one is left
// untouched and still gives true, so the method can be called again without losing rows.
bool SalesTable::create_sales_table() {
    // The dataset is closed and its data source switched off on every path, also when the folder
    // is missing or the table is kept.
    dm_.Table_doklad.close();
    dm_.DS_doklad.enabled = false;
    if (!is_folder(dm_.sales_dir)) {
        boxes_.show({dm_.sales_dir + "\r\n" + dm_.main.msg_table[Msg::kSalesFolderMissing],
                     dm_.main.msg_table[Msg::kErrorTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning,
                     true, BoxOwner::form});
        return false;
    }
    try {
        const tables::DataFolder folder(dm_.sales_dir, dm_.busy_timeout);
        if (!folder.exists(dm_.sales_table_name) || folder.isBlank(dm_.sales_table_name))
            folder.create(dm_.sales_table_name, sales_table_def());
    } catch (const std::exception& e) {
        // Whatever creation threw ends here as a box with its text appended, so the caller learns
        // of it only through the false result.
        boxes_.show({dm_.main.msg_table[Msg::kSalesTableNotCreated] + e.what(),
                     dm_.main.msg_table[Msg::kSaleTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning,
                     true, BoxOwner::form});
        return false;
    }
    return true;
}

// The order matters: create or check, add late columns, add the index, see to the stock table, and
// only then open Table_doklad. Check failures are shown in a box and the opening goes on, while
// errors of the upgrade, the index or the final opening leave the method.
void SalesTable::open_sales_table() {
    const std::string& name = dm_.sales_table_name;
    dm_.Table_doklad.close();
    dm_.Table_doklad.table_name = name;
    const bool folder_there = is_folder(dm_.sales_dir);
    // The folder is tested once, but the file is looked up at every call, because
    // create_sales_table may have made it in between. Later steps ask this instead of the
    // creation's result.
    const auto exists = [&] {
        if (!folder_there) return false;
        const tables::DataFolder folder(dm_.sales_dir, dm_.busy_timeout);
        // A file holding no table at all is made anew like a missing one; one with a table is kept.
        return folder.exists(name) && !folder.isBlank(name);
    };
    if (exists()) {
        try {
            dm_.Query_verzia.database = dm_.sales_dir;
            dm_.Query_verzia.sql = {"SELECT * FROM " + name};
            dm_.Query_verzia.open();
            // With no row there is no VER_DB to read. The call then keeps the table as it is,
            // since it is neither missing nor blank.
            if (dm_.Query_verzia.record_count() == 0) {
                create_sales_table();
            } else {
                (void)dm_.Query_verzia.field("VER_DB");
            }
        } catch (const std::exception&) {
            boxes_.show({"Verziu databazy sa nepodarilo overit", "", BoxButtons::ok, BoxAnswer::ok,
                         BoxIcon::none, false, BoxOwner::none});
        }
        // Outside the try, so the query is closed after a failed check as well, before the upgrade
        // changes the table's columns.
        dm_.Query_verzia.close();
    } else {
        create_sales_table();
    }

    // The discount fields and the workstation came later: an older table gets them in one write, the
    // discounts 0 in every row and the open document this workstation's; other workstations wait for it
    // and go on afterwards.
    if (exists()) {
        tables::Table table = open_table();
        // Columns are compared before any write begins, so an up-to-date table is opened without
        // starting a write transaction.
        std::vector<const LaterField*> missing;
        for (const auto& field : kLaterFields) {
            if (!table.hasColumn(field.name)) missing.push_back(&field);
        }
        if (!missing.empty()) {
            tables::WriteTransaction write(table);
            for (const LaterField* field : missing) {
                if (table.hasColumn(field->name)) continue;  // added by another workstation meanwhile
                // The columns are added one by one inside the transaction. If one fails, the
                // exception passes the commit below and none of them is kept.
                table.execute(
                    {{"ALTER TABLE " + name + " ADD COLUMN " + field->name + " " + field->declared}, {}, {}});
                // Only open rows get this workstation's name; registered rows keep the default
                // empty text. Without this, own_open would no longer find a document left open
                // before the upgrade.
                if (std::string_view(field->name) == "STANICA") {
                    table.update({{"STANICA", dm_.main.settings.workstation}}, {kOpen});
                } else {
                    // The empty filter means every row. These columns are declared without a
                    // default, so old rows would otherwise hold NULL.
                    table.update({{field->name, std::int64_t{0}}}, {});
                }
            }
            write.commit();
        }
    }

    // Tables of earlier versions get the open document's index.
    if (exists()) {
        tables::Table table = open_table();
        // Runs at every opening and does nothing once the index is there. The name has to stay the
        // same as in sales_table_def, or new tables would get a second index on FISK.
        table.execute(
            {{std::string("CREATE INDEX IF NOT EXISTS OpenRows ON ") + tables::kInnerTable + " (FISK)"},
             {},
             {}});
    }

    // The folder is tested first, so the file is not looked up in a folder that does not exist.
    if (!is_folder(dm_.stock_dir) ||
        !tables::DataFolder(dm_.stock_dir, dm_.busy_timeout).exists(dm_.stock_table_name)) {
        boxes_.show({dm_.main.msg_table[Msg::kPriceListCreated],
                     dm_.main.msg_table[Msg::kPriceListCreatedTitle], BoxButtons::ok, BoxAnswer::ok,
                     BoxIcon::warning, true, BoxOwner::form});
        create_stock_table(dm_, boxes_);
    }
    // The search field and search column are the screen's; it runs its search after this.
    // Without a data folder the screen opens without its tables. The stock cards' list is read by the
    // stock form when it shows them, not here: a year-end shop's would be read whole for nothing.
    if (folder_there && tables::DataFolder(dm_.stock_dir, dm_.busy_timeout).exists(dm_.stock_table_name))
        dm_.Query_sklad.database = dm_.stock_dir;
    // When creation failed, Table_doklad simply stays closed. Filter and filtered are both set
    // before open, because the filter counts only while filtered is on and the rows are read at
    // opening.
    if (exists()) {
        dm_.Table_doklad.database = dm_.sales_dir;
        // The open document only: the year's registered rows are the overview's.
        dm_.Table_doklad.filter = own_open();
        dm_.Table_doklad.filtered = true;
        dm_.Table_doklad.open();
    }
}

std::int64_t SalesTable::add_row(const SalesRow& row) {
    tables::Table table = open_table();
    tables::WriteTransaction write(table);
    // Has to stay after the transaction begins: read earlier, two workstations could both see 41
    // as the highest key and both insert 42.
    const auto max =
        table.select({{"SELECT MAX(ID_PRIMARY) AS MAX_IDX", "FROM " + dm_.sales_table_name}, {}, {}});
    const std::int64_t id = tables::asInteger(max.at(0, "MAX_IDX")) + 1;
    // FISK, POL_COUNT and UCET are left to the table's defaults 0, 1 and 1. CENA is derived from
    // CENA_INT, so 1250 is stored as 12.5 beside it, and the document number goes into both DOKLAD
    // and ID_DOKLAD.
    table.insert({
        {"ID_PRIMARY", id},
        {"KOD", row.kod},
        {"NAZOV", row.nazov},
        {"NAZOV1", row.nazov1},
        {"NAZOV2", row.nazov2},
        {"MJ", row.mj},
        {"POCET", row.pocet},
        {"JC", row.jc},
        {"DPH", std::int64_t{row.dph}},
        {"DU", std::int64_t{row.du}},
        {"DOKLAD", std::int64_t{row.doklad}},
        {"DATUM", date_text(row.moment)},
        {"CAS", time_text(row.moment)},
        {"ID_DOKLAD", std::int64_t{row.doklad}},
        {"VER_DB", std::int64_t{2}},
        {"IDX_DPH", std::int64_t{row.idx_dph}},
        {"CENA", static_cast<double>(row.cena_int) / 100},
        {"CENA_INT", row.cena_int},
        {"OBAL", std::int64_t{row.obal ? 1 : 0}},
        {"SKLAD", std::int64_t{row.sklad}},
        {"ZLAVA_INT", row.zlava_int},
        {"ZLAVA_PERC", std::int64_t{row.zlava_perc}},
        {"STANICA", dm_.main.settings.workstation},
    });
    write.commit();
    dm_.refresh_sales_views();
    return id;
}

void SalesTable::rewrite_discounts(const std::vector<RowDiscount>& rows) {
    tables::Table table = open_table();
    tables::WriteTransaction write(table);
    for (const auto& row : rows) {
        // CENA is recalculated together with CENA_INT so the two keep agreeing. The filter repeats
        // the open and workstation conditions, so a row registered or deleted meanwhile matches
        // nothing.
        const int changed = table.update({{"CENA", static_cast<double>(row.cena_int) / 100},
                                          {"CENA_INT", row.cena_int},
                                          {"ZLAVA_INT", row.zlava_int},
                                          {"ZLAVA_PERC", std::int64_t{row.zlava_perc}}},
                                         {Predicate::equal("ID_PRIMARY", row.id_primary), kOpen,
                                          Predicate::equal("STANICA", dm_.main.settings.workstation)});
        // One lost row gives up the whole discount, as the amounts were worked out for the
        // document as a whole.
        if (changed != 1) {
            throw tables::TableError("row " + std::to_string(row.id_primary) + " is no longer open");
        }
    }
    write.commit();
    dm_.refresh_sales_views();
}

// Rows are picked by key and open state, without the workstation. For ids 7 and 8 with 7 already
// marked with this document, only 8 is written and the result is 1. A key listed twice is likewise
// counted once.
int SalesTable::mark_registered(const std::vector<std::int64_t>& ids, std::int32_t du, std::int32_t doklad,
                                std::time_t moment, const std::string& table_name) {
    const std::string& name = table_name.empty() ? dm_.sales_table_name : table_name;
    tables::Table table = open_table(name);
    tables::WriteTransaction write(table);
    int marked = 0;
    for (const std::int64_t id : ids) {
        const int changed = table.update({{"FISK", std::int64_t{1}},
                                          {"DATUM", date_text(moment)},
                                          {"CAS", time_text(moment)},
                                          {"DU", std::int64_t{du}},
                                          {"DOKLAD", std::int64_t{doklad}},
                                          {"ID_DOKLAD", std::int64_t{doklad}}},
                                         {Predicate::equal("ID_PRIMARY", id), kOpen});
        if (changed == 1) {
            ++marked;
            continue;
        }
        // No open row had this key, so look whether it is already registered. The select runs on
        // the same connection and also sees rows marked earlier in this loop.
        const auto done =
            table.select({{"SELECT DOKLAD FROM " + name},
                          {},
                          {Predicate::equal("ID_PRIMARY", id), Predicate::equal("FISK", std::int64_t{1})}});
        // No registered row means it is gone; another DOKLAD means a different receipt took it.
        // Either way the throw skips the commit, and the rows marked so far are not kept.
        if (done.size() != 1 || tables::asInteger(done.at(0, "DOKLAD")) != doklad) {
            throw tables::TableError("row " + std::to_string(id) + " is no longer open");
        }
    }
    write.commit();
    dm_.refresh_sales_views();
    return marked;
}

// Gives the keys in ascending order, and an empty list when this workstation has no open document.
std::vector<std::int64_t> SalesTable::open_row_ids() {
    tables::Table table = open_table();
    const auto rows = table.select(
        {{"SELECT ID_PRIMARY FROM " + dm_.sales_table_name, "ORDER BY ID_PRIMARY"}, {}, own_open()});
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) ids.push_back(tables::asInteger(rows.at(i, "ID_PRIMARY")));
    return ids;
}

bool SalesTable::delete_row(std::int64_t id_primary) {
    tables::Table table = open_table();
    // The key is added to the open-document conditions, so a registered row or another
    // workstation's row is not removed even when its key is passed; the result is then false.
    auto filter = own_open();
    filter.push_back(Predicate::equal("ID_PRIMARY", id_primary));
    const int removed = table.remove(filter);
    dm_.refresh_sales_views();
    return removed == 1;
}

int SalesTable::delete_open_rows() {
    tables::Table table = open_table();
    // A single statement without a key: it takes this workstation's open rows and leaves
    // registered rows and other workstations' documents. With nothing open it returns 0.
    const int removed = table.remove(own_open());
    dm_.refresh_sales_views();
    return removed;
}

}  // namespace pos::data
