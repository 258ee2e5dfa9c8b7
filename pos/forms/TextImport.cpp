#include "pos/forms/TextImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/tables/Tables.h"
#include "pos/data/StockTable.h"

using pos::core::parse_integer;

using pos::data::stock_table_def;

namespace pos::forms {

namespace {

namespace tables = platform::tables;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool all_empty(const std::vector<std::string>& fields) {
    for (const auto& f : fields) {
        if (!f.empty()) return false;
    }
    return true;
}

std::optional<std::int64_t> parse_integer(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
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
        const std::string field = trimmed(line.substr(0, eq));
        const std::string source = trimmed(line.substr(eq + 1));
        if (source.rfind("Field", 0) != 0) continue;
        const auto number = parse_integer(source.substr(5));
        if (!number || *number < 1) continue;
        for (const auto& def : stock_table_def().fields) {
            if (def.name == field) {
                out.push_back({def.name, static_cast<std::size_t>(*number - 1), def.type, def.required});
            }
        }
    }
    return out;
}

// The value of one source text for a stock field; throws with the row's error text.
tables::Value convert(const MappedField& field, const std::string& text) {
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

// The source's text in the program's Windows-1250: a UTF-8 file is told by its byte-order mark, or by
// being valid UTF-8 with other than ASCII in it, which Windows-1250 text of Slovak names never is.
std::string as_windows1250(std::string text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const bool marked = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    if (marked) text.erase(0, kByteOrderMark.size());
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) return text;
    try {
        return platform::codec::utf8ToWindows1250(text);
    } catch (const std::range_error&) {
        return text;  // Windows-1250 as it stands
    }
}

}  // namespace

std::vector<std::string> split_record(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto at = line.find(TextImport::kDelimiter, start);
        fields.push_back(
            trimmed(line.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return fields;
}

std::optional<double> parse_number(const std::string& text) {
    std::string point = text;
    for (char& c : point) {
        if (c == ',') c = '.';
    }
    double value = 0;
    const char* end = point.data() + point.size();
    const auto [rest, error] = std::from_chars(point.data(), end, value);
    if (point.empty() || error != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

void TextImport::start() {
    if (before_execute) before_execute(*this);
    view_.setTitle(title);
    view_.setStatus("");
    view_.setMapping(mapping);
    records_.clear();
    view_.setPreview({}, {});
    view_.setFileName(file_name);
    if (!file_name.empty()) load(file_name);
}

void TextImport::browse() {
    if (const auto chosen = view_.chooseFile(initial_folder)) load(*chosen);
}

bool TextImport::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Control bytes other than line ends and tabs: no text at all, nothing to preview or import.
    const bool binary = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t';
    });
    if (binary) {
        records_.clear();
        return false;
    }
    text = as_windows1250(std::move(text));
    file_name = path;
    records_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fields = split_record(line);
        if (!all_empty(fields)) records_.push_back(std::move(fields));
        start = end + 1;
    }
    std::size_t width = 0;
    std::vector<std::vector<std::string>> preview;
    for (std::size_t i = 0; i < records_.size() && i < preview_rows; ++i) {
        preview.push_back(records_[i]);
        width = std::max(width, records_[i].size());
    }
    std::vector<std::string> columns;
    for (std::size_t i = 1; i <= width; ++i) columns.push_back("Field" + std::to_string(i));
    view_.setFileName(path);
    view_.setPreview(columns, preview);
    return true;
}

void TextImport::execute() {
    processed_ = imported_ = errors_ = 0;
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
                const std::string text = field.column < record.size() ? record[field.column] : std::string();
                if (text.empty()) {
                    if (field.required)
                        throw std::runtime_error("Pole " + field.name + W1250(" musí mať hodnotu").str());
                    continue;  // the table's default
                }
                row.emplace_back(field.name, convert(field, text));
                if (field.name == "DPH_IDX") {
                    const auto level = std::get<std::int64_t>(row.back().second);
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
            table.insert(row);
            ++imported_;
        } catch (const std::exception& e) {
            ++errors_;
            if (on_error) on_error(*this, e.what());
            if (aborted_) break;
        }
    }
    transaction.commit();
    view_.setStatus("");
    if (finished) finished(*this);
}

}  // namespace pos::forms
