// The import of delimited text: the question, the backup and re-creation of a filled table, the
// dialog's settings, the records and their errors.
#include <map>

#include "platform/Cp1250Literal.h"
#include "pos/import/Sources.h"
#include "tests/pos/import/ImportFixture.h"

using pos::core::BoxAnswer;
using pos::core::BoxIcon;

namespace {

using pos::core::BoxAnswer;
using pos::core::BoxIcon;

TEST(DelimitedText, RecordsSplitAtSemicolonsWithBlanksTrimmed) {
    const struct {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"Chlieb;C1;1,20;5;1;0", {"Chlieb", "C1", "1,20", "5", "1", "0"}},
        {"  Voda minerálna ; V 2 ;0.6", {"Voda minerálna", "V 2", "0.6"}},
        {"\"A;B\";x", {"\"A", "B\"", "x"}},  // no text qualifier
        {";;", {"", "", ""}},
        {"", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(pos::import::split_record(c.line), c.fields) << c.line;
}

TEST(DelimitedText, NumbersTakeACommaOrAPointAsDecimalPoint) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"1,25", 1.25},        {"1.25", 1.25},          {"-3", -3.0},
                 {"12", 12.0},          {"", std::nullopt},      {"1 000", std::nullopt},
                 {"abc", std::nullopt}, {"1,2,3", std::nullopt}, {"inf", std::nullopt},
                 {"nan", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(pos::forms::parse_number(c.text), c.value) << c.text;
}

class TextImportTest : public ImportTest {
  protected:
    TextImportTest() { view.textFile = data("import/cennik.txt"); }
    void writeText(const std::string& text) { ScratchDir::write(*view.textFile, text); }
    // `answer` to the first question; the row boxes take any answer, and the question whether the
    // imported rows replace the price list takes `replace`.
    void run(BoxAnswer answer = BoxAnswer::yes, BoxAnswer replace = BoxAnswer::yes) {
        boxes.answers.assign(1, answer);
        boxes.answers.insert(boxes.answers.end(), 40, replace);
        import.BitBtn_nacitaj_ostatneClick();
    }
    bool exists(const std::string& path) const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
};

TEST_F(TextImportTest, NoLeavesEverythingAsItWas) {
    fillStock({{"A", "Jablko", 1, 1, 0}});
    writeText("Novy;N;1;1;0;0\n");
    run(BoxAnswer::no);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (pos::core::BoxRequest{"M231", "M232", pos::core::BoxButtons::yesNo, BoxAnswer::no,
                                     BoxIcon::question, true, pos::core::BoxOwner::form}));
    EXPECT_EQ(view.dialogs, 0);
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 1, 0}}));
}

