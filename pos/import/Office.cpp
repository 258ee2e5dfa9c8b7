// The XML sources: workbooks and documents of office programs (zip archives of XML parts, read through
// libzip and pugixml), the spreadsheet XML they save, and plain XML tables.
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "pos/import/Sources.h"

namespace pos::import {

namespace {

// Parts larger than this are no price list's.
constexpr zip_uint64_t kLargestPart = 64u << 20;

// Turns the codec's std::range_error into a Refusal, so bad text is reported in the same way as
// the other faults of a source.
std::string cp1250(std::string_view utf8) {
    try {
        return platform::codec::utf8ToWindows1250(utf8);
    } catch (const std::range_error&) {
        throw Refusal(W1250("súbor obsahuje neplatný text UTF-8").str());
    }
}

[[noreturn]] void damaged_archive() { throw Refusal(W1250("archív súboru je poškodený").str()); }

// An office file's zip archive, read from memory.
class Archive {
  public:
    // The buffer is handed over with a free flag of 0, so libzip neither copies nor frees it: the
    // bytes must outlive the Archive. The constructor either leaves an open archive or throws, so
    // the other methods need no null check.
    explicit Archive(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            // A successful open takes over the source. After a failed one it still belongs to this
            // code and has to be freed here, because the destructor does not run when a
            // constructor throws.
            if (source) zip_source_free(source);
            zip_error_fini(&error);
            damaged_archive();
        }
        zip_error_fini(&error);
    }
    // Discarding closes the archive without writing anything back, and releases the source along
    // with it.
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // zip_name_locate gives an index from 0, or -1 for a name it does not find.
    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    // The part's bytes; nothing when the archive has no such part.
    std::optional<std::string> part(const std::string& name) const {
        zip_stat_t st;
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return std::nullopt;
        // The size comes from the archive's own directory, so it is checked against 64 MiB before
        // a buffer of that size is allocated.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kLargestPart) damaged_archive();
        if (st.encryption_method != ZIP_EM_NONE) throw Refusal(W1250("súbor je chránený heslom").str());
        // The handle closes itself on each way out, including the throw after a short read.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(zip_, name.c_str(), 0), zip_fclose);
        if (!file) damaged_archive();
        std::string bytes(st.size, '\0');
        if (zip_fread(file.get(), bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
            damaged_archive();
        return bytes;
    }

  private:
    zip_t* zip_ = nullptr;
};

pugi::xml_document parsed(const std::string& bytes) {
    // parse_ws_pcdata_single keeps text made of spaces when it is an element's sole content; the
    // default options would drop it. load_buffer works on its own copy, so the document does not
    // depend on `bytes` afterwards.
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        throw Refusal(W1250("súbor XML je poškodený").str());
    return doc;
}

// An element's name without its namespace prefix.
std::string_view local(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children and takes the first match. A miss gives pugixml's null node, which has
// no children and empty text, so calls can be nested and the result tested once at the end.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (auto node : parent.children())
        if (node.type() == pugi::node_element && local(node) == name) return node;
    return {};
}

// An attribute found by its name without prefix.
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name) {
    // The prefix is ignored, so "r:id" is found as "id" and "ss:Index" as "Index". The first match
    // wins.
    for (auto a : node.attributes()) {
        const std::string_view full = a.name();
        const auto colon = full.find(':');
        if ((colon == std::string_view::npos ? full : full.substr(colon + 1)) == name) return a;
    }
    return {};
}

// The text of every element of `name` below `node`, in order.
std::string texts_below(const pugi::xml_node& node, std::string_view name) {
    std::string out;
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (it->type() != pugi::node_element) continue;
        // A matching element gives its own text and is not searched further; other elements are
        // searched recursively. Two runs holding "ab" and "cd" therefore give "abcd", with nothing
        // between them.
        if (local(*it) == name) {
            out += it->text().get();
        } else {
            out += texts_below(*it, name);
        }
    }
    return out;
}

// The whole text must be digits: "", "-3", "12a" and a number too large for size_t give nothing.
// Zero gives nothing too, because the callers use the result as a position counted from 1 or as a
// span.
std::optional<std::size_t> positive(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// A cell reference's column from 0 ("C7" is 2); nothing for a reference that is none.
std::optional<std::size_t> column_of(std::string_view reference) {
    std::size_t column = 0, letters = 0;
    for (char c : reference) {
        if (c >= 'A' && c <= 'Z') {
            // Letters count in base 26 with A as 1, there being no zero digit. For "AB7", A gives
            // 1, B gives 1 * 26 + 2 = 28, and the final minus 1 makes column 27.
            column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
            ++letters;
        } else {
            break;
        }
    }
    if (letters == 0 || letters > 3) return std::nullopt;
    return column - 1;
}

// Puts a cell at its column, the columns before it empty when the row has none there.
void place(std::vector<std::string>& cells, std::size_t column, std::string value) {
    // 16384 columns is the width of an Excel sheet, whose last column XFD has index 16383. Cells
    // beyond it are dropped, so a huge reference or index cannot make the row grow without bound.
    // A second cell for the same column replaces the first.
    if (column >= 16384) return;
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = std::move(value);
}

void add_numbered(Sheet& sheet, std::optional<std::size_t> number, std::vector<std::string> cells) {
    // Keeps row numbers strictly rising. After row 5, a given 9 is used as it is, while a given 3
    // or no number at all becomes 6.
    const std::size_t after = sheet.rows.empty() ? 0 : sheet.rows.back().number;
    sheet.rows.push_back({number && *number > after ? *number : after + 1, std::move(cells)});
}

// A number's text as the cells carry it; the text itself when it does not read.
std::string number_cell(std::string_view text) {
    // from_chars does not depend on the locale and must consume the whole text. A leading space, a
    // plus sign or a decimal comma therefore leaves the text unchanged.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::string(text);
    return number_text(value);
}

// The workbook's first sheet as the workbook lists them, its part found through the relations.
std::string first_sheet_part(const Archive& zip) {
    const auto workbook = zip.part("xl/workbook.xml");
    if (!workbook) damaged_archive();
    const auto book = parsed(*workbook);
    const auto first = child(child(book.document_element(), "sheets"), "sheet");
    if (!first) throw Refusal(W1250("zošit Excel neobsahuje hárok").str());
    // The sheet element names its part indirectly: its id is matched to a relation, whose Target
    // gives the path.
    const std::string id = attribute(first, "id").value();
    if (const auto relations = zip.part("xl/_rels/workbook.xml.rels")) {
        const auto rels = parsed(*relations);
        for (auto rel : rels.document_element().children()) {
            if (local(rel) != "Relationship" || id != rel.attribute("Id").value()) continue;
            std::string target = rel.attribute("Target").value();
            // A leading slash counts from the archive's root, otherwise the path is relative to
            // xl/: "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
            if (!target.empty() && target[0] == '/') return target.substr(1);
            return "xl/" + target;
        }
    }
    // Without a relations part or a matching entry, the usual name of the first sheet is tried.
    // The caller refuses the file if that part is absent as well.
    return "xl/worksheets/sheet1.xml";
}

Sheet workbook_sheet(const Archive& zip) {
    // Cells refer to shared strings by position, so the table is read before the sheet. Each si
    // element adds an entry even when its text is empty, or the later positions would shift. The
    // part may be absent.
    std::vector<std::string> shared;
    if (const auto strings = zip.part("xl/sharedStrings.xml")) {
        const auto doc = parsed(*strings);
        for (auto item : doc.document_element().children())
            if (local(item) == "si") shared.push_back(cp1250(texts_below(item, "t")));
    }
    const auto part = zip.part(first_sheet_part(zip));
    if (!part) damaged_archive();
    const auto doc = parsed(*part);
    const auto data = child(doc.document_element(), "sheetData");
    Sheet sheet;
    for (auto row : data.children()) {
        if (local(row) != "row") continue;
        std::vector<std::string> cells;
        std::size_t next = 0;
        for (auto cell : row.children()) {
            if (local(cell) != "c") continue;
            const auto at = column_of(cell.attribute("r").value());
            // A cell without a reference follows the one before it: after "C7" (column 2) it goes
            // to column 3.
            const std::size_t column = at ? *at : next;
            next = column + 1;
            const std::string_view type = cell.attribute("t").value();
            const std::string value = child(cell, "v").text().get();
            std::string text;
            if (type == "s") {
                std::size_t i = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), i);
                // An index that does not read in full or lies past the end of the table means a
                // damaged file, not an empty cell.
                if (error != std::errc() || end != value.data() + value.size() || i >= shared.size())
                    damaged_archive();
                text = shared[i];
            } else if (type == "inlineStr") {
                text = cp1250(texts_below(child(cell, "is"), "t"));
            } else if (type == "str" || type == "e" || type == "d") {
                // Formula text, error values and ISO dates are carried as the text they are stored
                // as.
                text = cp1250(value);
            } else if (type == "b") {
                text = value == "1" ? "True" : value == "0" ? "False" : "";
            } else {
                // Cells without a type, or with one not named above, are read as numbers.
                text = number_cell(value);
            }
            place(cells, column, std::move(text));
        }
        // A row without cells is added too, under its own number.
        add_numbered(sheet, positive(row.attribute("r").value()), std::move(cells));
    }
    return sheet;
}

