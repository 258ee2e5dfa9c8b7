/*
 * Turns a price-list file into a Sheet of text cells in Windows-1250. read_source loads the file,
 * detect picks the format from its opening bytes and, where these leave it open, its extension,
 * and the switch hands the bytes or the path to the matching reader. The readers build their rows
 * in source order and bring text to Windows-1250 through the small helpers at the top. A file that
 * cannot be used is reported by throwing Refusal with a reason for the user. No state is kept
 * between calls: a library handle or parsed document lives only inside its reader.
 */
#include "pos/import/Sources.h"

#include <freexl.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "pos/import/Paradox.h"

namespace pos::import {

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes from 0x80 up are where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The last extension in lower case with its dot: "/data/Cennik.DBF" gives ".dbf". The directories
// are cut off first, or a dot in a folder name would pass for the extension of a file that has
// none; such a file gives an empty text.
std::string extension_of(std::string_view file_name) {
    const auto slash = file_name.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot));
}

// Bytes shorter than the head are allowed: substr stops at their end and the comparison fails.
bool starts_with(std::string_view bytes, std::string_view head) {
    return bytes.substr(0, head.size()) == head;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The conversion is run only for the std::range_error it throws on malformed input; its result is
// dropped.
bool valid_utf8(std::string_view text) {
    try {
        platform::codec::utf8ToUtf16(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

// UTF-8 as the libraries give text, in the program's Windows-1250; '?' for what it lacks.
std::string from_utf8(std::string_view text) {
    // Callers of the readers expect Refusal, so the codec's own exception is turned into one here.
    try {
        return platform::codec::utf8ToWindows1250(text);
    } catch (const std::range_error&) {
        throw Refusal(W1250("súbor obsahuje neplatný text UTF-8").str());
    }
}

// A text file's bytes in Windows-1250: UTF-16 and UTF-8 told by their byte-order marks, UTF-8 also by
// being valid UTF-8 with other than ASCII in it, which Windows-1250 text of Slovak names never is.
std::string decoded_text(std::string_view bytes) {
    const bool little = starts_with(bytes, "\xFF\xFE"), big = starts_with(bytes, "\xFE\xFF");
    if (little || big) {
        std::u16string units;
        // Starts behind the two-byte mark and takes whole pairs, so an odd last byte is ignored.
        // In little-endian order the bytes 7D 01 give 0x01 << 8 | 0x7D, that is U+017D; big-endian
        // takes the first byte as the high one.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(static_cast<char16_t>(little ? a | b << 8 : a << 8 | b));
        }
        return platform::codec::utf16ToWindows1250(units);
    }
    if (starts_with(bytes, kUtf8Mark)) return from_utf8(bytes.substr(kUtf8Mark.size()));
    // ASCII reads the same in UTF-8 and Windows-1250, so it needs no conversion and falls through
    // to the plain copy.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && valid_utf8(bytes)) return from_utf8(bytes);
    return std::string(bytes);
}

// Strips the front only, which is all detect needs to look at the first visible character.
std::string_view without_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Text in a legacy code page (Windows or DOS, by number) in Windows-1250.
std::string from_code_page(std::string_view bytes, int code_page) {
    // Windows-1250 is copied as it is. Other pages take two steps: 852 is opened in iconv as
    // "CP852", made UTF-8, and that is then made Windows-1250.
    if (code_page == 1250) return std::string(bytes);
    return from_utf8(utf8_from(bytes, "CP" + std::to_string(code_page)));
}

// The code page of a dBase language driver byte; Windows-1250 where the file names none.
int dbase_code_page(int driver) {
    switch (driver) {
        case 0x01:
            return 437;
        case 0x02:
            return 850;
        case 0x03:
        case 0x57:
        case 0x58:
        case 0x59:
            return 1252;
        case 0x1F:
        case 0x22:
        case 0x23:
        case 0x40:
        case 0x64:
        case 0x87:
            return 852;
        case 0x65:
        case 0x26:
            return 866;
        case 0x66:
            return 865;
        case 0x67:
            return 861;
        case 0x6A:
            return 737;
        case 0x6B:
            return 857;
        case 0x7C:
            return 874;
        case 0x7D:
            return 1255;
        case 0x7E:
            return 1256;
        case 0xC8:
            return 1250;
        case 0xC9:
            return 1251;
        case 0xCA:
            return 1254;
        case 0xCB:
            return 1253;
        // Also taken for driver bytes that are not listed above, so an unknown one never refuses
        // the table.
        default:
            return 1250;
    }
}

// The version byte alone would be a weak sign, so the month and day of the last update and the
// header's end are checked too. 65 bytes is the smallest header with a field: 32 fixed bytes, one
// 32-byte field descriptor and the 0x0D terminator.
bool looks_like_dbase(std::string_view b) {
    if (b.size() < 65) return false;
    static constexpr unsigned char kVersions[] = {0x02, 0x03, 0x30, 0x31, 0x43, 0x63,
                                                  0x83, 0x8B, 0xCB, 0xF5, 0xFB};
    const auto version = static_cast<unsigned char>(b[0]);
    const auto month = static_cast<unsigned char>(b[2]), day = static_cast<unsigned char>(b[3]);
    // The header length, low byte first: bytes 61 01 give 0x0161 = 353 = 32 + 10 * 32 + 1, a table
    // of ten fields.
    const std::size_t header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    // The order of the tests matters: header must be known to lie within 65 and b.size() before
    // b[header - 1] is read.
    return std::find(std::begin(kVersions), std::end(kVersions), version) != std::end(kVersions) &&
           month >= 1 && month <= 12 && day >= 1 && day <= 31 && header >= 65 && header <= b.size() &&
           b[header - 1] == '\x0D';
}

// Lets a unique_ptr release a libxml2 document. xmlFreeDoc frees the nodes as well, so no xmlNode
// pointer may be used after the owner is gone.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The text of a node with runs of white space made one blank.
std::string node_text(xmlNode* node) {
    // libxml2 returns an allocated string or null; it is copied into raw and given back with
    // xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    std::string raw = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    std::string out;
    bool blank = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        // White space is only remembered until the next visible character arrives, which drops it
        // at both ends: "  12 \n kg " becomes "12 kg".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Case is ignored, so "TD" and "td" both match; text and comment nodes never do.
bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

// Searches depth first in document order, so an outer table is found before one nested in it. A
// null node gives null, which ends the recursion and also covers a document without a root.
xmlNode* first_table(xmlNode* node) {
    for (; node; node = node->next) {
        if (named(node, "table")) return node;
        if (xmlNode* inner = first_table(node->children)) return inner;
    }
    return nullptr;
}

// The rows of a table element, those of tables inside its cells left out.
void table_rows(xmlNode* parent, Sheet& sheet) {
    // Goes down only through the row groups and takes cells only directly under a "tr". A nested
    // table therefore adds no rows, though its text is still part of the enclosing cell's
    // node_text.
    for (xmlNode* node = parent->children; node; node = node->next) {
        if (named(node, "thead") || named(node, "tbody") || named(node, "tfoot")) {
            table_rows(node, sheet);
        } else if (named(node, "tr")) {
            std::vector<std::string> cells;
            for (xmlNode* cell = node->children; cell; cell = cell->next) {
                if (!named(cell, "td") && !named(cell, "th")) continue;
                cells.push_back(from_utf8(node_text(cell)));
                xmlChar* span = xmlGetProp(cell, BAD_CAST "colspan");
                int columns = 1;
                if (span) {
                    const std::string text = reinterpret_cast<const char*>(span);
                    // columns stays 1 when the attribute does not start with a number or the
                    // number does not fit an int.
                    std::from_chars(text.data(), text.data() + text.size(), columns);
                    xmlFree(span);
                }
                // Pads with empty cells so that the cells after a wide one keep their column:
                // colspan 3 adds two. The clamp keeps a wild value from filling memory; 0 adds
                // none and 5000 adds 255.
                for (int i = 1; i < std::clamp(columns, 1, 256); ++i) cells.emplace_back();
            }
            sheet.add(std::move(cells));
        }
    }
}

}  // namespace

std::string utf8_from(std::string_view bytes, const std::string& charset) {
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Refusal(W1250("súbor je v neznámej znakovej sade ").str() + charset);
    // The output is sized once, at four bytes for each input byte and four to spare, so the loop
    // never has to grow it.
    std::string in(bytes), out(bytes.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = in.size(), room = out.size();
    // iconv advances src and dst and lowers left and room itself, also when it fails, so after an
    // error the loop goes on from the byte that stopped it.
    while (left > 0 && ::iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
        // EILSEQ is an invalid sequence and EINVAL one cut off at the end of the input. Both cost
        // one '?' and one skipped byte; another error ends the loop with what was converted so
        // far.
        if (errno != EILSEQ && errno != EINVAL) break;
        *dst++ = '?';  // a byte the set lacks
        --room;
        ++src;
        --left;
    }
    ::iconv_close(cd);
    // room counts the bytes never written, so this cuts the zero filling off the end.
    out.resize(out.size() - room);
    return out;
}

std::string number_text(double value) {
    // std::to_chars ignores the locale, so the point stays '.' on a system set to a decimal comma.
    // Whole values carry no decimals: 2.0 gives "2".
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string trimmed(std::string_view text) {
    // Blanks, tabs and the no-break space (0xA0) that spreadsheets put around numbers.
    constexpr std::string_view kBlanks = " \t\xA0";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

// Empty fields are kept, so columns stay in place: "a; b ;" gives "a", "b" and "". An empty line
// gives one empty field, so the result always has at least one.
std::vector<std::string> split_record(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto at = line.find(';', start);
        fields.push_back(
            trimmed(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

// The tests go from fixed signatures to looser signs, and text takes whatever is left. A new
// format has to be tested before that last step, or its files are read as text.
std::optional<Format> detect(std::string_view bytes, std::string_view file_name, std::string* why) {
    // The reason is stored only when the caller passed a place for it.
    auto none = [why](std::string reason) -> std::optional<Format> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const std::string ext = extension_of(file_name);
    // The length is given because the signature ends in a NUL byte, at which a string_view made
    // from the bare literal would stop.
    if (starts_with(bytes, std::string_view("SQLite format 3\0", 16)))
        return none(W1250("súbor je cenník tohto programu; načítajte ho tlačidlom Načítaj cenník").str());
    // The name follows four other bytes. The size test comes first because substr throws when its
    // start lies past the end.
    if (bytes.size() > 20 &&
        (bytes.substr(4, 15) == "Standard Jet DB" || bytes.substr(4, 15) == "Standard ACE DB"))
        return none(W1250("databázy Access program nečíta; uložte tabuľku ako zošit Excel").str());
    if (paradox::looks_like(bytes)) return Format::paradox;
    // The signature of the OLE compound file, which both old Word and old Excel files use, so the
    // extension has to tell them apart. Anything not named .doc goes to the Excel reader.
    if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        if (ext == ".doc")
            return none(W1250("dokument Word vo formáte .doc program nečíta; uložte ho ako .docx").str());
        return Format::excel;
    }
    if (starts_with(bytes, "PK\x03\x04")) {
        if (ext == ".docx") return Format::word;
        return Format::excelXml;  // the reader tells a workbook from a document by its parts
    }
    // The extension alone is enough here; a table under another name has to pass the header check.
    if (ext == ".dbf" || looks_like_dbase(bytes)) return Format::dbase;
    std::string head;
    try {
        // Decoded so that a page in UTF-16 also shows its '<' as one character. The opening 4096
        // bytes do for the choice of format, and the reader decodes the whole file later.
        head = decoded_text(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    } catch (const Refusal&) {
        head = std::string(bytes.substr(0, 4096));
    }
    const std::string start = lower(without_blanks(head));
    if (!start.empty() && start[0] == '<') {
        if (ext == ".htm" || ext == ".html" || start.find("<html") != std::string::npos ||
            start.find("<!doctype html") != std::string::npos)
            return Format::html;
        // A fragment of a page is a table without its page; an XML document says it is one.
        if (start.rfind("<?xml", 0) != 0 && start.find("<table") != std::string::npos) return Format::html;
        return Format::xml;
    }
    return Format::text;
}

Sheet read_source(const std::string& path) {
    // Opened at its end so that tellg gives the size. A failed tellg returns -1, which counts as
    // 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw Refusal(W1250("súbor sa nedá otvoriť").str());
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kLargestSource) throw Refusal(W1250("súbor je väčší ako 64 MB").str());
    in.seekg(0);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) != size)
        throw Refusal(W1250("súbor sa nedá prečítať").str());
    std::string why;
    const auto format = detect(bytes, path, &why);
    if (!format) throw Refusal(why);
    Sheet sheet;
    // The dBase and Excel readers get the path because shapelib and FreeXL open the file
    // themselves; the others work on the bytes already loaded.
    switch (*format) {
        case Format::text:
            sheet = read_text(bytes);
            break;
        case Format::paradox:
            sheet = read_paradox(bytes);
            break;
        case Format::dbase:
            sheet = read_dbase(path);
            break;
        case Format::excel:
            sheet = read_excel(path);
            break;
        case Format::excelXml:
            sheet = read_excel_xml(bytes);
            break;
        case Format::word:
            sheet = read_word(bytes);
            break;
        case Format::html:
            sheet = read_html(bytes);
            break;
        case Format::xml:
            sheet = read_xml(bytes);
            break;
    }
    // A table of nothing but blank cells is refused like an empty one; a single cell with text is
    // enough to pass.
    const bool filled = std::any_of(sheet.rows.begin(), sheet.rows.end(), [](const SheetRow& row) {
        return std::any_of(row.cells.begin(), row.cells.end(),
                           [](const std::string& cell) { return !trimmed(cell).empty(); });
    });
    if (!filled) throw Refusal(W1250("súbor neobsahuje žiadne riadky tabuľky").str());
    return sheet;
}

Sheet read_text(std::string_view bytes) {
    std::string text = decoded_text(bytes);
    while (!text.empty() && text.back() == '\x1A') text.pop_back();  // the end mark of old DOS files
    // Comes after the end marks are removed, since 0x1A is itself below 0x20 and would refuse an
    // old DOS file. This is where unknown binary files are stopped, because detect calls
    // everything it does not recognise text.
    const bool binary = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t';
    });
    if (binary) throw Refusal(W1250("súbor nie je text ani tabuľka žiadneho známeho formátu").str());
    Sheet sheet;
    std::size_t start = 0;
    // A blank line still gives a row with one empty cell, so row numbers match line numbers. A
    // final line feed starts no further row: "a\n\nb\n" gives rows 1 to 3.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        sheet.add(split_record(line));
        start = end + 1;
    }
    return sheet;
}

Sheet read_paradox(std::string_view bytes) { return paradox::as_sheet(paradox::read(bytes)); }

Sheet read_dbase(const std::string& path) {
    DBFHandle dbf = DBFOpen(path.c_str(), "rb");
    if (!dbf) throw Refusal(W1250("tabuľka dBase je poškodená").str());
    // Closes the table on every way out, also when converting a cell throws Refusal.
    std::unique_ptr<DBFInfo, void (*)(DBFHandle)> close(dbf, DBFClose);
    const int code_page = dbase_code_page(dbf->iLanguageDriver);
    const int fields = DBFGetFieldCount(dbf);
    Sheet sheet;
    for (int record = 0; record < DBFGetRecordCount(dbf); ++record) {
        // Skipped before add, so a deleted record takes no number: with the second of three
        // deleted, the rows are numbered 1 and 2.
        if (DBFIsRecordDeleted(dbf, record)) continue;
        std::vector<std::string> cells;
        for (int field = 0; field < fields; ++field) {
            if (DBFIsAttributeNULL(dbf, record, field)) {
                cells.emplace_back();
                continue;
            }
            // shapelib returns a buffer of its own that a later read reuses, so the value is
            // copied at once.
            const char* raw = DBFReadStringAttribute(dbf, record, field);
            std::string value = raw ? raw : "";
            switch (DBFGetNativeFieldType(dbf, field)) {
                case 'D':
                    // "20240131" becomes "2024-01-31", the form Paradox dates have; a value of
                    // another length is left as it is.
                    if (value.size() == 8)
                        value = value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6);
                    break;
                case 'L':
                    value = (value == "T" || value == "t" || value == "Y" || value == "y")   ? "True"
                            : (value == "F" || value == "f" || value == "N" || value == "n") ? "False"
                                                                                             : "";
                    break;
                // Only character and memo fields hold text in the table's code page.
                case 'C':
                case 'M':
                    value = from_code_page(value, code_page);
                    break;
                default:
                    break;
            }
            cells.push_back(std::move(value));
        }
        sheet.add(std::move(cells));
    }
    return sheet;
}

Sheet read_excel(const std::string& path) {
    const void* handle = nullptr;
    const int opened = freexl_open(path.c_str(), &handle);
    // Takes over the handle before the result is checked, so one set by a failed open is closed
    // too. A null handle is left alone, as unique_ptr does not call its deleter for null.
    std::unique_ptr<const void, int (*)(const void*)> close(handle, freexl_close);
    if (opened != FREEXL_OK) throw Refusal(W1250("zošit Excel (.xls) je poškodený").str());
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw Refusal(W1250("zošit Excel je chránený heslom").str());
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0 ||
        freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        throw Refusal(W1250("zošit Excel neobsahuje hárok").str());
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw Refusal(W1250("zošit Excel (.xls) sa nedá prečítať").str());
    Sheet sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell{};
            // A cell that cannot be read becomes an empty one, so those after it keep their
            // column.
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                cells.emplace_back();
                continue;
            }
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    cells.push_back(std::to_string(cell.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cells.push_back(number_text(cell.value.double_value));
                    break;
                // FreeXL hands dates and times over as text as well, and its text is UTF-8.
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cells.push_back(from_utf8(cell.value.text_value ? cell.value.text_value : ""));
                    break;
                default:
                    cells.emplace_back();
                    break;
            }
        }
        // r counts from 0 and the source's rows from 1. Rows without content are added too, so the
        // number stays the one seen in Excel.
        sheet.rows.push_back({r + 1, std::move(cells)});
    }
    return sheet;
}

Sheet read_html(std::string_view bytes) {
    // A page that names no character set is read as UTF-8 when it is valid UTF-8, else as the program's
    // Windows-1250 (the parser's own guess would be Latin-1).
    const std::string head = lower(bytes.substr(0, 2048));
    // Null leaves the choice to the parser, which then goes by the page's own declaration or
    // byte-order mark.
    const char* encoding = nullptr;
    if (head.find("charset") == std::string::npos && !starts_with(bytes, kUtf8Mark) &&
        !starts_with(bytes, "\xFF\xFE") && !starts_with(bytes, "\xFE\xFF"))
        encoding = valid_utf8(bytes) ? "UTF-8" : "windows-1250";
    // The document owns its nodes, so doc has to live until table_rows is done with table. The
    // size is cast to int, which the limit in read_source keeps within range.
    std::unique_ptr<xmlDoc, XmlDocFree> doc(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) throw Refusal(W1250("stránka HTML sa nedá prečítať").str());
    xmlNode* table = first_table(xmlDocGetRootElement(doc.get()));
    if (!table) throw Refusal(W1250("stránka HTML neobsahuje tabuľku").str());
    Sheet sheet;
    table_rows(table, sheet);
    return sheet;
}

}  // namespace pos::import