TEST_F(TextImportTest, AnEmptyTableTakesTheRowsWithoutACopy) {
    writeText(
        "Chlieb;C1;1,20;5;1;2\r\n"
        "\r\n"
        "   ;  ;\r\n"
        "  Voda ; V2 ;0.6; 12 ;0\n"
        "Sol;S;0,45\n");
    run();
    EXPECT_EQ(view.text.title, W1250("Načítanie položiek").str());
    // The operator reads which column fills which field.
    EXPECT_EQ(view.text.mapping, (std::vector<std::string>{
                                     W1250("Stĺpec 1 – názov položky"), W1250("Stĺpec 2 – kód"),
                                     W1250("Stĺpec 3 – jednotková cena s DPH"), W1250("Stĺpec 4 – množstvo"),
                                     W1250("Stĺpec 5 – sadzba DPH (0 zvýšená, 1 znížená, 2 oslobodená)"),
                                     W1250("Stĺpec 6 – merná jednotka (poradie v zozname, od 0)")}));
    EXPECT_EQ(view.text.columns, (std::vector<std::string>{W1250("1 Názov"), W1250("2 Kód"), "3 Cena",
                                                           W1250("4 Množstvo"), "5 DPH", "6 MJ"}));
    EXPECT_EQ(view.text.folders, std::vector<std::string>{data("")});
    EXPECT_EQ(view.text.statuses, (std::vector<std::string>{"", "Importujem...", ""}));
    EXPECT_EQ(stock(),
              (std::vector<StockRow>{
                  {"C1", "Chlieb", 1.2, 5, 1}, {"S", "Sol", 0.45, 0, 0}, {"V2", "Voda", 0.6, 12, 0}}));
    platform::tables::Table table(data("kv7100_sklad.db"));
    const auto units = table.select({{"SELECT MJ_IDX FROM kv7100_sklad WHERE KOD = 'C1'"}, {}, {}});
    EXPECT_EQ(platform::tables::asInteger(units.at(0, "MJ_IDX")), 2);
    EXPECT_EQ(view.processed, 3u);
    EXPECT_FALSE(exists(backup()));
    EXPECT_FALSE(exists(data("kv7100_import.db")));
    ASSERT_EQ(boxes.shown.size(), 3u);  // the question, the statistics asking to replace, the outcome
    EXPECT_EQ(boxes.shown[1],
              (pos::core::BoxRequest{"M2383M2393M2400\r\n\r\nM245", "M232", pos::core::BoxButtons::yesNo,
                                     BoxAnswer::no, BoxIcon::question, true, pos::core::BoxOwner::form}));
    EXPECT_EQ(boxes.shown[2],
              (pos::core::BoxRequest{"M2383M2393M2400\r\n\r\nM241", "M232", pos::core::BoxButtons::ok,
                                     BoxAnswer::ok, BoxIcon::information, true, pos::core::BoxOwner::none}));
    EXPECT_TRUE(dm.Query_sklad.active());
    EXPECT_TRUE(dm.Query_kod.active());
    EXPECT_TRUE(dm.DataSource_sklad.enabled);
    EXPECT_EQ(dm.Query_sklad.record_count(), 3u);
}

TEST_F(TextImportTest, AFilledTableIsCopiedAndReplacedByTheNewRows) {
    fillStock({{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}});
    writeText("Novy;A;5;1;2;0\n");
    run();
    EXPECT_EQ(rowsOf(backup()),
              (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}}));
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Novy", 5, 1, 2}}));
    ASSERT_EQ(boxes.shown.size(), 4u);
    EXPECT_EQ(boxes.shown[3].text, "M2381M2391M2400\r\n\r\nM241");
    EXPECT_EQ(boxes.shown[2], (pos::core::BoxRequest{"M233", "", pos::core::BoxButtons::ok, BoxAnswer::ok,
                                                     BoxIcon::none, false, pos::core::BoxOwner::none}));
    EXPECT_EQ(view.dialogs, 1);
}

TEST_F(TextImportTest, WithoutAVerifiedCopyTheTableStaysAndNothingIsImported) {
    fillStock({{"A", "Jablko", 1, 10, 0}});
    ::rmdir(data("zaloha").c_str());
    ScratchDir::write(data("zaloha"), "a file in the folder's place");
    writeText("Novy;N;5;1;2;0\n");
    run();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}}));
    EXPECT_EQ(view.dialogs, 1);
    EXPECT_FALSE(exists(data("kv7100_import.db")));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text.rfind("M235\r\n", 0), 0u) << boxes.shown[2].text;
    EXPECT_EQ(boxes.shown[2].icon, BoxIcon::warning);
    EXPECT_TRUE(dm.Query_sklad.active());
    EXPECT_TRUE(dm.DataSource_sklad.enabled);
}

TEST_F(TextImportTest, EachFailedRowHasItsBoxAndTheThirtyFirstAbortsKeepingEarlierRows) {
    std::string text = "Prvy;P1;1;1;0;0\nDruhy;P2;2;2;0;0\nZla cena;Z0;drahe;1;0;0\n";
    for (int i = 1; i <= 30; ++i) text += "Duplikat;P1;1;1;0;0\n";
    text += "Posledny;P3;3;3;0;0\n";
    fillStock({{"A", "Jablko", 1, 10, 0}});
    writeText(text);
    run();
    // An aborted import replaces nothing.
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}}));
    ASSERT_EQ(boxes.shown.size(), 33u);  // the question, 31 rows and the statistics
    // The cashier reads Slovak under the program's title.
    EXPECT_EQ(boxes.shown[1],
              (pos::core::BoxRequest{W1250("M234 3\r\n\n<Riadok 3, kód Z0: 'drahe' nie je číslo>").str(),
                                     "M17", pos::core::BoxButtons::ok, BoxAnswer::ok, BoxIcon::none, false,
                                     pos::core::BoxOwner::none}));
    // A repeated code in Slovak, without the table's own words or its file.
    EXPECT_EQ(boxes.shown[31].text, W1250("M234 33\r\n\n<Riadok 33, kód P1: kód sa v súbore opakuje>").str());
    EXPECT_EQ(view.processed, 33u);
    EXPECT_EQ(boxes.shown[32].text, "M23833M2392M24031\r\n\r\nM242");
}

