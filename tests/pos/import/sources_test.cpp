// The import's sources: every format read into the same six columns, and the files it cannot read
// refused with their reason.
#include "pos/import/Sources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Cp1250Literal.h"
#include "pos/forms/TextImport.h"
#include "pos/import/Paradox.h"
#include "tests/pos/import/ParadoxWriter.h"
#include "tests/support/FileBytes.h"

namespace {

namespace src = pos::import;
namespace px = pos::import::paradox;

// Paths start from the compiled-in test root, so finding a fixture does not involve the temporary
// folder that the refusal test writes to.
std::string fixture(const std::string& name) {
    return std::string(ZELVO_TESTS_ROOT) + "/pos/import/fixtures/" + name;
}

// The rows of every fixture (make_fixtures.py): name, code, price, quantity, VAT index, unit index.
const std::vector<std::vector<std::string>> kSixRows = {
    {"Chlieb", "C1", "1.2", "5", "1", "0"},
    {"Mlieko", "M2", "0.89", "10", "1", "1"},
    {"Voda", "V3", "0.6", "24", "0", "0"},
    {"Sol", "S4", "0.45", "", "1", "0"},
    {W1250("Žltý melón, ľadový čaj"), "Z5", "2.5", "1", "2", "0"},
    {W1250("Chybná cena"), "F6", W1250("drahé"), "1", "0", "0"},
};

// A row's six cells, numbers in one spelling ("1,20", "1.2" and 1.2 alike).
std::vector<std::string> six(std::vector<std::string> cells) {
    // Pads a short row with empty cells and drops whatever lies beyond the sixth, so that rows
    // compare equal whatever width a reader gave them.
    cells.resize(6);
    // Starts at the price: name and code stay text, since respelling a code as a number could
    // change it. A cell that does not parse, such as "drahé" or an empty one, keeps its trimmed
    // text, while "1,20" becomes "1.2".
    for (std::size_t i = 2; i < 6; ++i) {
        cells[i] = src::trimmed(cells[i]);
        if (const auto n = pos::forms::parse_number(cells[i])) cells[i] = src::number_text(*n);
    }
    cells[0] = src::trimmed(cells[0]);
    cells[1] = src::trimmed(cells[1]);
    return cells;
}

// Normalises each row through six() and leaves out those with nothing in any of the six cells.
// Source row numbers are lost here, so a check on position has to look at sheet.rows itself.
std::vector<std::vector<std::string>> filled_rows(const src::Sheet& sheet) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : sheet.rows) {
        auto cells = six(row.cells);
        if (std::any_of(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }))
            out.push_back(cells);
    }
    return out;
}

// The six rows as a supplier's Paradox table: prices as text, so that one can fail; quantity a Number
// that can be empty, the indexes Short and Long Integer.
std::string paradox_price_list(std::uint8_t version, std::uint8_t block_kb) {
    // The order of these fields is the order in which each row's values are pushed below; the two
    // must change together.
    const std::vector<px::Field> fields = {{"NAZOV", px::kAlpha, 41}, {"KOD", px::kAlpha, 20},
                                           {"CENA", px::kAlpha, 12},  {"POCET", px::kNumber, 8},
                                           {"DPH", px::kShort, 2},    {"MJ", px::kLong, 4}};
    std::vector<std::vector<px::Value>> rows;
    for (const auto& r : kSixRows) {
        // A default-made Value stands for an empty field. The guard is needed because std::stod
        // throws on an empty string, which the "Sol" row has as its quantity.
        px::Value quantity;
        if (!r[3].empty()) quantity = std::stod(r[3]);
        // std::stoi has no such guard, so every row of kSixRows must have a VAT index and a unit
        // index.
        rows.push_back(
            {r[0], r[1], r[2], quantity, std::int64_t{std::stoi(r[4])}, std::int64_t{std::stoi(r[5])}});
    }
    // The last option asks for an encrypted table; the refusal test sets it to true.
    return paradox_writer::write(fields, rows, {version, block_kb, 0, false});
}

