/*
 * Checks the data module against real table files in a scratch folder: how paths and the ready
 * flag follow from the settings, how the stock table is made or refused, and what a scroll, a
 * state change or a re-read passes on. DataModuleCreate runs first, because create_stock_table and
 * the queries use the paths it works out. Opening or moving a data set writes into a target struct
 * hooked into the module by pointer, such as stock_form or overview, and the assertions read that
 * struct. Message boxes are recorded, so a test can count them. The money test needs no folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "platform/Cp1250Literal.h"
#include "pos/data/SalesTable.h"
#include "pos/data/StockTable.h"
#include "tests/pos/data/DataFixture.h"
#include "tests/support/Unprivileged.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

using pos::data::create_stock_table;
using pos::data::DataSetState;
using pos::data::DataSource_tableStateChange;
using pos::data::money_text;
using pos::data::OverviewTarget;
using pos::data::SalesEntryTarget;
using pos::data::SalesTable;
using pos::data::state_name;
using pos::data::StockFormTarget;
using pos::data::TDataSet;
using pos::data::TDM;
using pos::data::to_cents;

using namespace pos;
namespace tables = platform::tables;

namespace {

TEST_F(DataFolderTest, CreationSetsThePathsAndOpensOnlyWithTheBdeSwitchAndAFolder) {
    struct Case {
        const char* name;
        std::string data_dir;
        std::uint8_t bde;
        std::string folder;
        std::uint8_t ready;
    };
    const std::string app = dir.path();
    // A folder is taken up to its last separator. In the last case "cennik" has none after it, so
    // it is dropped like a file name and the parent is left, which exists and therefore counts as
    // ready.
    const Case cases[] = {
        {"data folder", app + "/cennik/", 1, app + "/cennik/", 1},
        {"BDE switch off", app + "/cennik/", 0, app + "/cennik/", 0},
        {"missing folder", app + "/missing/", 1, app + "/missing/", 0},
        {"no trailing separator: the parent", app + "/cennik", 1, app + "/", 1},
    };
    for (const auto& c : cases) {
        // The module is built before the settings change, so the paths must be read when
        // DataModuleCreate runs, not in the constructor.
        TDM module(main);
        module.clock = [] { return localMoment(2026, 12, 31, 23, 59, 59); };
        main.settings.data_dir = c.data_dir;
        main.manager.bde = c.bde;
        // 7 is neither outcome, so a 0 as well as a 1 below proves that the flag was written.
        main.db_ready = 7;
        module.DataModuleCreate();
        EXPECT_EQ(module.stock_dir, c.folder) << c.name;
        EXPECT_EQ(module.sales_dir, c.folder) << c.name;
        EXPECT_EQ(module.stock_table_name, "kv7100_sklad.db");
        EXPECT_EQ(module.stock_table_path, c.folder + "kv7100_sklad.db") << c.name;
        EXPECT_EQ(module.sales_table_name, "predaj_2026.db");
        EXPECT_EQ(module.sales_table_path, c.folder + "predaj_2026.db") << c.name;
        EXPECT_EQ(main.db_ready, c.ready) << c.name;
        // The paths above are set in every case, but the query gets its folder only when the
        // module is ready.
        EXPECT_EQ(module.Query_sklad.database, c.ready ? c.folder : "") << c.name;
    }
}

TEST_F(DataFolderTest, MissingStockTableIsCreatedWithoutABoxFieldByField) {
    dm.DataModuleCreate();
    ASSERT_EQ(create_stock_table(dm, boxes), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(dm.database_sklad_connected);
    EXPECT_FALSE(dm.DataSource_sklad.enabled);
    auto table = tables::DataFolder(dm.stock_dir).open("kv7100_sklad.db");
    const ExpectedField expected[] = {
        {"KOD", "VARCHAR(20)", false, "''"},    {"KOD_IDX", "INTEGER", false, "1"},
        {"NAZOV", "VARCHAR(41)", true, "''"},   {"Nazov1", "VARCHAR(41)", false, "''"},
        {"Nazov2", "VARCHAR(41)", false, "''"}, {"BARCODE", "VARCHAR(20)", false, "''"},
        {"MJ", "VARCHAR(10)", false, "''"},     {"MJ_IDX", "INTEGER", false, "0"},
        {"POCET", "REAL", false, "0"},          {"JC", "REAL", false, "0"},
        {"JC_1", "REAL", false, "0"},           {"JC_2", "REAL", false, "0"},
        {"JC_NAKUP", "REAL", false, "0"},       {"DPH_IDX", "INTEGER", false, "0"},
        {"PREF", "BOOLEAN", false, "0"},        {"OBAL", "BOOLEAN", false, "0"},
        {"SKLAD_IDX", "INTEGER", false, ""},    {"VER_DB", "INTEGER", false, "1"},
    };
    // Column 0, KOD, is the one primary key; a field added to the stock table needs its entry in
    // the list above, in file order.
    expectFields(table, expected, 0);
    const auto indexes = table.indexes();
    // Five named indexes and the one SQLite keeps for a text primary key, which is listed first
    // and checked by its column alone.
    ASSERT_EQ(indexes.size(), 6u);
    EXPECT_EQ(indexes[0].second, std::vector<std::string>{"KOD"});  // the primary key
    EXPECT_EQ(indexes[1].first, "IDXNAZOV");
    EXPECT_EQ(indexes[1].second, (std::vector<std::string>{"NAZOV", "SKLAD_IDX", "MJ_IDX", "JC"}));
    EXPECT_EQ(indexes[2].first, "IDXBARCODE");
    EXPECT_EQ(indexes[2].second, std::vector<std::string>{"BARCODE"});
    // The sales screen's search walks these.
    EXPECT_EQ(indexes[3].first, "IDXNAZOV_SK");
    EXPECT_EQ(indexes[4].first, "IDXPREF_SK");
    EXPECT_EQ(indexes[4].second, (std::vector<std::string>{"PREF", "NAZOV"}));
    EXPECT_EQ(indexes[5].first, "IDXKOD_NC");
    // A second call finds it and leaves it as it is.
    table.insert({{"KOD", std::string("A1")}, {"NAZOV", std::string("x")}});
    EXPECT_EQ(create_stock_table(dm, boxes), 1);
    // One row left shows that the second call did not make the table afresh. SQL given to a
    // DataFolder names the table by its file, while raw SQL on the file calls it data.
    EXPECT_EQ(tables::DataFolder(dm.stock_dir).select({{"SELECT * FROM kv7100_sklad"}, {}, {}}).size(), 1u);
}

TEST_F(DataFolderTest, MissingDataFolderGivesTheTwoLineWarningAndIsNotCreated) {
    main.settings.data_dir = dir.path() + "/gone/";
    dm.DataModuleCreate();
    EXPECT_EQ(create_stock_table(dm, boxes), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The folder heads the text and the message follows after CR LF. Comparing the whole request
    // pins the buttons, icon and owner too.
    EXPECT_EQ(boxes.shown[0], (BoxRequest{dir.path() + "/gone/\r\n[MSG_207]", "[MSG_208]", BoxButtons::ok,
                                          BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form}));
    EXPECT_FALSE(fileExists(dir.path() + "/gone"));
}

TEST_F(DataFolderTest, RefusedCreationShowsItsBox) {
    dm.DataModuleCreate();
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(data("").c_str(), 0555);
    // Mode 0555 lets the folder be entered and read but no file be created in it. Root is not held
    // by mode bits, so the call has to run without root's rights; the mode is put back afterwards
    // so that the folder can be emptied.
    EXPECT_TRUE(test_support::asUnprivileged([this] {
        RecordingBoxes own;
        const int result = create_stock_table(dm, own);
        // All checks are folded into one bool, because that is what the outer EXPECT_TRUE judges.
        return result == 0 && own.shown.size() == 1 && own.shown[0].text == "[MSG_209]" &&
               own.shown[0].title == "[MSG_210]" && !dm.database_sklad_connected;
    }));
    ::chmod(data("").c_str(), 0755);
}

// Three stock cards whose values differ enough to tell from a target which row filled it. The code
// with an apostrophe is there for the filters built from a code, where an unescaped quote would
// end the literal early.
class StockRows : public DataFolderTest {
  protected:
    StockRows() {
        dm.DataModuleCreate();
        create_stock_table(dm, boxes);
        auto table = tables::DataFolder(dm.stock_dir).open("kv7100_sklad.db");
        add(table, "A'1", W1250("Čaj s apostrofom"), 1.25, 2, true);
        add(table, "A1", W1250("Chlieb"), 0.99, 0, false);
        add(table, "B2", W1250("Mlieko"), 0.7, 1, false);
    }
    // Nazov1, Nazov2 and BARCODE carry the code itself, so a mix of two rows shows up. The pref
    // argument sets both PREF and OBAL, and the remaining values are the same on each card.
    static void add(tables::Table& table, const std::string& kod, const std::string& nazov, double jc,
                    std::int64_t dph, bool pref) {
        table.insert({{"KOD", kod},
                      {"NAZOV", nazov},
                      {"Nazov1", std::string("n1 ") + kod},
                      {"Nazov2", std::string("n2 ") + kod},
                      {"BARCODE", "bc" + kod},
                      {"MJ", std::string("ks")},
                      {"MJ_IDX", std::int64_t{3}},
                      {"POCET", 12.5},
                      {"JC", jc},
                      {"DPH_IDX", dph},
                      {"PREF", std::int64_t{pref}},
                      {"OBAL", std::int64_t{pref}},
                      {"SKLAD_IDX", std::int64_t{4}}});
    }
    // Moves the stock list onto the row with this code.
    void scrollTo(TDataSet& set, const std::string& kod) {
        // Finds the row by code, not by position, since the lists that use this helper are sorted
        // differently; move_to then sets off the scroll handling under test.
        for (std::size_t i = 0; i < set.record_count(); ++i) {
            if (tables::asText(set.rows().at(i, "KOD")) == kod) return set.move_to(i);
        }
        // FAIL returns from this helper only, so the calling test goes on with its own checks.
        FAIL() << "no row " << kod;
    }
};

TEST_F(StockRows, StockListScrollFiltersTheTableToItsCodeAndFillsTheCard) {
    StockFormTarget card;
    dm.stock_form = &card;
    dm.Table_sklad.table_name = dm.stock_table_name;
    dm.Table_sklad.open();
    dm.Query_sklad.open();
    // A1 comes last on purpose: the card checks after the loop read what its scroll left behind.
    for (const char* kod : {"A'1", "A1"}) {
        scrollTo(dm.Query_sklad, kod);
        // The table was opened without a filter and holds three cards, so a count of 1 comes from
        // the scroll.
        ASSERT_EQ(dm.Table_sklad.record_count(), 1u) << kod;
        EXPECT_EQ(tables::asText(dm.Table_sklad.field("KOD")), kod);
        EXPECT_EQ(card.kod, kod);
    }
    EXPECT_EQ(card.nazov, W1250("Chlieb").str());
    EXPECT_EQ(card.nazov1, "n1 A1");
    EXPECT_EQ(card.nazov2, "n2 A1");
    EXPECT_EQ(card.barcode, "bcA1");
    // Card numbers use a decimal comma and no padding: 12.5 becomes "12,5", not "12,50".
    EXPECT_EQ(card.jc, "0,99");
    EXPECT_EQ(card.pocet, "12,5");
    EXPECT_EQ(card.mj_idx, 3);
    EXPECT_EQ(card.dph_idx, 0);
    EXPECT_EQ(card.sklad_idx, 4);
    // The card before, A'1, has both flags set, so the scroll to A1 has to clear them.
    EXPECT_FALSE(card.pref);
    EXPECT_FALSE(card.obal);
    // While the code field has the focus, scrolling leaves card and table alone.
    card.code_focused = true;
    scrollTo(dm.Query_sklad, "B2");
    EXPECT_EQ(card.kod, "A1");
    EXPECT_EQ(tables::asText(dm.Table_sklad.field("KOD")), "A1");
}

TEST_F(StockRows, PriceListScrollFillsTheEntryLine) {
    SalesEntryTarget entry;
    // A leftover quantity, which the scroll must replace.
    entry.edit_pocet = "7";
    dm.sales_entry = &entry;
    dm.Query_predaj.open();
    EXPECT_EQ(tables::asText(dm.Query_predaj.field("KOD")), "A1");  // not preferred first: ORDER BY PREF ASC
    // A'1 is the only preferred card and so sorts last; moving there is a real scroll away from
    // the first row.
    scrollTo(dm.Query_predaj, "A'1");
    EXPECT_EQ(entry.edit_nazov, W1250("Čaj s apostrofom").str());
    EXPECT_EQ(entry.edit_nazov1, "n1 A'1");
    EXPECT_EQ(entry.edit_nazov2, "n2 A'1");
    EXPECT_EQ(entry.edit_kod, "A'1");
    EXPECT_EQ(entry.edit_jc, "1,25");
    EXPECT_EQ(entry.stock_group, 4);
    EXPECT_EQ(entry.cb_mj_text, "ks");
    EXPECT_EQ(entry.cb_dph_index, 2);
    // The quantity starts at one for each chosen card; it is not the card's POCET, which is 12.5.
    EXPECT_EQ(entry.edit_pocet, "1");
}

TEST_F(StockRows, TableStateChangesReachTheStockForm) {
    StockFormTarget form;
    int card_edits = 0;
    form.enable_card_edit = [&card_edits] { ++card_edits; };
    dm.stock_form = &form;
    dm.Table_sklad.table_name = dm.stock_table_name;
    dm.Table_sklad.open();
    EXPECT_EQ(form.status_panel0, "Browse");
    EXPECT_TRUE(form.browse_enabled);
    for (auto state : {DataSetState::edit, DataSetState::insert}) {
        // The handler is called directly, so the form sees edit and insert while Table_sklad
        // itself stays in browse.
        DataSource_tableStateChange(state, form);
        EXPECT_FALSE(form.browse_enabled) << state_name(state);
    }
    EXPECT_EQ(form.status_panel0, "Insert");
    dm.Table_sklad.close();
    EXPECT_EQ(form.status_panel0, "Inactive");
    EXPECT_TRUE(form.browse_enabled);
    // One call for the open, two for the direct changes and one for the close.
    EXPECT_EQ(card_edits, 4);
}

TEST_F(StockRows, ATableRebuiltAndPutInPlaceIsReadOnceItIsThere) {
    dm.Table_sklad.table_name = dm.stock_table_name;
    dm.Table_sklad.open();
    ASSERT_EQ(dm.Table_sklad.record_count(), 3u);
    // A new price list built beside the old one and renamed into its place, as an import does.
    const tables::DataFolder folder(dm.stock_dir);
    folder.create("novy_sklad", pos::data::stock_table_def());
    auto rebuilt = folder.open("novy_sklad");
    add(rebuilt, "C3", "Syr", 2.5, 0, false);
    // rename swaps the file under an unchanged name. A handle opened earlier would still read the
    // old file with its three cards, so refresh has to go by the path again.
    ASSERT_EQ(::rename(folder.pathOf("novy_sklad").c_str(), folder.pathOf(dm.stock_table_name).c_str()), 0);
    dm.Table_sklad.refresh();
    ASSERT_EQ(dm.Table_sklad.record_count(), 1u);
    EXPECT_EQ(tables::asText(dm.Table_sklad.field("KOD")), "C3");
    // Written where it is read: into the new table.
    dm.Table_sklad.edit();
    dm.Table_sklad.post({{"JC", 3.0}}, "KOD");
    // Read through a newly opened table, so the value comes from the file now at that path and not
    // from rows held in Table_sklad.
    EXPECT_EQ(
        tables::asNumber(
            folder.open(dm.stock_table_name).select({{"SELECT JC FROM kv7100_sklad"}, {}, {}}).at(0, "JC")),
        3.0);
}

TEST_F(DataFolderTest, OverviewFooterIsTheExactCentSumOfManyRows) {
    dm.DataModuleCreate();
    SalesTable sales(dm, boxes);
    ASSERT_TRUE(sales.create_sales_table());
    auto table = tables::DataFolder(dm.sales_dir).open(dm.sales_table_name);
    std::int64_t expected = 0;
    {
        // One transaction for all the rows spares a commit per insert, and the block ends it
        // before the query below reads the file.
        tables::WriteTransaction write(table);
        for (int i = 1; i <= 2000; ++i) {
            const std::int64_t cents = 123456 + i * 7;  // about 1234.56 each: a year's total past 8 digits
            expected += cents;
            // The price is set so that each row gives away 10 cents. For i = 1, cents is 123463,
            // JC is 617.365 and two pieces make 1234.73 against a CENA of 1234.63.
            table.insert({{"ID_PRIMARY", std::int64_t{i}},
                          {"KOD", "K" + std::to_string(i)},
                          {"NAZOV", std::string("x")},
                          {"POCET", 2.0},
                          {"JC", static_cast<double>(cents + 10) / 200},
                          {"CENA", static_cast<double>(cents) / 100}});
        }
        write.commit();
    }
    OverviewTarget overview;
    // A leftover total: if the summing did not start from zero, the footer would be 99 cents too
    // high.
    overview.footer_cents = 99;
    // Only SUM_CENA has a grid column, so a footer in column 5 shows that the column was looked up
    // by field name.
    overview.column_index = [](std::string_view field) { return field == "SUM_CENA" ? 5 : -1; };
    dm.overview = &overview;
    dm.Query_polozky.database = dm.sales_dir;
    // Grouping by the key keeps each sale a row of its own, so the footer has 2000 amounts to add
    // up.
    dm.Query_polozky.sql = {"SELECT KOD, JC, SUM(POCET) AS SUM_POCET, SUM(CENA) AS SUM_CENA",
                            "FROM " + dm.sales_table_name, "GROUP BY ID_PRIMARY, KOD, JC"};
    // The footer is summed while this flag is up, so it must be set before the open that walks the
    // rows.
    overview.summing = true;
    dm.Query_polozky.open();
    overview.summing = false;
    // 2000 * 123456 + 7 * 2001000 = 260919000 cents. Compared as integers, so even one cent of
    // rounding drift fails.
    EXPECT_EQ(overview.footer_cents, expected);
    EXPECT_EQ(overview.footer_column, 5);
    EXPECT_EQ(money_text(expected), "2 609 190,00");
    // The total has the sales screen's decimal point.
    EXPECT_EQ(overview.footer_text, money_text(expected, main.decimal_separator));
    EXPECT_EQ(main.decimal_separator, '.');
    EXPECT_EQ(overview.footer_text, "2 609 190.00");
    // ZLAVA: the summed amounts less quantity times unit price (here the 10 cents each row gave away).
    EXPECT_NEAR(tables::asNumber(dm.Query_polozky.field("ZLAVA")), -0.10, 1e-9);
    // Re-read outside the summing: the footer stays.
    dm.Query_polozky.refresh();
    EXPECT_EQ(overview.footer_cents, expected);
}

TEST(MoneyText, GroupsThousandsAndKeepsTwoDecimals) {
    // -5 is the case to keep: its whole part is 0 and has no sign, so the minus must be written
    // separately.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0,00"}, {5, "0,05"}, {-5, "-0,05"}, {123456, "1 234,56"}, {100000000, "1 000 000,00"}};
    for (const auto& [cents, text] : cases) EXPECT_EQ(money_text(cents), text);
    // 0.285 is held slightly below its decimal value, so times 100 plus a half it stays just under
    // 29 and is cut to 28.
    EXPECT_EQ(to_cents(0.285), 28);  // truncated after adding half a cent, as the program has it
    // For a negative amount the half cent goes the other way: about -100.49999 becomes -100.99999
    // and is cut to -100. Adding it would give -99.
    EXPECT_EQ(to_cents(-1.005), -100);
    EXPECT_EQ(to_cents(1234.565), 123457);
    // Amounts no 64-bit count of cents holds end at its limits instead of an undefined conversion.
    EXPECT_EQ(to_cents(1e30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(to_cents(-1e30), std::numeric_limits<std::int64_t>::min());
    // NaN is neither above nor below a limit, so it has a result of its own.
    EXPECT_EQ(to_cents(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
