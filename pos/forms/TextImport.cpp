/*
 * Reads a source file into trimmed records and writes them as rows of the stock table, both
 * steered by the same mapping lines. load fills records_ and execute consumes them, so a file has
 * to be loaded before a run. Each of the two parses the mapping anew, so the preview's headings
 * match the imported fields only while the mapping stays unchanged in between. Inside a run a
 * row's failure travels as an exception carrying the Slovak reason and ends at that row, while
 * failures to open the table or commit go to the caller.
 */
#include "pos/forms/TextImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Cp1250Literal.h"
#include "platform/tables/Tables.h"
#include "pos/data/StockTable.h"
#include "pos/import/Sources.h"

using pos::data::stock_table_def;

namespace pos::forms {

namespace {

namespace tables = platform::tables;
namespace sources = pos::import;

// Also true for a row with no cells at all.
bool all_empty(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
}

std::optional<std::int64_t> parse_integer(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12a" and "1.0" are refused, as is a number too large
    // for 64 bits; from_chars accepts neither leading blanks nor a plus sign.
    if (text.empty() || error != std::errc() || rest != end) return std::nullopt;
    return value;
}

// A stock field fed from a source column.
struct MappedField {
    std::string name;
    std::size_t column = 0;
    tables::FieldType type = tables::FieldType::alpha;
    bool required = false;
};

// "NAZOV=Field1" lines against the stock table's fields; lines naming no stock field or no column
// are left out.
std::vector<MappedField> mapped_fields(const std::vector<std::string>& lines) {
    std::vector<MappedField> out;
    for (const auto& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string field = sources::trimmed(line.substr(0, eq));
        const std::string source = sources::trimmed(line.substr(eq + 1));
        if (source.rfind("Field", 0) != 0) continue;
        const auto number = parse_integer(source.substr(5));
        // Field numbers count from 1 and columns from 0: "KOD=Field2" gives column 1. "Field0" is
        // dropped here because 0 - 1 would wrap to a huge unsigned column.
        if (!number || *number < 1) continue;
        for (const auto& def : stock_table_def().fields) {
            if (def.name == field) {
                out.push_back({def.name, static_cast<std::size_t>(*number - 1), def.type, def.required});
            }
        }
    }
    return out;
}

// The stock fields the mapping may name, as the operator knows them.
std::string field_title(const std::string& field) {
    if (field == "NAZOV") return W1250("názov položky");
    if (field == "KOD") return W1250("kód");
    if (field == "JC") return W1250("jednotková cena s DPH");
    if (field == "POCET") return W1250("množstvo");
    if (field == "DPH_IDX") return W1250("sadzba DPH (0 zvýšená, 1 znížená, 2 oslobodená)");
    if (field == "MJ_IDX") return W1250("merná jednotka (poradie v zozname, od 0)");
    return field;
}

// A preview column's heading: the field's short name.
std::string field_heading(const std::string& field) {
    if (field == "NAZOV") return W1250("Názov");
    if (field == "KOD") return W1250("Kód");
    if (field == "JC") return W1250("Cena");
    if (field == "POCET") return W1250("Množstvo");
    if (field == "DPH_IDX") return W1250("DPH");
    if (field == "MJ_IDX") return W1250("MJ");
    return field;
}

// A price must be there: a row without one is no card.
bool needs_value(const MappedField& field) { return field.required || field.name == "JC"; }

// The value of one source text for a stock field; throws with the reason in Slovak.
tables::Value convert(const MappedField& field, const std::string& text) {
    // The type chosen here decides what the value holds: a double for number, a 64-bit integer for
    // longInteger and logical, the text itself otherwise. execute reads DPH_IDX and MJ_IDX back as
    // 64-bit integers and depends on this.
    switch (field.type) {
        case tables::FieldType::number:
            if (const auto n = parse_number(text)) return *n;
            throw std::runtime_error("'" + text + W1250("' nie je číslo").str());
        case tables::FieldType::longInteger:
        case tables::FieldType::logical:
            if (const auto n = parse_integer(text)) return *n;
            throw std::runtime_error("'" + text + W1250("' nie je celé číslo").str());
        default:
            return text;
    }
}

// The row's number and code, then what is wrong with it.
std::string row_failure(const sources::SheetRow& row, const std::vector<MappedField>& fields,
                        const std::string& reason) {
    std::string code;
    // The row may be shorter than the mapping expects, so the column is checked first; without a
    // code the message still identifies the row by its number.
    for (const auto& field : fields)
        if (field.name == "KOD" && field.column < row.cells.size()) code = row.cells[field.column];
    return W1250("Riadok ").str() + std::to_string(row.number) + ", " +
           (code.empty() ? W1250("bez kódu").str() : W1250("kód ").str() + code) + ": " + reason;
}

}  // namespace

// Descriptions and patterns alternate between the bars, so a new format needs its pattern in the
// first pair's two halves and a pair of its own.
const std::string kSourceFilter = W1250(
    "Všetky cenníky (*.db;*.dbf;*.txt;*.csv;*.htm;*.html;*.xls;*.xlsx;*.xml;*.docx)|"
    "*.db;*.dbf;*.txt;*.csv;*.htm;*.html;*.xls;*.xlsx;*.xml;*.docx|"
    "Paradox (*.db)|*.db|dBase (*.dbf)|*.dbf|Text (*.txt;*.csv)|*.txt;*.csv|HTML (*.htm;*.html)|*.htm;*.html|"
    "Excel (*.xls;*.xlsx)|*.xls;*.xlsx|XML (*.xml)|*.xml|Word (*.docx)|*.docx|Všetky súbory (*.*)|*.*");

std::optional<double> parse_number(const std::string& text) {
    std::string point = text;
    for (char& c : point) {
        // Every comma becomes a point: "12,50" reads as 12.5, but "1.234,50" becomes "1.234.50",
        // where parsing stops at the second point and the text is refused.
        if (c == ',') c = '.';
    }
    double value = 0;
    const char* end = point.data() + point.size();
    const auto [rest, error] = std::from_chars(point.data(), end, value);
    // from_chars also reads "inf" and "nan", which the finite check keeps out of prices and
    // quantities.
    if (point.empty() || error != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<std::string> legible_mapping(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& field : mapped_fields(lines)) {
        out.push_back(W1250("Stĺpec ").str() + std::to_string(field.column + 1) + W1250(" – ").str() +
                      field_title(field.name));
    }
    return out;
}

void TextImport::start() {
    // Runs first because it may still set the title, mapping and file name that the lines below
    // pass to the view.
    if (before_execute) before_execute(*this);
    view_.setTitle(title);
    view_.setStatus("");
    view_.setMapping(legible_mapping(mapping));
    // Rows of an earlier file are dropped even when no file name is set, so a run cannot import
    // them again.
    records_.clear();
    view_.setPreview({}, {});
    view_.setFileName(file_name);
    if (!file_name.empty()) load(file_name);
}

void TextImport::browse() {
    if (const auto chosen = view_.chooseFile(initial_folder, kSourceFilter)) load(*chosen);
}

bool TextImport::load(const std::string& path) {
    sources::Sheet sheet;
    try {
        sheet = sources::read_source(path);
    } catch (const sources::Refusal& refusal) {
        // Only a Refusal is handled here; other exceptions pass to the caller. With the records
        // and the file name both cleared, nothing of the previous file is left to import.
        records_.clear();
        file_name.clear();
        view_.setFileName("");
        view_.setPreview({}, {});
        if (on_refused) on_refused(path, refusal.what());
        return false;
    }
    file_name = path;
    records_.clear();
    for (auto& row : sheet.rows) {
        for (auto& cell : row.cells) cell = sources::trimmed(cell);
        // The row keeps its source number when moved, so error messages still point to the right
        // line after empty rows are skipped.
        if (!all_empty(row.cells)) records_.push_back(std::move(row));
    }
    std::size_t width = 0;
    std::vector<std::vector<std::string>> preview;
    for (std::size_t i = 0; i < records_.size() && i < preview_rows; ++i) {
        preview.push_back(records_[i].cells);
        // Rows can differ in length; the widest one previewed sets how many headings are built.
        width = std::max(width, records_[i].cells.size());
    }
    // Each column's heading says the field it fills.
    const auto fields = mapped_fields(mapping);
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < width; ++i) {
        std::string heading = std::to_string(i + 1);
        // A column that feeds several fields gets all their names, and an unmapped one shows just
        // its number.
        for (const auto& field : fields)
            if (field.column == i) heading += " " + field_heading(field.name);
        columns.push_back(heading);
    }
    view_.setFileName(path);
    view_.setPreview(columns, preview);
    return true;
}

void TextImport::execute() {
    processed_ = imported_ = errors_ = 0;
    // Cleared so that an abort in the previous run does not end this one at its first failed row.
    aborted_ = false;
    view_.setStatus(status);
    const auto fields = mapped_fields(mapping);
    tables::Table table(table_path);
    tables::WriteTransaction transaction(table);
    for (const auto& record : records_) {
        ++processed_;
        try {
            tables::Fields row;
            for (const auto& field : fields) {
                const std::string text =
                    field.column < record.cells.size() ? record.cells[field.column] : std::string();
                // A cell missing from a short row counts as empty. A required field or the price
                // then fails the row, while another field is left out of the insert.
                if (text.empty()) {
                    if (needs_value(field))
                        throw std::runtime_error(W1250("chýba ").str() + field_title(field.name));
                    continue;  // the table's default
                }
                row.emplace_back(field.name, convert(field, text));
                if (field.name == "DPH_IDX") {
                    const auto level = std::get<std::int64_t>(row.back().second);
                    // With vat_levels at 3 the indexes 0, 1 and 2 pass, and 3 or -1 fails the row.
                    if (level < 0 || level >= vat_levels)
                        throw std::runtime_error("'" + text + W1250("' nie je sadzba DPH pokladne").str());
                }
            }
            // The card's unit text, which receipts and the printed price list show, follows its index.
            std::int64_t unit = 0;
            for (const auto& [name, value] : row)
                if (name == "MJ_IDX") unit = std::get<std::int64_t>(value);
            if (unit >= 0 && static_cast<std::size_t>(unit) < unit_names.size())
                row.emplace_back("MJ", unit_names[static_cast<std::size_t>(unit)]);
            try {
                table.insert(row);
            } catch (const tables::TableError& e) {
                // The table's own words and its file stay out of the operator's box.
                throw std::runtime_error(e.constraint() ? W1250("kód sa v súbore opakuje").str()
                                                        : W1250("riadok sa nepodarilo zapísať").str());
            }
            // Reached only after a successful insert, so after each row processed_ equals
            // imported_ plus errors_.
            ++imported_;
        } catch (const std::exception& e) {
            ++errors_;
            if (on_error) on_error(*this, row_failure(record, fields, e.what()));
            // The flag is looked at only after a failure, which is where on_error can call
            // abort(). Leaving the loop still reaches the commit, so rows inserted earlier are
            // kept.
            if (aborted_) break;
        }
    }
    // Must come before finished, whose receiver may count on the rows being in the table; if the
    // commit throws, finished is not called.
    transaction.commit();
    view_.setStatus("");
    if (finished) finished(*this);
}

}  // namespace pos::forms