TEST_F(TextImportTest, ARowWithoutANameFails) {
    writeText(";N1;1\nMeno;N2;1\n");
    run();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"N2", "Meno", 1, 0, 0}}));
    ASSERT_EQ(boxes.shown.size(), 4u);
    EXPECT_EQ(boxes.shown[1].text, W1250("M234 1\r\n\n<Riadok 1, kód N1: chýba názov položky>").str());
    EXPECT_EQ(boxes.shown[3].text, "M2382M2391M2401\r\n\r\nM241");
}

// A card's unit text is what the sales screen and the printed price list show: it follows the row's unit
// index into the program's units (none beyond them).
TEST_F(TextImportTest, ImportedCardsGetTheTextOfTheirUnit) {
    ScratchDir::write(data("kv7100_sklad.ini"), "[SKLAD]\r\nMJ_0=ks\r\nMJ_1=\r\nMJ_2=kg\r\n");
    writeText("Chlieb;C1;1;1;0;1\nSol;S;1;1;0\nMuka;M;1;1;0;2\nVoda;V;1;1;0;9\n");
    run();
    ASSERT_EQ(stock().size(), 4u);
    platform::tables::Table table(data("kv7100_sklad.db"));
    const auto rows = table.select({{"SELECT KOD, MJ FROM kv7100_sklad ORDER BY KOD"}, {}, {}});
    std::map<std::string, std::string> units;
    for (std::size_t i = 0; i < rows.size(); ++i)
        units[platform::tables::asText(rows.at(i, "KOD"))] = platform::tables::asText(rows.at(i, "MJ"));
    const std::map<std::string, std::string> expected = {{"C1", "kg"}, {"M", ""}, {"S", "ks"}, {"V", ""}};
    EXPECT_EQ(units, expected);
}

// The price list stays as it was until an import has brought its rows in and the operator has taken
// them: a cancelled dialog, a file of nothing but bad rows, a binary file and a declined replacement
// change nothing.
TEST_F(TextImportTest, ACancelledOrFailedImportLeavesThePriceList) {
    const std::vector<StockRow> before = {{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}};
    fillStock(before);
    struct Case {
        const char* name;
        std::string text;
        bool cancel;
        std::string statistics;  // empty: no statistics box
        BoxAnswer replace = BoxAnswer::yes;
    };
    std::string binary;
    for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * 37) % 256);
    const Case cases[] = {
        {"cancelled", "Novy;N;1;1;0;0\n", true, ""},
        {"garbage", "xx;;yy\nzz;1;a;b;c\n", false, "M2382M2390M2402\r\n\r\nM242"},
        {"binary", binary, false, ""},  // refused with its box
        {"declined", "Novy;N;1;1;0;0\n", false, "M2381M2391M2400\r\n\r\nM242", BoxAnswer::no},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        view.cancel = c.cancel;
        writeText(c.text);
        run(BoxAnswer::yes, c.replace);
        EXPECT_EQ(stock(), before);
        EXPECT_FALSE(exists(data("kv7100_import.db")));
        EXPECT_TRUE(dm.Query_sklad.active());
        EXPECT_EQ(dm.Query_sklad.record_count(), 2u);
        if (!c.statistics.empty()) {
            EXPECT_EQ(boxes.shown.back().text, c.statistics);
        }
        EXPECT_LE(boxes.shown.size(), 33u);
    }
}