// The first table of a word-processing document: each cell's paragraphs as one text.
Sheet document_table(const Archive& zip) {
    const auto part = zip.part("word/document.xml");
    if (!part) damaged_archive();
    const auto doc = parsed(*part);
    pugi::xml_node table;
    // The query compares local names, so it does not depend on the prefix the document uses.
    for (auto node : doc.document_element().select_nodes(".//*[local-name()='tbl']")) {
        table = node.node();
        break;
    }
    if (!table) throw Refusal(W1250("dokument Word neobsahuje tabuľku").str());
    Sheet sheet;
    // Just the table's direct rows, their direct cells and the cells' direct paragraphs are
    // followed, so a table nested in a cell adds no rows of its own.
    for (auto row : table.children()) {
        if (local(row) != "tr") continue;
        std::vector<std::string> cells;
        for (auto cell : row.children()) {
            if (local(cell) != "tc") continue;
            std::string text;
            for (auto paragraph : cell.children()) {
                if (local(paragraph) != "p") continue;
                const std::string line = texts_below(paragraph, "t");
                // A space is put between two non-empty texts alone: paragraphs "a", "" and "b"
                // give "a b".
                if (!text.empty() && !line.empty()) text += ' ';
                text += line;
            }
            cells.push_back(cp1250(text));
            // A cell that spans several grid columns is followed by empty ones, so later cells
            // keep their column: a span of 3 adds two. The cap of 64 limits the padding to 63
            // cells.
            const auto span = positive(attribute(child(child(cell, "tcPr"), "gridSpan"), "val").value());
            for (std::size_t i = 1; span && i < std::min<std::size_t>(*span, 64); ++i) cells.emplace_back();
        }
        sheet.add(std::move(cells));
    }
    return sheet;
}

