/*
 * Drives the year's sales table through its life on real files: made new, upgraded from an older
 * layout or remade from an empty file, then filled, discounted, registered and deleted. FISK
 * separates the two kinds of rows: 0 is an open row, which its own workstation may still change,
 * and 1 is a registered one, which stays as it is. Changes go through SalesTable, while the checks
 * read the file back through a separate DataFolder. DataModuleCreate must come first, as it fixes
 * the folder and the year in the file name. Several tests act as a second writer, by raw SQL, a
 * forked process or another module.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/Cp1250Literal.h"
#include "pos/data/SalesTable.h"
#include "pos/data/StockTable.h"
#include "tests/pos/data/DataFixture.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::TSLM7100;

using pos::data::create_stock_table;
using pos::data::sales_table_def;
using pos::data::SalesRow;
using pos::data::SalesTable;
using pos::data::TDM;

using namespace pos;
namespace tables = platform::tables;

namespace {

// The base fixture's clock stands in June 2026, so the table here is predaj_2026.db. The sales
// member refers to dm and boxes, which the base class has built by then.
class SalesFolder : public DataFolderTest {
  protected:
    // Sets paths only. No table exists yet, so each test decides which ones are there before the
    // screen opens.
    SalesFolder() { dm.DataModuleCreate(); }

    // An open row of two pieces. The amount is given in cents for the whole row, and the unit
    // price follows from it.
    SalesRow row(const std::string& kod, std::int64_t cena_int) const {
        SalesRow r;
        r.kod = kod;
        r.nazov = W1250("Položka ").str() + kod;
        r.nazov1 = "n1";
        r.nazov2 = "n2";
        r.mj = "ks";
        r.pocet = 2;
        // Cents to currency and two pieces in one division: 250 cents give a unit price of 1.25.
        r.jc = static_cast<double>(cena_int) / 200;
        r.dph = 20;
        r.idx_dph = 1;
        r.du = 1;
        r.doklad = 8;
        r.moment = localMoment(2026, 6, 15, 9, 30, 5);
        r.sklad = 3;
        r.cena_int = cena_int;
        return r;
    }
    // Reads the file itself and not dm.Table_doklad, so a write that reached only the open data
    // set would be noticed. Sorted by key: without gaps, index i holds key i + 1.
    tables::Rows all() const {
        return tables::DataFolder(dm.sales_dir)
            .select({{"SELECT * FROM " + dm.sales_table_name, "ORDER BY ID_PRIMARY"}, {}, {}});
    }
    std::vector<std::int64_t> column(const tables::Rows& rows, const char* name) const {
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(tables::asInteger(rows.at(i, name)));
        return out;
    }
    // A table of the layout before the discount fields.
    void createOldTable(int rows) {
        auto def = sales_table_def();
        // Works only while ZLAVA_INT, ZLAVA_PERC and STANICA are the last three fields; a field
        // appended to the definition means a larger count here.
        def.fields.resize(def.fields.size() - 3);  // no discounts, no workstation
        const tables::DataFolder folder(dm.sales_dir);
        folder.create(dm.sales_table_name, def);
        auto table = folder.open(dm.sales_table_name);
        for (int i = 1; i <= rows; ++i) {
            // NAZOV must be given because it is NOT NULL without a default. Rows 1 and 2 are
            // registered and the later ones are open.
            table.insert({{"ID_PRIMARY", std::int64_t{i}},
                          {"NAZOV", std::string("old")},
                          {"FISK", std::int64_t{i < 3}}});
        }
    }

    SalesTable sales{dm, boxes};
};

TEST_F(SalesFolder, NewYearsTableFieldByField) {
    // Made beforehand, as opening the sales table would otherwise announce the missing stock table
    // in a box.
    create_stock_table(dm, boxes);
    sales.open_sales_table();
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(fileExists(data("predaj_2026.db")));
    EXPECT_TRUE(dm.Table_doklad.active());
    EXPECT_EQ(dm.Table_doklad.record_count(), 0u);
    // The stock cards' list is the stock form's to read when it shows it.
    EXPECT_FALSE(dm.Query_sklad.active());
    EXPECT_EQ(dm.Query_sklad.database, dm.stock_dir);
    auto table = tables::DataFolder(dm.sales_dir).open("predaj_2026.db");
    const ExpectedField expected[] = {
        {"ID_PRIMARY", "INTEGER", true, ""},  {"KOD", "VARCHAR(20)", false, ""},
        {"NAZOV", "VARCHAR(41)", true, ""},   {"NAZOV1", "VARCHAR(41)", false, ""},
        {"NAZOV2", "VARCHAR(41)", false, ""}, {"MJ", "VARCHAR(10)", false, ""},
        {"POCET", "REAL", false, ""},         {"JC", "REAL", false, ""},
        {"DPH", "INTEGER", false, ""},        {"DU", "INTEGER", false, ""},
        {"DOKLAD", "INTEGER", false, ""},     {"DATUM", "DATE", false, ""},
        {"CAS", "TIME", false, ""},           {"ID_DOKLAD", "INTEGER", false, ""},
        {"VER_DB", "INTEGER", false, ""},     {"IDX_DPH", "INTEGER", false, ""},
        {"CENA", "REAL", false, ""},          {"CENA_INT", "INTEGER", false, ""},
        {"OBAL", "BOOLEAN", false, ""},       {"FISK", "BOOLEAN", false, "0"},
        {"SKLAD", "INTEGER", false, "0"},     {"POL_COUNT", "INTEGER", false, "1"},
        {"UCET", "INTEGER", true, "1"},       {"ZLAVA_INT", "INTEGER", false, ""},
        {"ZLAVA_PERC", "INTEGER", false, ""}, {"STANICA", "VARCHAR(40)", false, "''"},
    };
    expectFields(table, expected, -1);  // its primary index is a named unique index
    const auto indexes = table.indexes();
    // The key is no primary key in the SQLite sense, so there is no automatic index and the three
    // named ones are all.
    ASSERT_EQ(indexes.size(), 3u);
    EXPECT_EQ(indexes[0].first, "Table_doklad_IDX1");
    EXPECT_EQ(indexes[0].second, std::vector<std::string>{"ID_PRIMARY"});
    EXPECT_EQ(indexes[1].first, "Table_dokladIndex2");
    EXPECT_EQ(indexes[1].second, (std::vector<std::string>{"DU", "KOD", "NAZOV", "DATUM", "SKLAD"}));
    EXPECT_EQ(indexes[2].first, "OpenRows");
    EXPECT_EQ(indexes[2].second, std::vector<std::string>{"FISK"});
    // The primary index refuses a second row with one key.
    table.insert({{"ID_PRIMARY", std::int64_t{1}}, {"NAZOV", std::string("a")}});
    EXPECT_THROW(table.insert({{"ID_PRIMARY", std::int64_t{1}}, {"NAZOV", std::string("b")}}),
                 tables::TableError);
}

TEST_F(SalesFolder, MissingStockTableIsAnnouncedAndCreated) {
    // The stock table is left out here, so the one box comes from the opening, which then makes
    // the table by itself.
    sales.open_sales_table();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "[MSG_172]");
    EXPECT_EQ(boxes.shown[0].title, "[MSG_173]");
    EXPECT_TRUE(fileExists(data("kv7100_sklad.db")));
    EXPECT_EQ(dm.Query_sklad.database, dm.stock_dir);
}

TEST_F(SalesFolder, MissingDataFolderOpensTheScreenWithoutTables) {
    main.settings.data_dir = dir.path() + "/gone/";
    // Run a second time because the constructor had already worked out the paths from the old
    // folder.
    dm.DataModuleCreate();
    sales.open_sales_table();
    std::vector<std::string> titles;
    for (const auto& b : boxes.shown) titles.push_back(b.title);
    // The order of the steps: the sales folder is missing, then the stock table is announced as
    // missing, then creating it fails on the same folder. None of them stops the next.
    EXPECT_EQ(titles, (std::vector<std::string>{"[MSG_176]", "[MSG_173]", "[MSG_208]"}));
    EXPECT_EQ(boxes.shown[0].text, dir.path() + "/gone/\r\n[MSG_175]");
    EXPECT_FALSE(dm.Table_doklad.active());
    EXPECT_FALSE(dm.Query_sklad.active());
    EXPECT_FALSE(fileExists(dir.path() + "/gone"));
}

TEST_F(SalesFolder, OldTableGetsTheDiscountFieldsWithZerosInEveryRow) {
    create_stock_table(dm, boxes);
    createOldTable(3);
    // Must be set before the opening, since the upgrade writes this name into the open rows.
    main.settings.workstation = "POKLADNA-1";
    sales.open_sales_table();
    EXPECT_TRUE(boxes.shown.empty());
    const auto rows = all();
    ASSERT_EQ(rows.size(), 3u);
    // The open document becomes the upgrading workstation's; registered rows belong to none.
    std::vector<std::string> stations;
    for (std::size_t i = 0; i < rows.size(); ++i) stations.push_back(tables::asText(rows.at(i, "STANICA")));
    EXPECT_EQ(stations, (std::vector<std::string>{"", "", "POKLADNA-1"}));
    // Row 3 is the only one with FISK 0, and it is found under the workstation's name it has just
    // been given.
    EXPECT_EQ(sales.open_row_ids(), std::vector<std::int64_t>{3});
    EXPECT_EQ(column(rows, "ZLAVA_INT"), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(column(rows, "ZLAVA_PERC"), (std::vector<std::int64_t>{0, 0, 0}));
    // New columns are NULL in old rows until they are filled, and a NULL read as an integer might
    // pass for 0, so it is ruled out separately.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_FALSE(tables::isNull(rows.at(i, "ZLAVA_PERC")));
    // The open document is found by its index, not by reading the year's rows.
    const auto indexes = tables::DataFolder(dm.sales_dir).open(dm.sales_table_name).indexes();
    const auto open =
        std::find_if(indexes.begin(), indexes.end(), [](const auto& i) { return i.first == "OpenRows"; });
    ASSERT_NE(open, indexes.end());
    EXPECT_EQ(open->second, std::vector<std::string>{"FISK"});
    // No hold is left: another workstation writes at once, and the next showing changes nothing.
    tables::DataFolder other(dm.sales_dir, std::chrono::milliseconds(0));
    // Without a condition this sets all three rows to 5. A second upgrade would put the zeros
    // back, which the last check would show.
    other.open(dm.sales_table_name).update({{"ZLAVA_INT", std::int64_t{5}}}, {});
    sales.open_sales_table();
    EXPECT_EQ(column(all(), "ZLAVA_INT"), (std::vector<std::int64_t>{5, 5, 5}));
}

TEST_F(SalesFolder, TableWithoutRowsIsCheckedByCreationAndKeepsTheGridOff) {
    create_stock_table(dm, boxes);
    ASSERT_TRUE(sales.create_sales_table());
    // Switched on beforehand, so the false below is the work of the opening.
    dm.DS_doklad.enabled = true;
    sales.open_sales_table();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(dm.DS_doklad.enabled);  // until the first row is confirmed
    EXPECT_TRUE(dm.Table_doklad.active());
}

TEST_F(SalesFolder, FileThatIsNoTableFailsTheVersionProbeThenTheUpgrade) {
    create_stock_table(dm, boxes);
    // Filled with text, the file lacks the SQLite header and cannot be read as a database. Unlike
    // an empty file it is not replaced: the version check shows its box, and the error of the next
    // step reaches the caller.
    ScratchDir::write(data("predaj_2026.db"), std::string(4096, 'x'));
    EXPECT_THROW(sales.open_sales_table(), tables::TableError);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{"Verziu databazy sa nepodarilo overit", "", BoxButtons::ok,
                                          BoxAnswer::ok, BoxIcon::none, false, BoxOwner::none}));
}

// A file holding nothing (cut at its creation, or made by a tool) is no table to keep: the opening makes
// the year's table in its place, and rows go in.
TEST_F(SalesFolder, AFileWithoutAnyTableIsMadeAnew) {
    // Each case builds its own kind of empty file at the path it is given.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"empty file", [](const std::string& path) { ScratchDir::write(path, ""); }},
        {"database without tables",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             // SQLite writes nothing to a new file until something is stored. Setting user_version
             // forces out a real header, so this is a valid database that has no table.
             ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    create_stock_table(dm, boxes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = data("predaj_2026.db");
        // The round before left a complete table here, which would hide the case.
        std::filesystem::remove(path);
        c.make(path);
        boxes.shown.clear();
        sales.open_sales_table();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(dm.Table_doklad.active());
        // Key 1 in both rounds shows that the table is new and holds no row of the round before.
        EXPECT_EQ(sales.add_row(row("A1", 250)), 1);
        EXPECT_EQ(all().size(), 1u);
    }
}

TEST_F(SalesFolder, RowsAreAppendedWithTheNextKeyAndTheirFields) {
    create_stock_table(dm, boxes);
    sales.open_sales_table();
    SalesRow first = row("A1", 250);
    // Longer than the 41 characters of the field. SQLite does not enforce a VARCHAR length, so the
    // cut has to be made before the insert.
    first.nazov = W1250("Názov, ktorý je dlhší než štyridsaťjeden znakov v poli");
    first.zlava_int = 50;
    first.zlava_perc = 20;
    first.obal = true;
    EXPECT_EQ(sales.add_row(first), 1);
    EXPECT_EQ(dm.Table_doklad.record_count(), 1u);  // the open table re-reads after the write
    // A negative amount is accepted like any other, and the key is one above the highest.
    EXPECT_EQ(sales.add_row(row("X0000", -100)), 2);
    const auto rows = all();
    ASSERT_EQ(rows.size(), 2u);
    // In code page 1250 each character is one byte, so cutting at 41 bytes cannot split a letter.
    EXPECT_EQ(tables::asText(rows.at(0, "NAZOV")), first.nazov.substr(0, 41));
    EXPECT_EQ(tables::asText(rows.at(0, "KOD")), "A1");
    EXPECT_EQ(tables::asText(rows.at(0, "MJ")), "ks");
    EXPECT_EQ(tables::asNumber(rows.at(0, "POCET")), 2);
    EXPECT_EQ(tables::asNumber(rows.at(0, "JC")), 1.25);
    // CENA holds the same amount as CENA_INT in currency units: 250 cents are 2.5.
    EXPECT_EQ(tables::asNumber(rows.at(0, "CENA")), 2.5);
    EXPECT_EQ(tables::asText(rows.at(0, "DATUM")), "2026-06-15");
    EXPECT_EQ(tables::asText(rows.at(0, "CAS")), "09:30:05");
    // DOKLAD and ID_DOKLAD both take the row's document number 8, and FISK 0 marks the row as
    // open.
    const std::pair<const char*, std::int64_t> fields[] = {
        {"CENA_INT", 250}, {"ZLAVA_INT", 50}, {"ZLAVA_PERC", 20}, {"DPH", 20},   {"IDX_DPH", 1},
        {"DU", 1},         {"DOKLAD", 8},     {"ID_DOKLAD", 8},   {"VER_DB", 2}, {"SKLAD", 3},
        {"OBAL", 1},       {"FISK", 0},       {"POL_COUNT", 1},   {"UCET", 1}};
    for (const auto& [name, value] : fields) EXPECT_EQ(tables::asInteger(rows.at(0, name)), value) << name;
}

// A row of the document changes the sales table only: the open document is read again, the price list
// (a whole year-end shop of cards) is not.
TEST_F(SalesFolder, ARowReadsTheDocumentAgainNotThePriceList) {
    create_stock_table(dm, boxes);
    sales.open_sales_table();
    rawExec(dm.stock_table_path, "INSERT INTO data(KOD, NAZOV) VALUES('A1', 'Card')");
    dm.Query_predaj.database = dm.stock_dir;
    dm.Query_predaj.open();  // the price list as the sales screen shows it
    const std::size_t cards = dm.Query_predaj.record_count();
    // This card is the detector: if add_row or delete_row read the price list again, its count
    // would rise above cards.
    rawExec(dm.stock_table_path, "INSERT INTO data(KOD, NAZOV) VALUES('NEW', 'Card of another workstation')");
    sales.add_row(row("A1", 250));
    EXPECT_EQ(dm.Table_doklad.record_count(), 1u);
    EXPECT_EQ(dm.Query_predaj.record_count(), cards);
    sales.delete_row(1);
    EXPECT_EQ(dm.Table_doklad.record_count(), 0u);
    EXPECT_EQ(dm.Query_predaj.record_count(), cards);
}

// Picking the highest key and inserting the next one must be a single step for other processes.
// Otherwise both children could choose the same key, and the unique index would refuse one of the
// rows.
TEST_F(SalesFolder, TwoProcessesAddingAtOnceGetDistinctKeys) {
    ASSERT_TRUE(sales.create_sales_table());
    constexpr int kEach = 25;
    // The children block on this pipe until the parent closes it, so that neither is finished
    // before the other has started.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // The child closes its copy of the write end first. While any copy is open, the read below
        // never sees the end of the pipe.
        if (child == 0) {
            ::close(gate[1]);
            char go;
            // read gives 0 at the end of the pipe, which is the start signal; no byte is ever
            // sent.
            if (::read(gate[0], &go, 1) != 0) ::_exit(3);  // released together when the gate closes
            // The result goes back as an exit status. _exit skips the destructors and the test
            // runner's ending, which belong to the parent and its folder.
            int status = 0;
            try {
                // The process id in the code keeps the rows of the two children apart.
                for (int i = 0; i < kEach; ++i) sales.add_row(row("P" + std::to_string(::getpid()), 100));
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        // Status 0 means that all 25 inserts went through; an exception gives 1 and a failed gate
        // 3.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto ids = column(all(), "ID_PRIMARY");
    ASSERT_EQ(ids.size(), 2u * kEach);
    const std::set<std::int64_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    // 50 different keys with 50 as the highest leave no gap when counting starts at 1.
    EXPECT_EQ(*distinct.rbegin(), 2 * kEach);
}

// The state most rules depend on: keys 1 and 2 are registered under receipt 8, while keys 3, 4 and
// 5 are open at 300 cents each.
class OpenDocument : public SalesFolder {
  protected:
    OpenDocument() {
        create_stock_table(dm, boxes);
        sales.open_sales_table();
        sales.add_row(row("A", 100));
        sales.add_row(row("B", 200));
        // Marked before the other rows are added, so the table holds a finished receipt and an
        // open one.
        sales.mark_registered({1, 2}, 1, 8, localMoment(2026, 6, 15, 10));  // an earlier receipt
        for (const char* kod : {"C", "D", "E"}) sales.add_row(row(kod, 300));
    }
    std::vector<std::int64_t> fisk() const { return column(all(), "FISK"); }
};

TEST_F(OpenDocument, RegisteredReceiptRowsShareTheirNumbers) {
    EXPECT_EQ(sales.open_row_ids(), (std::vector<std::int64_t>{3, 4, 5}));
    // The result is the number of rows changed.
    EXPECT_EQ(sales.mark_registered({3, 4, 5}, 1, 9, localMoment(2026, 6, 15, 11, 22, 33)), 3);
    const auto rows = all();
    EXPECT_EQ(fisk(), (std::vector<std::int64_t>{1, 1, 1, 1, 1}));
    // Index 2 is key 3, the first row of the new receipt.
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(tables::asInteger(rows.at(i, "DU")), 1);
        EXPECT_EQ(tables::asInteger(rows.at(i, "DOKLAD")), 9);
        EXPECT_EQ(tables::asInteger(rows.at(i, "ID_DOKLAD")), 9);
        EXPECT_EQ(tables::asText(rows.at(i, "DATUM")), "2026-06-15");
        EXPECT_EQ(tables::asText(rows.at(i, "CAS")), "11:22:33");
    }
    EXPECT_EQ(tables::asInteger(rows.at(0, "DOKLAD")), 8);  // the earlier receipt keeps its own
    EXPECT_EQ(tables::asText(rows.at(0, "CAS")), "10:00:00");
    // Marked again after a crash before its record went: nothing changes.
    EXPECT_EQ(sales.mark_registered({3, 4, 5}, 1, 9, 0), 0);
    EXPECT_EQ(tables::asText(all().at(2, "CAS")), "11:22:33");
}

TEST_F(OpenDocument, OnlyThePrintedRowsAreMarkedAndAllOrNone) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        bool throws;
        std::vector<std::int64_t> fisk;
    };
    // In the two failing cases row 3 comes first and could be marked by itself. It must be open
    // again afterwards, so the error has to undo the whole call.
    const Case cases[] = {
        // A row added while the receipt was on its way stays open.
        {"the printed rows only", {3, 4}, false, {1, 1, 1, 1, 0}},
        {"a row of another receipt", {3, 1}, true, {1, 1, 0, 0, 0}},
        {"a row gone", {3, 42}, true, {1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens rows 3 to 5 again, because the first case leaves 3 and 4 registered for the next.
        rawExec(data("predaj_2026.db"), "UPDATE data SET FISK = 0 WHERE ID_PRIMARY > 2");
        if (c.throws) {
            EXPECT_THROW(sales.mark_registered(c.ids, 1, 9, 0), tables::TableError);
        } else {
            EXPECT_EQ(sales.mark_registered(c.ids, 1, 9, 0), static_cast<int>(c.ids.size()));
        }
        EXPECT_EQ(fisk(), c.fisk);
    }
}

TEST_F(OpenDocument, MarkingFailingOnOneRowChangesNone) {
    // The trigger refuses row 4, the middle one of three. ABORT takes back just the statement that
    // failed, so if row 3 was written by an earlier statement, only a transaction around them all
    // can undo it.
    rawExec(data("predaj_2026.db"),
            "CREATE TRIGGER refuse BEFORE UPDATE ON data WHEN OLD.ID_PRIMARY = 4 BEGIN SELECT RAISE(ABORT, "
            "'refused'); "
            "END");
    EXPECT_THROW(sales.mark_registered({3, 4, 5}, 1, 9, 0), tables::TableError);
    EXPECT_EQ(fisk(), (std::vector<std::int64_t>{1, 1, 0, 0, 0}));
    // The same trigger hits the second kind of update. Each entry is key, new amount, discount in
    // cents and percent: 300 less 30 is 270, or 10 %.
    EXPECT_THROW(sales.rewrite_discounts({{3, 270, 30, 10}, {4, 270, 30, 10}, {5, 270, 30, 10}}),
                 tables::TableError);
    EXPECT_EQ(column(all(), "CENA_INT"), (std::vector<std::int64_t>{100, 200, 300, 300, 300}));
}

TEST_F(OpenDocument, DiscountsRewriteOpenRowsOnlyAndAllOfThem) {
    // Row 5 gets 40 %: 120 of its 300 cents, leaving 180. Row 4 is not in the list and keeps its
    // amount.
    sales.rewrite_discounts({{3, 270, 30, 10}, {5, 180, 120, 40}});
    const auto rows = all();
    EXPECT_EQ(column(rows, "CENA_INT"), (std::vector<std::int64_t>{100, 200, 270, 300, 180}));
    EXPECT_EQ(column(rows, "ZLAVA_INT"), (std::vector<std::int64_t>{0, 0, 30, 0, 120}));
    EXPECT_EQ(column(rows, "ZLAVA_PERC"), (std::vector<std::int64_t>{0, 0, 10, 0, 40}));
    EXPECT_EQ(tables::asNumber(rows.at(2, "CENA")), 2.7);
    // A registered row among them: nothing is rewritten.
    EXPECT_THROW(sales.rewrite_discounts({{4, 1, 1, 1}, {1, 1, 1, 1}}), tables::TableError);
    EXPECT_EQ(column(all(), "CENA_INT"), (std::vector<std::int64_t>{100, 200, 270, 300, 180}));
}

TEST_F(OpenDocument, DeletingTouchesOpenRowsOnly) {
    // Row 1 is registered, so the call deletes nothing and reports it by its result, without an
    // exception.
    EXPECT_FALSE(sales.delete_row(1));
    EXPECT_TRUE(sales.delete_row(4));
    EXPECT_EQ(column(all(), "ID_PRIMARY"), (std::vector<std::int64_t>{1, 2, 3, 5}));
    EXPECT_EQ(sales.delete_open_rows(), 2);
    EXPECT_EQ(column(all(), "ID_PRIMARY"), (std::vector<std::int64_t>{1, 2}));
    // The next key counts from the highest one still in the table. With 1 and 2 left it is 3, so
    // the keys of deleted open rows are given out again.
    EXPECT_EQ(sales.add_row(row("F", 1)), 3);
}

TEST_F(OpenDocument, EachWorkstationSeesAndChangesOnlyItsOwnOpenRows) {
    // A second till on the same data folder.
    TSLM7100 other_main;
    // Same folder and same clock, so both modules work on the same sales file and differ by the
    // workstation name alone.
    other_main.settings.data_dir = main.settings.data_dir;
    other_main.settings.workstation = "B";
    TDM other_dm(other_main);
    other_dm.clock = dm.clock;
    other_dm.DataModuleCreate();
    SalesTable other(other_dm, boxes);
    other.open_sales_table();
    // The table already has its workstation field, so this opening takes over no open rows, unlike
    // the upgrade of an old table.
    EXPECT_TRUE(other.open_row_ids().empty());
    // Keys are shared by the tills: five rows are there, so this one is 6, although the second
    // till sees none of them as open.
    EXPECT_EQ(other.add_row(row("F", 400)), 6);
    EXPECT_EQ(other.open_row_ids(), std::vector<std::int64_t>{6});
    EXPECT_EQ(sales.open_row_ids(), (std::vector<std::int64_t>{3, 4, 5}));
    // Row 3 is open but belongs to the first till. Deleting it reports false, while a discount on
    // it throws.
    EXPECT_FALSE(other.delete_row(3));
    EXPECT_THROW(other.rewrite_discounts({{3, 270, 30, 10}}), tables::TableError);
    // Only row 6 goes; a count of 4 would mean that the other till's document was lost.
    EXPECT_EQ(other.delete_open_rows(), 1);
    EXPECT_EQ(sales.open_row_ids(), (std::vector<std::int64_t>{3, 4, 5}));
}

TEST_F(SalesFolder, TheYearIsTheOneOfTheStart) {
    TDM module(main);
    module.clock = [] { return localMoment(2026, 12, 31, 23, 59, 59); };
    module.DataModuleCreate();
    // The clock passes into the new year after the paths were worked out. Both the SalesTable and
    // its opening come later, so neither may ask the clock again for the year.
    module.clock = [] { return localMoment(2027, 1, 1, 0, 0, 1); };
    SalesTable late(module, boxes);
    // Uses the late module, whose stock table lies in the same folder.
    create_stock_table(module, boxes);
    late.open_sales_table();
    late.add_row(row("A", 1));
    // The row went into the table of the year the program was started in, and no second file was
    // made beside it.
    EXPECT_TRUE(fileExists(data("predaj_2026.db")));
    EXPECT_FALSE(fileExists(data("predaj_2027.db")));
}

}  // namespace
