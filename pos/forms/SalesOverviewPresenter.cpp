/*
 * Turns the operator's choices into queries on the datasets shared through TDM. A handler stores
 * the choice, adjusts the state that depends on it and re-reads the lists; the query methods
 * assemble SQL lines from the year table, range, grouping and filter, open the dataset and notify
 * the view. A query that fails leaves its dataset closed and returns false, so no exception
 * reaches the view. FormCreate must run before FormShow, because columns are addressed by name and
 * by position. Moving through the documents re-reads the rows of the current one by a hook the
 * constructor installs.
 */
#include "pos/forms/SalesOverviewPresenter.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::DocInfo;
using pos::core::MessageBoxes;

using pos::data::TDataSet;
using pos::data::TDM;
using pos::data::TQuery;
namespace tables = platform::tables;

namespace pos::forms {

namespace {

// Every grouping keeps the workstations apart: tills sharing the data folder number their receipts alike.
constexpr const char* kSelect[SalesOverviewPresenter::kGroupings] = {
    "SELECT STANICA,DU,ID_DOKLAD,DATUM,KOD,NAZOV,MJ,JC,DPH, SUM(CENA) AS SUM_CENA, SUM(POCET) AS SUM_POCET",
    "SELECT STANICA,DU,KOD,NAZOV,MJ,JC,DPH, SUM(CENA) AS SUM_CENA, SUM(POCET) AS SUM_POCET",
    "SELECT STANICA,KOD,NAZOV,MJ,JC,DPH, SUM(CENA) AS SUM_CENA, SUM(POCET) AS SUM_POCET"};
// Indexed by CB_sumar like kSelect: each line has to name exactly the plain fields of the select
// line at the same index. STANICA stays first in both, because without_workstation recognises the
// lines by that prefix.
constexpr const char* kGroupBy[SalesOverviewPresenter::kGroupings] = {
    "GROUP BY STANICA,DU,ID_DOKLAD,DATUM,KOD,NAZOV,MJ,JC,DPH", "GROUP BY STANICA,DU,KOD,NAZOV,MJ,JC,DPH",
    "GROUP BY STANICA,KOD,NAZOV,MJ,JC,DPH"};
// The fields each grouping leaves out of its select line.
const std::vector<std::string> kLeftOut[SalesOverviewPresenter::kGroupings] = {
    {}, {"ID_DOKLAD", "DATUM"}, {"ID_DOKLAD", "DATUM", "DU"}};

// The sort key's field, in the order of CB_triedenie's list; no selection sorts by DU.
const char* sort_field(int index) {
    // An index outside the list, such as the initial -1, falls to DU as well, so the caller gets a
    // field name for any value.
    switch (index) {
        case SalesOverviewPresenter::sortKod:
            return "KOD";
        case SalesOverviewPresenter::sortNazov:
            return "NAZOV";
        case SalesOverviewPresenter::sortDoklad:
            return "ID_DOKLAD";
        case SalesOverviewPresenter::sortDatum:
            return "DATUM";
        default:
            return "DU";
    }
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which letters above 127 can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// predaj_ and four digits, then .db; with `century` the year must start with 20.
// A table of a year before workstations were kept has no STANICA: its rows read as one workstation's.
void without_workstation(std::vector<std::string>& lines) {
    // Works on whole lines, so a query has to keep the STANICA condition, the select list and the
    // grouping as separate entries with exactly this spelling.
    std::vector<std::string> kept;
    for (auto line : lines) {
        if (line == "AND STANICA=:STANICA") continue;
        // The 15 characters of "SELECT STANICA," are replaced by a constant column of the same
        // name, so the list still finds a STANICA field in the result.
        if (line.rfind("SELECT STANICA,", 0) == 0) line = "SELECT '' AS STANICA," + line.substr(15);
        // Grouping drops the 17 characters of "GROUP BY STANICA,": "GROUP BY STANICA,DU,KOD"
        // becomes "GROUP BY DU,KOD".
        if (line.rfind("GROUP BY STANICA,", 0) == 0) line = "GROUP BY " + line.substr(17);
        kept.push_back(line);
    }
    lines = kept;
}

bool has_workstation(const std::string& dir, const std::string& table) {
    try {
        // Opens the table anew for each query, since the chosen year can change between calls.
        return tables::DataFolder(dir).open(table).hasColumn("STANICA");
    } catch (const std::exception&) {
        return true;  // the query itself reports the table
    }
}

// Table names are pasted into the SQL text and cannot be bound like values, so the queries check
// them here first. "Predaj_2024.db" passes: 7 characters of prefix, 4 digits and 3 of extension
// make the required 14. "predaj_1999.db" passes only without `century`.
bool is_year_table(const std::string& name, bool century) {
    const std::string n = lower(name);
    if (n.size() != 14 || n.compare(0, 7, "predaj_") != 0 || n.compare(11, 3, ".db") != 0) return false;
    for (int i = 7; i < 11; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(n[static_cast<std::size_t>(i)]))) return false;
    }
    return !century || n.compare(7, 2, "20") == 0;
}

// StrToInt: blanks before, a sign, decimal digits, nothing after.
std::optional<std::int64_t> str_to_int(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` refuses text with something after the digits, such as "12a"; an empty text
    // fails through `ec`. The 32-bit bounds let callers narrow the result without losing digits.
    if (ec != std::errc{} || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

// Days since 30.12.1899 and the civil date, both ways.
constexpr std::int64_t kEpochShift = 693594;  // days from 1.1.0001 (day 1) to 30.12.1899

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Counts days with 1.1.0001 as day 1, then shifts. For 30.12.1899: 30 + 334 days of the months
// before, plus 1898 * 365 + 474 - 18 + 4 = 693230 for the years before, gives 693594, so the
// result is 0. A date not in the calendar, such as 30.2., gives nullopt.
std::optional<double> encode_date(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    std::int64_t days = d;
    for (int i = 1; i < m; ++i) days += days_in_month(y, i);
    const std::int64_t py = y - 1;
    days += py * 365 + py / 4 - py / 100 + py / 400;
    return static_cast<double>(days - kEpochShift);
}

void decode_date(double date, int& y, int& m, int& d) {
    // The cast drops the fraction, so a value that carries a time of day decodes to its date.
    std::int64_t days = static_cast<std::int64_t>(date) + kEpochShift;  // day 1 is 1.1.0001
    y = 1;
    while (true) {
        const int len = leap(y) ? 366 : 365;
        if (days <= len) break;
        // Whole 400-year cycles first, then single years.
        if (days > 146097 && y % 400 == 1) {
            days -= 146097;
            y += 400;
            continue;
        }
        days -= len;
        ++y;
    }
    m = 1;
    while (days > days_in_month(y, m)) days -= days_in_month(y, m++);
    // What the month loop leaves is between 1 and the length of month m, which is the day itself.
    d = static_cast<int>(days);
}

// The table's "YYYY-MM-DD" of a date value, and back.
std::string iso_date(double date) {
    int y, m, d;
    decode_date(date, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

std::optional<double> from_iso(const std::string& text) {
    int y = 0, m = 0, d = 0;
    // All three numbers must be read, but text after them is ignored, so a time behind the date
    // does no harm. encode_date then refuses impossible dates such as 2024-02-30.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return std::nullopt;
    return encode_date(y, m, d);
}

// A date field's text as the lists show it: "dd.mm.yyyy".
std::string shown_text(const std::string& field, const tables::Value& value) {
    if (field == "DATUM") {
        // A DATUM that does not parse falls through to its raw text, so the list shows what is
        // stored.
        if (const auto date = from_iso(tables::asText(value)))
            return SalesOverviewPresenter::date_edit_text(*date);
    }
    return tables::asText(value);
}

}  // namespace

// Both hooks hold this object's address: dm_.overview points at the footer member and the scroll
// handler captures `this`. The presenter therefore must not be moved in memory while they are set,
// and the destructor has to take them back.
SalesOverviewPresenter::SalesOverviewPresenter(TDM& dm, MessageBoxes& boxes) : dm_(dm), boxes_(boxes) {
    footer.column_index = [this](std::string_view field) { return column_index(field); };
    dm_.overview = &footer;
    dm_.Query_doklad.after_scroll = [this](TDataSet&) { query_document_rows(); };
}

SalesOverviewPresenter::~SalesOverviewPresenter() {
    // The pointer is cleared only if it is still this presenter's footer; another one registered
    // since then keeps its place.
    if (dm_.overview == &footer) dm_.overview = nullptr;
    dm_.Query_doklad.after_scroll = nullptr;
}

void SalesOverviewPresenter::FormCreate() {
    // The order is part of the logic: the handlers pass positions to move_search_column, with 0
    // DU, 1 ID_DOKLAD, 2 DATUM, 3 KOD and 4 NAZOV. DU starts as the marked column. Inserting a
    // column before NAZOV means changing those numbers too.
    columns = {{"DU", "DU", 44, true, true, true},
               {"ID_DOKLAD", "BL", 28, true, false, true},
               {"DATUM", "DATUM", 74},
               {"KOD", "KOD", 62},
               {"NAZOV", "NAZOV", 272},
               {"SUM_POCET", "POCET", 64, true, false, true},
               {"MJ", "MJ", 42},
               {"JC", "JC", 64, true, false, true},
               {"ZLAVA", "ZLAVA", 64, true, false, true},
               {"SUM_CENA", "SPOLU", 64, true, false, true},
               {"DPH", "DPH", 37, true, false, true},
               {"STANICA", "STANICA", 80}};
    table_name.clear();
    date_from = date_to = 0;
    // 0 means no direction chosen yet; the first query with a sort key turns it into 1, ascending.
    sort_direction = 0;
}

void SalesOverviewPresenter::FormShow() {
    // The year list, sorted: the folder's listing order is arbitrary here.
    CB_rok_items.clear();
    if (DIR* dir = ::opendir(dm_.sales_dir.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // With the century check, only tables of the years 2000 to 2099 are offered.
            if (is_year_table(entry->d_name, true)) CB_rok_items.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(CB_rok_items.begin(), CB_rok_items.end());
    const std::string& current = dm_.Table_doklad.table_name;
    // A folder that cannot be opened ends here too, with an empty list, so the box still has one
    // entry to select.
    if (CB_rok_items.empty()) CB_rok_items.push_back(current);
    const auto at = std::find(CB_rok_items.begin(), CB_rok_items.end(), current);
    // If the current table is not among the files, the last name is taken, which after the sort is
    // the latest year when the names share one letter case.
    CB_rok = at != CB_rok_items.end() ? *at : CB_rok_items.back();
    table_name = CB_rok;

    CB_clenenie_sklad_items = {dm_.main.msg_table[Msg::kAllGroups]};
    if (group_names) {
        for (const auto& name : group_names()) {
            if (!name.empty()) CB_clenenie_sklad_items.push_back(name);
        }
    }
    CB_clenenie_sklad = 0;

    const DocInfo& info = dm_.main.doc_info;
    // The proposed closing is the one after the last, unless info.number is 0. With closing_number
    // 41 it is 42 for a nonzero number and 41 for zero.
    std::int32_t n = info.closing_number + 1;
    if (n > 0 && info.number == 0) n = info.closing_number;

    std::time_t now_t = dm_.clock();
    std::tm now{};
    localtime_r(&now_t, &now);
    // Days plus the fraction of the day: 18:00 adds 64800 / 86400 = 0.75. This is only the
    // fallback for a closing without a readable date in the table.
    double date = *encode_date(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday) +
                  (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) / 86400.0;
    TQuery& pom = dm_.Query_pom;
    try {
        pom.close();
        pom.database = dm_.sales_dir;
        // Thrown inside the try on purpose: a bad name takes the same way out as a table that
        // cannot be read.
        if (!is_year_table(table_name, false)) throw tables::TableError("no sales table: " + table_name);
        pom.sql = {"SELECT DATUM", "FROM " + table_name, "WHERE DU=:DU"};
        pom.params = {{"DU", std::int64_t{n}}};
        pom.filter.clear();
        pom.open();
        if (pom.record_count() > 0) {
            if (const auto day = from_iso(tables::asText(pom.field("DATUM")))) date = *day;
        }
    } catch (const std::exception&) {
        // Leaves before the range edits and the list queries are touched, so they keep their
        // former state and the view is not told of a change.
        return;
    }

    Edit_duod = Edit_dudo = std::to_string(n);
    // The numbers must be in place before CB_datumClick below, which queries by closing as soon as
    // CB_datum is false.
    du_from = du_to = n;
    if (CB_datum) {
        CB_datum = false;
        CB_datumClick();
    }
    dateEditsEnabled = false;
    duEditsEnabled = true;
    MaskEdit_datumod = MaskEdit_datumdo = date_edit_text(date);
    date_from = date_to = date;

    // The datasets are closed and pointed at the sales folder before the first query below,
    // because the query methods themselves do not set the database.
    for (TDataSet* set : std::initializer_list<TDataSet*>{
             &dm_.Query_polozky, &dm_.Query_doklad, &dm_.Query_pol_dokladu, &dm_.Query_sum,
             &dm_.Query_sum_prehlad, &dm_.Query_sum_show_prehlad}) {
        set->close();
        set->database = dm_.sales_dir;
    }

    CB_sumar = 0;
    query_items();
    dm_.DS_polozky.enabled = true;

    move_search_column(0, 0, 0);
    query_documents();
    query_document_rows();
    dm_.DS_pdoklad.enabled = true;
    // move_to counts from 0, so this selects the last document of the list.
    if (dm_.Query_doklad.record_count() > 0) dm_.Query_doklad.move_to(dm_.Query_doklad.record_count() - 1);

    CB_triedenie = sortDu;
    Edit_filter.clear();
    if (lists_changed) lists_changed();
}

void SalesOverviewPresenter::FormClose() {
    // Going back to grouping 0 makes query_items show the columns a summed grouping had hidden,
    // and the name column is then fitted again.
    CB_sumar = 0;
    query_items();
    fit_name_column();
}

// Must be called right after the FROM line, as it appends the WHERE. It replaces the whole params
// list, so a parameter added earlier would be lost. Both ends of the range are included.
void SalesOverviewPresenter::range_lines(TQuery& query) {
    if (CB_datum) {
        query.sql.push_back("WHERE DATUM >= :DATUMOD");
        query.sql.push_back("AND DATUM <= :DATUMDO");
        query.params = {{"DATUMOD", iso_date(date_from)}, {"DATUMDO", iso_date(date_to)}};
    } else {
        query.sql.push_back("WHERE DU>=:DUOD AND DU<=:DUDO");
        query.params = {{"DUOD", std::int64_t{du_from}}, {"DUDO", std::int64_t{du_to}}};
    }
}

bool SalesOverviewPresenter::query_items() {
    // The order of the steps matters: column visibility is settled first because the sort depends
    // on it, and the workstation rewrite comes last because it needs the finished lines.
    TQuery& q = dm_.Query_polozky;
    try {
        q.close();
        q.sql.clear();
        q.params.clear();
        q.filter.clear();
        // ZLAVA is in none of the select lines, so it is declared as a calculated field for the
        // column that shows it.
        q.calculated = {"ZLAVA"};
        // All three are shown again before the current grouping hides its own, otherwise a column
        // hidden by the previous grouping would stay hidden.
        for (const char* field : {"ID_DOKLAD", "DATUM", "DU"}) {
            const int i = column_index(field);
            if (i >= 0) columns[static_cast<std::size_t>(i)].visible = true;
        }
        // An index outside the groupings is treated as 0, which keeps the array accesses below in
        // range.
        const int grouping = CB_sumar >= 0 && CB_sumar < kGroupings ? CB_sumar : 0;
        for (const auto& field : kLeftOut[grouping]) {
            const int i = column_index(field);
            if (i >= 0) columns[static_cast<std::size_t>(i)].visible = false;
            // Not in the result: the column stays empty.
            q.calculated.push_back(field);
        }

        std::string order;
        const std::string key = sort_field(CB_triedenie);
        const int key_column = column_index(key);
        // A hidden key is not in the select line, so it must not be sorted by. Sorting by DU with
        // grouping 2, for example, gives a query without ORDER BY.
        if (key_column >= 0 && columns[static_cast<std::size_t>(key_column)].visible)
            order = "ORDER BY " + key + (key == "NAZOV" ? " COLLATE SLOVAK " : " ");
        if (!order.empty()) {
            if (sort_direction == 2) {
                order += "DESC";
            } else {
                order += "ASC";
                // Storing the default means the next click on the direction picture switches to
                // descending.
                sort_direction = 1;
            }
        }

        // Cleared before anything can fail, so no total of the previous query stays under an empty
        // list.
        footer.footer_cents = 0;
        footer.footer_text.clear();
        if (!is_year_table(table_name, false)) throw tables::TableError("no sales table: " + table_name);
        q.sql = {kSelect[grouping], "FROM " + table_name};
        range_lines(q);

        const int search = search_column();
        if (!Edit_filter.empty() && search >= 0) {
            const std::string& field = columns[static_cast<std::size_t>(search)].field;
            // Text columns match any part of the value, number columns only the whole number: 12
            // finds closing 12 but not 112. With DATUM marked, the text adds no condition.
            if (field == "KOD" || field == "NAZOV" || field == "STANICA") {
                q.filter.push_back(tables::Predicate::contains(field, Edit_filter));
            } else if (field == "DU" || field == "ID_DOKLAD") {
                const auto number = str_to_int(Edit_filter);
                // Text that is no number ends in the catch below: the list is emptied and the call
                // returns false.
                if (!number) throw tables::TableError("'" + Edit_filter + "' is not a valid integer value");
                q.filter.push_back(tables::Predicate::equal(field, *number));
            }
        }
        // Entry 0 stands for all groups, so entry 3 filters on SKLAD = 2.
        if (CB_clenenie_sklad > 0)
            q.filter.push_back(tables::Predicate::equal("SKLAD", std::int64_t{CB_clenenie_sklad - 1}));
        q.sql.push_back(kGroupBy[grouping]);
        if (!order.empty()) q.sql.push_back(order);
        if (!has_workstation(dm_.sales_dir, table_name)) without_workstation(q.sql);

        // The flag is up only while q.open() runs, and the catch lowers it as well, so a failed
        // open cannot leave later reads summing into the footer.
        footer.summing = true;
        q.open();
        footer.summing = false;
    } catch (const std::exception&) {
        footer.summing = false;
        q.close();
        changed();
        return false;
    }
    changed();
    return true;
}

bool SalesOverviewPresenter::query_documents() {
    TQuery& q = dm_.Query_doklad;
    try {
        q.close();
        q.sql.clear();
        q.params.clear();
        q.filter.clear();
        if (!is_year_table(table_name, false)) throw tables::TableError("no sales table: " + table_name);
        // DOKLAD and DATUM are grouped along with the numbers, because each plain field of the
        // select must also be in the GROUP BY.
        q.sql = {"SELECT STANICA,DU,DOKLAD,ID_DOKLAD,DATUM,SUM(CENA) AS SUM_CENA", "FROM " + table_name};
        range_lines(q);
        q.sql.push_back("GROUP BY STANICA,DU,ID_DOKLAD,DOKLAD,DATUM");
        if (!has_workstation(dm_.sales_dir, table_name)) without_workstation(q.sql);
        q.open();
        q.refresh();
    } catch (const std::exception&) {
        q.close();
        // With the document list closed, this re-reads the row list without a document, so the
        // rows of the former one do not stay on screen. It also notifies the view, hence no
        // changed() here.
        query_document_rows();
        return false;
    }
    changed();
    return true;
}

bool SalesOverviewPresenter::query_document_rows() {
    TQuery& q = dm_.Query_pol_dokladu;
    try {
        q.close();
        q.sql.clear();
        q.filter.clear();
        const TQuery& doc = dm_.Query_doklad;
        // Without a current document the parameters are bound to empty values instead of reading
        // fields of a closed or exhausted dataset.
        const bool on_line = doc.active() && !doc.eof();
        q.params = {{"DU", on_line ? doc.field("DU") : tables::Value{}},
                    {"ID_DOKLAD", on_line ? doc.field("ID_DOKLAD") : tables::Value{}},
                    {"DATUM", on_line ? doc.field("DATUM") : tables::Value{}},
                    {"STANICA", on_line ? doc.field("STANICA") : tables::Value{}}};
        if (!is_year_table(table_name, false)) throw tables::TableError("no sales table: " + table_name);
        // A document number alone is not unique, so closing, date and workstation are compared
        // too.
        q.sql = {"SELECT * FROM " + table_name, "WHERE DU=:DU AND ID_DOKLAD=:ID_DOKLAD AND DATUM=:DATUM",
                 "AND STANICA=:STANICA"};
        if (!has_workstation(dm_.sales_dir, table_name)) {
            without_workstation(q.sql);
            // Removes the STANICA parameter together with its condition; this relies on it being
            // the last in the list above.
            q.params.pop_back();
        }
        q.open();
    } catch (const std::exception&) {
        q.close();
        changed();
        return false;
    }
    changed();
    return true;
}

int SalesOverviewPresenter::column_index(std::string_view field) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field) return static_cast<int>(i);
    }
    return -1;
}

// Gives the first marked column, or -1. move_search_column clears all marks before setting one, so
// there is at most one to find.
int SalesOverviewPresenter::search_column() const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].marked) return static_cast<int>(i);
    }
    return -1;
}

// With step 0 the mark goes straight to `first`. With 1 or -1 it moves from the marked column
// inside first..last and passes over hidden ones. A range that is not searchable, such as a click
// on SUM_POCET, changes nothing.
void SalesOverviewPresenter::move_search_column(int first, int last, int step) {
    const int count = static_cast<int>(columns.size());
    // The columns up to NAZOV are searched, and the workstation's.
    const bool searchable =
        last <= column_index("NAZOV") || (first == last && last == column_index("STANICA"));
    if (!searchable || first < 0 || first >= count || last >= count) return;
    int current = search_column();
    if (current < 0) {
        columns[0].marked = true;
        current = 0;
    }
    int target = first;
    if (step != 0) {
        // A mark left of the range is pulled to its start. One to the right of it, on STANICA for
        // instance, goes to `last` without a further step.
        target = std::max(current, first);
        if (target > last) {
            target = last;
        } else if (step > 0 && target < last) {
            ++target;
        } else if (step < 0 && target > first) {
            --target;
        }
        // The walk over hidden columns ends at this position. In grouping 2, a step left from KOD
        // (3) meets 2, 1 and 0, all hidden, and returns with the mark still on KOD. In grouping 1,
        // a step right from DU (0) passes 1 and 2 and lands on KOD.
        const int bound = step > 0 ? last : 0;
        while (!columns[static_cast<std::size_t>(target)].visible) {
            if (target == bound) return;
            target += step > 0 ? 1 : -1;
        }
    }
    for (auto& column : columns) column.marked = false;
    columns[static_cast<std::size_t>(target)].marked = true;
}

void SalesOverviewPresenter::find_next(const std::string& text) {
    const int search = search_column();
    TQuery& q = dm_.Query_polozky;
    if (text.empty() || search < 0 || !q.active() || q.record_count() == 0) return;
    // rec_no counts from 1, while move_to and value_at count from 0.
    const std::size_t remembered = q.rec_no() - 1;
    const std::string& field = columns[static_cast<std::size_t>(search)].field;
    // The search begins behind the current row, and at the top when that is the last one. Of 10
    // rows, standing on the 4th starts at index 4, standing on the 10th at index 0. It does not go
    // on from the end to the beginning by itself.
    const std::size_t start = remembered + 1 >= q.record_count() ? 0 : remembered + 1;
    const std::string wanted = tables::upperWindows1250(text);
    // The rows are read a window at a time; every window has the same columns.
    const bool has_field = q.rows().column(field) >= 0;
    for (std::size_t i = start; has_field && i < q.record_count(); ++i) {
        // Both sides are put in capitals, so case does not matter, and the shown form is compared:
        // a date is found as typed, "05.03.", not as the table stores it.
        const std::string value = tables::upperWindows1250(shown_text(field, q.value_at(i, field)));
        if (value.find(wanted) != std::string::npos) {
            q.move_to(i);
            changed();
            return;
        }
    }
    // No match: the cursor returns to the row it started from.
    q.move_to(remembered);
    changed();
}

void SalesOverviewPresenter::fit_name_column() {
    const int name = column_index("NAZOV");
    if (name < 0 || !grid_client_width) return;
    int sum = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Hidden columns are counted too, so the name column does not change its width with the
        // grouping.
        if (static_cast<int>(i) != name) sum += columns[i].width;
    }
    const int client = grid_client_width();
    // The initial widths without NAZOV add up to 623, so a client width of 1000 gives 1000 - 623 -
    // 25 = 352. If the others already fill the grid, the width stays as it is.
    if (sum < client) columns[static_cast<std::size_t>(name)].width = client - sum - 25;
}

double SalesOverviewPresenter::parse_date(const std::string& text) {
    // Reads by fixed position and does not look at the separators. A blank before a digit is
    // accepted, so " 5.03.2024" gives day 5; text that is too short gives nothing and leads to the
    // message box.
    const auto part = [&text](std::size_t at, std::size_t length) -> std::optional<std::int64_t> {
        if (text.size() < at + length) return std::nullopt;
        return str_to_int(std::string_view(text).substr(at, length));
    };
    const auto d = part(0, 2), m = part(3, 2), y = part(6, 4);
    std::optional<double> date;
    if (d && m && y) date = encode_date(static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
    if (!date) {
        boxes_.show({"Invalid day, month, or year.", "EncodeDate Example", BoxButtons::ok, BoxAnswer::ok,
                     BoxIcon::none, false, BoxOwner::application});
        return 0;
    }
    return *date;
}

std::string SalesOverviewPresenter::date_edit_text(double date) {
    int y, m, d;
    decode_date(date, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d, m, y);
    return text;
}

// `caret` is the index of the character about to be overwritten in "dd.mm.yyyy", and the key is
// judged against the neighbouring digit already there. Positions not listed, including the last
// two digits of the year, accept the key.
DateKeyResult SalesOverviewPresenter::date_key(std::string& text, int caret, char key) {
    using Kind = DateKeyResult::Kind;
    const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : ' '; };
    switch (caret) {
        case 0:
            if (key > '3') return {Kind::refuse};
            // Typing 3 over the 2 of "28" would give 38, so the day is set to 30 and its second
            // digit selected for the next key.
            if (key == '3' && at(1) > '2' && text.size() >= 2) {
                text[0] = '3';
                text[1] = '0';
                return {Kind::consumed, 1};
            }
            break;
        case 1:
            // After a 3 only 0 and 1 can follow, for days 30 and 31.
            if (key >= '2' && at(0) == '3') return {Kind::refuse};
            break;
        case 3:
            if (key >= '2') return {Kind::refuse};
            // The same for the month: 1 typed over the 0 of "05" would give 15, so the text
            // becomes 10 with its second digit selected.
            if (key == '1' && at(4) > '2' && text.size() >= 5) {
                text[3] = '1';
                text[4] = '0';
                return {Kind::consumed, 4};
            }
            break;
        case 4:
            if (key > '2' && at(3) == '1') return {Kind::refuse};
            break;
        case 6:
            // Together with the next case this limits years to 2000 through 2199.
            if (key != '2') return {Kind::refuse};
            break;
        case 7:
            if (key >= '2') return {Kind::refuse};
            break;
        default:
            break;
    }
    return {Kind::accept};
}

void SalesOverviewPresenter::CB_rokChange(const std::string& text) {
    CB_rok = text;
    // A provisional range, from 1 to the closing after the last. It remains only if the query
    // below fails; otherwise the lowest and highest closing of the table take its place, such as 3
    // and 210.
    Edit_duod = "1";
    Edit_dudo = std::to_string(dm_.main.doc_info.closing_number + 1);
    if (CB_datum) {
        CB_datum = false;
        CB_datumClick();
    }
    table_name = text;
    TQuery& pom = dm_.Query_pom;
    try {
        pom.close();
        pom.database = dm_.sales_dir;
        pom.params.clear();
        pom.filter.clear();
        if (!is_year_table(table_name, false)) throw tables::TableError("no sales table: " + table_name);
        pom.sql = {"SELECT MAX(DU) AS MAX_DU, MIN(DU) AS MIN_DU", "FROM " + table_name};
        pom.open();
        if (pom.record_count() > 0) {
            Edit_dudo = std::to_string(tables::asInteger(pom.field("MAX_DU")));
            Edit_duod = std::to_string(tables::asInteger(pom.field("MIN_DU")));
        }
    } catch (const std::exception&) {
    }
    pom.close();
    edit_changed = true;
    // The range members are what the queries bind, so they have to be brought in line with the
    // edit texts before the lists are read.
    du_from = static_cast<std::int32_t>(str_to_int(Edit_duod).value_or(0));
    du_to = static_cast<std::int32_t>(str_to_int(Edit_dudo).value_or(0));
    query_items();
    query_documents();
    query_document_rows();
}

// Takes the box's text as the table without re-reading; the next query uses it.
void SalesOverviewPresenter::CB_rokExit() { table_name = CB_rok; }

void SalesOverviewPresenter::CB_datumClick() {
    dateEditsEnabled = CB_datum;
    // Just one pair of edits is open at a time, matching the condition range_lines writes for
    // CB_datum.
    duEditsEnabled = !CB_datum;
    if (CB_datum && focus) focus("MaskEdit_datumod");
    query_documents();
    query_items();
}

// Entering an edit clears the flag, typing sets it, and leaving checks it, so passing through an
// edit without a change does not re-read the lists.
void SalesOverviewPresenter::Edit_duodEnter() { edit_changed = false; }

void SalesOverviewPresenter::Edit_duodChange() { edit_changed = true; }

bool SalesOverviewPresenter::Edit_duodExit() {
    const auto value = str_to_int(Edit_duod);
    if (!value) return false;
    du_from = static_cast<std::int32_t>(*value);
    // The range is kept in order by moving the other end: with 10 to 40, entering 50 as the start
    // gives 50 to 50. The flag is set because the other edit's text changed from code, which runs
    // no handler.
    if (du_to < du_from) {
        du_to = du_from;
        Edit_dudo = std::to_string(du_to);
        edit_changed = true;
    }
    after_range_exit();
    return true;
}

bool SalesOverviewPresenter::Edit_dudoExit() {
    const auto value = str_to_int(Edit_dudo);
    if (!value) return false;
    du_to = static_cast<std::int32_t>(*value);
    // The mirror case: with 10 to 40, entering 5 as the end gives 5 to 5.
    if (du_from > du_to) {
        du_from = du_to;
        Edit_duod = std::to_string(du_from);
        edit_changed = true;
    }
    after_range_exit();
    return true;
}

void SalesOverviewPresenter::MaskEdit_datumodExit() {
    date_from = parse_date(MaskEdit_datumod);
    // Dates follow the same rule as closings, and the other edit is rewritten from the number so
    // that text and value agree.
    if (date_from > date_to) {
        date_to = date_from;
        MaskEdit_datumdo = date_edit_text(date_to);
        edit_changed = true;
    }
    after_range_exit();
}

void SalesOverviewPresenter::MaskEdit_datumdoExit() {
    date_to = parse_date(MaskEdit_datumdo);
    if (date_from > date_to) {
        date_from = date_to;
        MaskEdit_datumod = date_edit_text(date_from);
        edit_changed = true;
    }
    after_range_exit();
}

void SalesOverviewPresenter::after_range_exit() {
    if (!edit_changed) return;
    query_items();
    query_documents();
}

void SalesOverviewPresenter::Edit_filterEnter() {
    // Starting a new search drops the old text. It goes through the change handler because setting
    // the member alone would leave the list filtered.
    if (!Edit_filter.empty()) Edit_filterChange("");
}

void SalesOverviewPresenter::Edit_filterChange(const std::string& text) {
    Edit_filter = text;
    query_items();
}

bool SalesOverviewPresenter::Edit_filterKeyDown(FilterKey key) {
    if (search_column() < 0) return false;
    TQuery& q = dm_.Query_polozky;
    switch (key) {
        case FilterKey::left:
        case FilterKey::right:
            // Positions 0 to 4 are DU to NAZOV, so the arrows do not reach STANICA; that column is
            // marked by a click on its title.
            move_search_column(0, 4, key == FilterKey::left ? -1 : 1);
            // The text was meant for the column just left, so it is cleared and the list read
            // again without it.
            if (!Edit_filter.empty()) Edit_filterChange("");
            return true;
        case FilterKey::up:
            // One row up is rec_no - 2, because rec_no counts from 1 and move_to from 0: from row
            // 5 it goes to index 3, which is row 4.
            if (q.rec_no() > 1) q.move_to(q.rec_no() - 2);
            changed();
            return true;
        case FilterKey::down:
            // With a filter text the key jumps to the next match; without one it moves a single
            // row and stops at the last.
            if (!Edit_filter.empty()) {
                find_next(Edit_filter);
            } else if (q.rec_no() < q.record_count()) {
                q.next();
                changed();
            }
            return true;
        case FilterKey::other:
            break;
    }
    return false;
}

void SalesOverviewPresenter::CB_triedenieChange(int index) {
    CB_triedenie = index;
    const int i = column_index(sort_field(index));
    // The mark follows the sort key only to a visible column. It has to move before query_items,
    // which applies the filter text to the marked column.
    if (i >= 0 && columns[static_cast<std::size_t>(i)].visible) move_search_column(i, i, 0);
    query_items();
}

void SalesOverviewPresenter::CB_sumarChange(int index) {
    CB_sumar = index;
    // Each grouping gets a sort key and a search column that it keeps in its result: ID_DOKLAD at
    // position 1, DU at 0, or KOD at 3. Leaving the old key could name a column that query_items
    // is about to hide.
    switch (index) {
        case 0:
            CB_triedenie = sortDoklad;
            move_search_column(1, 4, 0);
            break;
        case 1:
            CB_triedenie = sortDu;
            move_search_column(0, 4, 0);
            break;
        case 2:
            CB_triedenie = sortKod;
            move_search_column(3, 4, 0);
            break;
        default:
            break;
    }
    query_items();
    fit_name_column();
}

void SalesOverviewPresenter::CB_clenenie_skladChange(int index) {
    CB_clenenie_sklad = index;
    query_items();
}

void SalesOverviewPresenter::Image_triedClick() {
    // Descending is 2 here but 0 for the picture. Any state other than ascending, including the
    // initial 0, switches to ascending.
    if (sort_direction == 1) {
        sort_direction = 2;
        if (show_direction) show_direction(0);
    } else {
        sort_direction = 1;
        if (show_direction) show_direction(1);
    }
    query_items();
}

void SalesOverviewPresenter::SMDBGrid_polozkyTitleClick(int column) {
    move_search_column(column, column, 0);
    if (focus) focus("Edit_filter");
}

void SalesOverviewPresenter::BitBtn_tlacClick() {
    TQuery& q = dm_.Query_polozky;
    // The print runs over the dataset as it stands, so it is put on the first row before, and
    // again afterwards for the list on screen.
    q.first();
    static const char* const kSumar[] = {"po dokladoch",
                                         "po uz\xE1"
                                         "vierkach",
                                         "s\xFA"
                                         "hrnne"};  // Windows-1250
    PrintCaptions captions;
    captions.sumar = CB_sumar >= 0 && CB_sumar < kGroupings ? kSumar[CB_sumar] : "";
    // Entry 0, all groups, leaves the group caption empty.
    if (CB_clenenie_sklad > 0 && CB_clenenie_sklad < static_cast<int>(CB_clenenie_sklad_items.size()))
        captions.sklad = CB_clenenie_sklad_items[static_cast<std::size_t>(CB_clenenie_sklad)];
    // An unset caption keeps its previous text in the print, so columns without content have to be
    // blanked explicitly.
    if (CB_sumar == 1) {
        // Rows summed per closing carry neither a document number nor a date.
        captions.doklad = captions.datum = "";
    } else if (CB_sumar == 2) {
        captions.doklad = captions.du = captions.datum = "";
    } else {
        // All three are written again here, otherwise the blanks of an earlier summed print would
        // remain.
        captions.doklad = "BL";
        captions.du = "DU";
        captions.datum =
            "D\xE1"
            "tum";
    }
    if (print) print(captions);
    q.first();
    changed();
}

void SalesOverviewPresenter::changed() {
    if (lists_changed) lists_changed();
}

}  // namespace pos::forms