// Every text below a node, in order (a rich text's runs joined).
std::string all_text(const pugi::xml_node& node) {
    std::string out;
    for (auto c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (c.type() == pugi::node_element) {
            out += all_text(c);
        }
    }
    return out;
}

// Spreadsheet XML (the office programs' "XML Spreadsheet 2003"): the first worksheet's table; rows and
// cells placed by their ss:Index where they carry one.
Sheet spreadsheet_xml(const pugi::xml_node& workbook) {
    // The nested lookups give a null node when either level is absent, so one test covers both.
    const auto table = child(child(workbook, "Worksheet"), "Table");
    if (!table) throw Refusal(W1250("súbor XML neobsahuje tabuľku").str());
    Sheet sheet;
    for (auto row : table.children()) {
        if (local(row) != "Row") continue;
        std::vector<std::string> cells;
        std::size_t column = 0;
        for (auto cell : row.children()) {
            if (local(cell) != "Cell") continue;
            // Index counts from 1 and moves the position for the cells after it as well:
            // ss:Index="4" puts this cell in column 3 and the next one in column 4.
            if (const auto index = positive(attribute(cell, "Index").value())) column = *index - 1;
            const auto data = child(cell, "Data");
            const std::string_view type = attribute(data, "Type").value();
            std::string text = cp1250(all_text(data));
            if (type == "Number") text = number_cell(text);
            // Gives the same words as the workbook reader for 1 and 0, but leaves other text as it
            // is.
            if (type == "Boolean") text = text == "1" ? "True" : text == "0" ? "False" : text;
            place(cells, column, std::move(text));
            ++column;
        }
        const auto index = positive(attribute(row, "Index").value());
        add_numbered(sheet, index, std::move(cells));
    }
    return sheet;
}

bool has_elements(const pugi::xml_node& node) {
    for (auto c : node.children())
        if (c.type() == pugi::node_element) return true;
    return false;
}

}  // namespace