TEST(ImportSources, EveryFormatGivesTheSameSixColumns) {
    const struct {
        const char* file;
        src::Format format;
    } cases[] = {
        {"cennik-1250.txt", src::Format::text},    {"cennik-utf8.txt", src::Format::text},
        {"cennik-utf8bom.txt", src::Format::text}, {"cennik-utf16.txt", src::Format::text},
        {"cennik.xls", src::Format::excel},        {"cennik.xlsx", src::Format::excelXml},
        {"cennik.docx", src::Format::word},        {"cennik.dbf", src::Format::dbase},
        {"cennik.html", src::Format::html},        {"cennik.xml", src::Format::xml},
        {"cennik-excel.xml", src::Format::xml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = test_support::readFile(fixture(c.file));
        // Detection gets the contents as well as the name, and is checked apart from read_source
        // so that a wrong format shows up as such and not just as wrong rows.
        EXPECT_EQ(src::detect(bytes, c.file), c.format);
        const auto sheet = src::read_source(fixture(c.file));
        EXPECT_EQ(filled_rows(sheet), kSixRows);
        // The row with the empty quantity keeps its VAT and unit in their columns.
        ASSERT_GE(sheet.rows.size(), 4u);
        // Row numbers count from one, so index 3 carries 4. The size check above is an ASSERT
        // because an EXPECT would carry on and index past the end of a short sheet.
        EXPECT_EQ(sheet.rows[3].number, 4u);
    }
    // Paradox at both levels, over data blocks of 1 KB (the 6 rows need two at level 5) and 2 KB.
    for (const auto& [version, kb] : {std::pair{px::kLevel5, 1}, std::pair{px::kLevel7, 2}}) {
        // The cast makes the trace show a number; an eight-bit integer would be streamed as a
        // character.
        SCOPED_TRACE(int(version));
        const std::string bytes = paradox_price_list(version, static_cast<std::uint8_t>(kb));
        // The .db ending alone cannot decide the format: the refusal test gives the same ending to
        // an SQLite file and to plain binary, each with its own reason.
        EXPECT_EQ(src::detect(bytes, "dodavka.db"), src::Format::paradox);
        EXPECT_EQ(filled_rows(src::read_paradox(bytes)), kSixRows);
    }
}

TEST(ImportSources, ParadoxValuesAreReadAsTheyWereWrittenAndEmptyOnesStayEmpty) {
    const std::vector<px::Field> fields = {{"KOD_IDX", px::kLong, 4}, {"JC", px::kNumber, 8},
                                           {"PREF", px::kLogical, 1}, {"DATUM", px::kDate, 4},
                                           {"S", px::kShort, 2},      {"MENO", px::kAlpha, 10}};
    // Three kinds of row: values with signs and a leap day, nothing but empty fields, and zeros.
    // The last two must stay apart, since a stored 0 is a value and an empty field is not.
    // -2147483647 is one above the smallest 32-bit integer.
    const std::vector<std::vector<px::Value>> rows = {
        {std::int64_t{-2147483647}, -0.01, std::int64_t{1}, std::string("2024-02-29"), std::int64_t{-3},
         std::string(W1250("Čaj"))},
        {px::Value{}, px::Value{}, px::Value{}, px::Value{}, px::Value{}, px::Value{}},
        {std::int64_t{0}, 0.0, std::int64_t{0}, std::string("0001-01-01"), std::int64_t{0}, std::string("x")},
    };
    const auto table = px::read(paradox_writer::write(fields, rows));
    ASSERT_EQ(table.fields.size(), 6u);
    EXPECT_EQ(table.fields[3].name, "DATUM");
    // Compares typed values, so an empty field read back as 0 would fail here before any
    // conversion to text.
    EXPECT_EQ(table.rows, rows);
    const auto sheet = px::as_sheet(table);
    // As text, the logical 1 becomes "True" and the date keeps its year-month-day form.
    EXPECT_EQ(sheet.rows[0].cells,
              (std::vector<std::string>{"-2147483647", "-0.01", "True", "2024-02-29", "-3", W1250("Čaj")}));
    // The empty record stays in the sheet as six empty cells instead of being dropped.
    EXPECT_EQ(sheet.rows[1].cells, std::vector<std::string>(6));
}

TEST(ImportSources, FilesThatCannotBeReadAreRefusedWithTheirReason) {
    // A readable table, cut short in two cases below: once by its last 100 bytes and once to its
    // first 96 (0x60). Both must be reported as incomplete.
    const std::string paradox = paradox_price_list(px::kLevel7, 2);
    const std::string encrypted =
        paradox_writer::write({{"KOD", px::kAlpha, 20}}, {{std::string("A")}}, {px::kLevel5, 1, 0, true});
    std::string binary;
    // 37 is odd, so the products run through all 256 byte values before repeating, zero included;
    // i = 7 gives 259 % 256 = 3.
    for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * 37) % 256);
    const struct {
        // The name matters as well as the bytes: stary.doc and zosit.xls hold identical contents
        // and expect different reasons.
        const char* name;
        // Signatures containing NUL bytes are built with an explicit length. Without it the SQLite
        // one would lose its sixteenth byte, and the Access one, which begins with NUL, would be
        // an empty string.
        std::string bytes;
        std::string reason;  // the start of the refusal's text
    } cases[] = {
        {"stranka.html", "<html><body><p>Cennik bude coskoro.</p></body></html>",
         W1250("stránka HTML neobsahuje tabuľku")},
        {"cennik.txt", "<!DOCTYPE html><html><body>bez tabulky</body></html>",
         W1250("stránka HTML neobsahuje")},
        {"data.xml", "<?xml version=\"1.0\"?><cennik/>", W1250("súbor XML neobsahuje tabuľku")},
        {"zle.xml", "<cennik><polozka>", W1250("súbor XML je poškodený")},
        {"obrazok.db", binary, W1250("súbor nie je text")},
        {"heslo.db", encrypted, W1250("tabuľka Paradox je zašifrovaná")},
        {"kratka.db", paradox.substr(0, paradox.size() - 100), W1250("tabuľka Paradox je neúplná")},
        {"hlavicka.db", paradox.substr(0, 0x60), W1250("tabuľka Paradox je neúplná")},
        {"vlastny.db", std::string("SQLite format 3\0", 16) + std::string(200, '\0'),
         W1250("súbor je cenník tohto")},
        {"access.mdb", std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(200, '\0'),
         W1250("databázy Access")},
        {"stary.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'),
         W1250("dokument Word vo formáte .doc")},
        {"zosit.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'),
         W1250("zošit Excel (.xls) je poškodený")},
        {"archiv.xlsx", std::string("PK\x03\x04", 4) + std::string(100, 'x'),
         W1250("archív súboru je poškodený")},
        {"prazdny.txt", "", W1250("súbor neobsahuje žiadne riadky")},
        {"medzery.csv", "\r\n  ; ;\r\n\r\n", W1250("súbor neobsahuje žiadne riadky")},
    };
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before read_source opens it. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << c.bytes;
        try {
            src::read_source(path);
            // Reached only when no refusal was thrown. It records the failure without leaving the
            // loop, so the file is still removed and the remaining cases run.
            ADD_FAILURE() << "read";
        } catch (const src::Refusal& refusal) {
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test; the text after the reason is left open.
            EXPECT_EQ(std::string(refusal.what()).rfind(c.reason, 0), 0u) << refusal.what();
        }
        ::unlink(path.c_str());
    }
}