// A file saved in UTF-8 keeps its names, and a row naming a VAT level the till lacks is refused.
TEST_F(TextImportTest, AUtf8FileIsReadAsUtf8AndUnknownVatLevelsAreRefused) {
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        boxes.shown.clear();
        writeText(mark + "Žltý melón;M1;2,5;1;1;0\nZlá DPH;M2;1;1;7;0\nZáporná DPH;M3;1;1;-1;0\n");
        run();
        EXPECT_EQ(stock(), (std::vector<StockRow>{{"M1", W1250("Žltý melón").str(), 2.5, 1, 1}}));
        ASSERT_GE(boxes.shown.size(), 4u);
        EXPECT_EQ(boxes.shown[1].text.rfind(W1250("M234 2\r\n\n<Riadok 2, kód M2: '7'").str(), 0), 0u)
            << boxes.shown[1].text;
        EXPECT_EQ(boxes.shown.back().text, "M2383M2391M2402\r\n\r\nM241");
    }
}

// A supplier's comma-separated file with a header row, and rows without a price: each a failed row in
// Slovak with its number and code, never a card of price 0.
TEST_F(TextImportTest, RowsWithoutAReadablePriceFailAndNoneBecomesACard) {
    writeText(
        "\"Nazov\",\"Kod\",\"Cena\"\r\n\"Chlieb\",\"C1\",\"1.20\"\r\nSol;S;;1;0;0\r\nVoda;V;0,60;1;0;0\r\n");
    run();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"V", "Voda", 0.6, 1, 0}}));
    ASSERT_EQ(boxes.shown.size(), 6u);
    EXPECT_EQ(boxes.shown[1].text,
              W1250("M234 1\r\n\n<Riadok 1, bez kódu: chýba jednotková cena s DPH>").str());
    EXPECT_EQ(boxes.shown[3].text, W1250("M234 3\r\n\n<Riadok 3, kód S: chýba jednotková cena s DPH>").str());
    EXPECT_EQ(boxes.shown[5].text, "M2384M2391M2403\r\n\r\nM241");
}

// The same rows in every format the dialog reads become the same five cards, and the sixth, whose price
// is no number, is told by its row and code.
TEST_F(TextImportTest, EveryFormatImportsTheSameCards) {
    const char* files[] = {"cennik-1250.txt", "cennik-utf8.txt", "cennik-utf8bom.txt", "cennik-utf16.txt",
                           "cennik.xls",      "cennik.xlsx",     "cennik.docx",        "cennik.dbf",
                           "cennik.html",     "cennik.xml",      "cennik-excel.xml"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        boxes.shown.clear();
        rawExec(data("kv7100_sklad.db"), "DELETE FROM data");
        view.textFile = std::string(ZELVO_TESTS_ROOT) + "/pos/import/fixtures/" + file;
        run();
        EXPECT_EQ(stock(), (std::vector<StockRow>{{"C1", "Chlieb", 1.2, 5, 1},
                                                  {"M2", "Mlieko", 0.89, 10, 1},
                                                  {"S4", "Sol", 0.45, 0, 1},
                                                  {"V3", "Voda", 0.6, 24, 0},
                                                  {"Z5", W1250("Žltý melón, ľadový čaj").str(), 2.5, 1, 2}}));
        ASSERT_EQ(boxes.shown.size(), 4u);
        EXPECT_EQ(boxes.shown[1].text, W1250("M234 6\r\n\n<Riadok 6, kód F6: 'drahé' nie je číslo>").str());
    }
}

// A file the dialog cannot read is answered by name and reason; the dialog keeps no source, and the
// price list stays as it was, without a backup.
TEST_F(TextImportTest, AFileWithoutATableIsRefusedByNameAndReason) {
    fillStock({{"A", "Jablko", 1, 10, 0}});
    view.textFile = data("import/stranka.html");
    writeText("<html><body><p>Cennik bude coskoro.</p></body></html>");
    run();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}}));
    EXPECT_FALSE(exists(backup()));
    EXPECT_EQ(view.text.fileName, "");
    EXPECT_EQ(view.text.filter, pos::forms::kSourceFilter);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(
        boxes.shown[1],
        (pos::core::BoxRequest{
            W1250("M246 stranka.html\r\nstránka HTML neobsahuje tabuľku\r\n\r\nM242").str(), "M232",
            pos::core::BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, pos::core::BoxOwner::form}));
    EXPECT_TRUE(dm.Query_sklad.active());
}

}  // namespace