// Goes by the parts found in the archive and not by the kind of file the caller expected, so a
// word-processing document is read here too.
Sheet read_excel_xml(std::string_view bytes) {
    const Archive zip(bytes);
    if (zip.has("xl/workbook.xml")) return workbook_sheet(zip);
    if (zip.has("word/document.xml")) return document_table(zip);
    throw Refusal(W1250("archív zip neobsahuje zošit Excel ani dokument Word").str());
}

// Accepts the same two kinds as read_excel_xml. The reversed order matters just for an archive
// that holds both main parts.
Sheet read_word(std::string_view bytes) {
    const Archive zip(bytes);
    if (zip.has("word/document.xml")) return document_table(zip);
    if (zip.has("xl/workbook.xml")) return workbook_sheet(zip);
    throw Refusal(W1250("archív zip neobsahuje zošit Excel ani dokument Word").str());
}

Sheet read_xml(std::string_view bytes) {
    // pugixml reads UTF-8 and UTF-16 itself; a document declared in another set (windows-1250,
    // iso-8859-2) is made UTF-8 first.
    std::string utf8;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 200));
    // The declaration is looked for as plain bytes, with or without a UTF-8 byte order mark.
    // UTF-16 text does not match and is left to pugixml's own detection.
    if (head.rfind("<?xml", 0) == 0 || head.rfind("\xEF\xBB\xBF<?xml", 0) == 0) {
        const auto end = head.find("?>");
        const auto at = head.substr(0, end).find("encoding=");
        // "encoding=" is 9 characters long, so the quote stands at at + 9 and the name starts at
        // at + 10. The bound keeps both inside the first 200 bytes.
        if (at != std::string_view::npos && at + 10 < head.size()) {
            const char quote = head[at + 9];
            const auto close = head.find(quote, at + 10);
            // Without a closing quote in that range the name stays empty, and the bytes go to
            // pugixml unconverted.
            std::string charset(head.substr(at + 10, close == std::string_view::npos ? 0 : close - at - 10));
            for (char& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!charset.empty() && charset != "utf-8" && charset != "utf8" &&
                charset.rfind("utf-16", 0) != 0) {
                utf8 = utf8_from(bytes, charset);
                // `bytes` now views utf8, which is declared outside these blocks so that it lives
                // until the document is loaded. The fixed encoding tells pugixml to take the
                // converted text as UTF-8 instead of guessing.
                bytes = utf8;
                encoding = pugi::encoding_utf8;
            }
        }
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         encoding))
        throw Refusal(W1250("súbor XML je poškodený").str());
    pugi::xml_node root = doc.document_element();
    if (local(root) == "Workbook") return spreadsheet_xml(root);
    // Repeated row elements: the children of the document element, or of the one element that alone
    // stands between it and them (<cennik><polozky><polozka>...).
    pugi::xml_node rows = root;
    // Goes down while a single child element appears to hold the rows, at most 8 levels.
    for (int depth = 0; depth < 8; ++depth) {
        pugi::xml_node only;
        int count = 0;
        for (auto c : rows.children()) {
            if (c.type() != pugi::node_element) continue;
            only = c;
            ++count;
        }
        // The single child counts as a wrapper when one of its own children has elements or
        // attributes. In <cennik><polozka><kod>1</kod></polozka></cennik> the kod has neither, so
        // the walk stays at cennik and polozka is read as the one row.
        bool holds_rows = false;
        if (count == 1) {
            for (auto g : only.children())
                if (g.type() == pugi::node_element && (has_elements(g) || g.first_attribute()))
                    holds_rows = true;
        }
        if (!holds_rows) break;
        rows = only;
    }
    Sheet sheet;
    for (auto row : rows.children()) {
        if (row.type() != pugi::node_element) continue;
        std::vector<std::string> cells;
        // A row with child elements takes its cells from them and ignores its attributes; a row
        // without any takes its attributes in document order.
        if (has_elements(row)) {
            for (auto field : row.children())
                if (field.type() == pugi::node_element) cells.push_back(cp1250(field.text().get()));
        } else {
            for (auto a : row.attributes()) cells.push_back(cp1250(a.value()));
        }
        // Elements with neither fields nor attributes are no rows. If nothing else is found, the
        // file is refused below.
        if (cells.empty()) continue;
        sheet.add(std::move(cells));
    }
    if (sheet.rows.empty()) throw Refusal(W1250("súbor XML neobsahuje tabuľku").str());
    return sheet;
}

}  // namespace pos::import