// Tables that are not one row per line: attributes as fields, the rows one element further down, cells
// placed by their index, and a header row and a data row of an HTML table with merged cells.
TEST(ImportSources, MarkupLayoutsPlaceEachValueInItsColumn) {
    // Cells are compared raw, without six(), so width and spelling count: "0,6" keeps its comma
    // and the row {"4"} is not padded, while the spreadsheet's typed number 1.50 comes out as
    // "1.5".
    const struct {
        const char* what;
        std::string bytes;
        // Gaps appear as empty cells: ss:Index="3" counts from one and so puts two before the
        // value, colspan=2 leaves one after "Tovar", and <y/> keeps its place between 1 and 3. The
        // skipped spreadsheet row adds no row.
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"attributes",
         "<cennik><p n=\"Chlieb\" k=\"C1\" c=\"1.2\"/><p n=\"Voda\" k=\"V3\" c=\"0,6\"/></cennik>",
         {{"Chlieb", "C1", "1.2"}, {"Voda", "V3", "0,6"}}},
        {"deeper", "<a><b><r><x>1</x><y/><z>3</z></r><r><x>4</x></r></b></a>", {{"1", "", "3"}, {"4"}}},
        {"one row", "<a><r><x>1</x><y>2</y></r></a>", {{"1", "2"}}},
        {"spreadsheet",
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>"
         "<Row ss:Index=\"2\"><Cell ss:Index=\"3\"><Data ss:Type=\"Number\">1.50</Data></Cell></Row>"
         "</Table></Worksheet></Workbook>",
         {{"", "", "1.5"}}},
        {"html",
         "<table><thead><tr><th colspan=2>Tovar</th><th>Cena</th></tr></thead>"
         "<tbody><tr><td>Chlieb\n  biely</td><td>C1</td><td>1,20</td></tr></tbody></table>",
         {{"Tovar", "", "Cena"}, {"Chlieb biely", "C1", "1,20"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The std::string makes this a comparison of text; two const char* would compare
        // addresses. The readers are called directly, so format detection plays no part.
        const auto sheet = c.what == std::string("html") ? src::read_html(c.bytes) : src::read_xml(c.bytes);
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : sheet.rows) rows.push_back(row.cells);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
