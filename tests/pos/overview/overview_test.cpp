// The sales overview's presenter on real yearly sales tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pos/data/SalesTable.h"
#include "pos/forms/SalesOverviewPresenter.h"
#include "tests/pos/data/DataFixture.h"
#include "tests/pos/overview/SalesFixture.h"

using pos::forms::FilterKey;
using pos::forms::SalesOverviewPresenter;

namespace tables = platform::tables;

namespace {

using pos::forms::SalesOverviewPresenter;

// Drives the sales overview presenter through its event handlers, with no window, and checks the
// lists, the generated SQL and the form's fields. The fixture points the data module at a scratch
// folder and fixes the clock; a test then creates its tables, sets the last closing and document
// in main.doc_info and calls FormShow, which picks the year and the opening range. After that,
// handler calls rebuild the queries in dm, and the helpers read the result back as text. The
// presenter and the test share dm, so a changed setting shows in the list once a handler has run
// the query again.
class OverviewTest : public DataFolderTest {
  protected:
    // The folder ends in a slash because file names are appended to it directly. The fixed clock
    // makes the "today" fallback come out as 10.03.2024, and the grid width stands at a round 1000
    // for the column fitting test.
    OverviewTest() {
        dm.sales_dir = dir.path() + "/cennik/";
        dm.Table_doklad.table_name = "predaj_2024.db";
        dm.clock = [] { return localMoment(2024, 3, 10, 14, 30); };
        form.FormCreate();
        form.grid_client_width = [] { return 1000; };
    }

    // Writes to wherever dm.sales_dir points at the time of the call, so a test that changes the
    // folder must do so first.
    void makeTable(const std::string& name, const std::vector<Sale>& sales) {
        makeSalesTable(dm.sales_dir, name, sales);
    }

    // Shows the form over predaj_2024.db on the closings 3 to 5.
    void showOnRange(int from = 3, int to = 5) {
        // The table comes before FormShow, which stops its preparation when the table cannot be
        // read. Closing 4 with document 1 opens the form on closing 5, and the range is then typed
        // over that.
        makeTable("predaj_2024.db", kSales);
        main.doc_info.closing_number = 4;
        main.doc_info.number = 1;
        form.FormShow();
        enterClosingRange(form, from, to);
    }

    // One column of the items list over its rows, as text.
    std::vector<std::string> items(const std::string& field) const {
        // A closed query yields no rows here, so an empty result alone does not tell a closed list
        // from an open one without matches; tests that care also check active().
        std::vector<std::string> out;
        const auto& rows = dm.Query_polozky.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(tables::asText(rows.at(i, field)));
        return out;
    }

    // The field must be one of the form's columns, since its index is used without a check.
    bool visible(const std::string& field) const {
        return form.columns[static_cast<std::size_t>(form.column_index(field))].visible;
    }
    // A negative index means no search column and is returned as an empty name.
    std::string searchField() const {
        const int i = form.search_column();
        return i < 0 ? "" : form.columns[static_cast<std::size_t>(i)].field;
    }

    // Built after the base class, whose dm and boxes it works on.
    SalesOverviewPresenter form{dm, boxes};
};

using Strings = std::vector<std::string>;

// Combines range, grouping, sorting, stock group and text filter in one query. Of the bread rows,
// closing 6 falls outside the range, and the two sales of code 100 in closing 3 merge into one
// row.
TEST_F(OverviewTest, TheStatementOfTheExampleSelectsItsRows) {
    showOnRange(3, 5);
    // These fields are set directly, without their change handlers; the query that takes in the
    // whole combination is the one run by Edit_filterChange below.
    form.CB_sumar = 1;
    form.CB_triedenie = SalesOverviewPresenter::sortNazov;
    form.sort_direction = 2;
    form.SMDBGrid_polozkyTitleClick(form.column_index("NAZOV"));
    form.CB_clenenie_sklad_items = {"all", "first", "second"};
    // Entry 2 keeps the rows whose SKLAD is 1: entry 0 stands for all groups, so the stored number
    // is one less than the position.
    form.CB_clenenie_sklad = 2;
    form.Edit_filterChange("chlieb");

    ASSERT_TRUE(dm.Query_polozky.active());
    EXPECT_EQ(items("NAZOV"), (Strings{"Chlieb tmav\xFD", "Chlieb biely"}));
    EXPECT_EQ(items("DU"), (Strings{"4", "3"}));
    // White bread in closing 3 was sold as 2 and 1, giving 3, and paid as 2.40 and 1.10, giving
    // 3.5.
    EXPECT_EQ(items("SUM_POCET"), (Strings{"1", "3"}));
    EXPECT_EQ(items("SUM_CENA"), (Strings{"1.5", "3.5"}));
    // Grouped by closing: the document and date columns are hidden and empty.
    EXPECT_FALSE(visible("ID_DOKLAD"));
    EXPECT_FALSE(visible("DATUM"));
    EXPECT_EQ(items("DATUM"), (Strings{"", ""}));
    EXPECT_EQ(dm.Query_polozky.sql.back(), "ORDER BY NAZOV COLLATE SLOVAK DESC");
    // ZLAVA: the price paid less the count at the unit price.
    EXPECT_NEAR(tables::asNumber(dm.Query_polozky.rows().at(1, "ZLAVA")), 3.5 - 3 * 1.2, 1e-9);
}

// Grouping 0 keeps documents apart and gives all 8 rows. Grouping 1 merges the two sales of code
// 100 in closing 3, leaving 7. Grouping 2 merges by article over the whole range, leaving the 6
// distinct codes.
TEST_F(OverviewTest, EachGroupingHidesItsColumnsAndSortsByItsKey) {
    showOnRange(2, 6);
    struct Case {
        int grouping;
        Strings hidden;
        const char* searchField;
        const char* order;
        std::size_t rows;
    } cases[] = {
        {0, {}, "ID_DOKLAD", "ORDER BY ID_DOKLAD ASC", 8},
        {1, {"ID_DOKLAD", "DATUM"}, "DU", "ORDER BY DU ASC", 7},
        {2, {"ID_DOKLAD", "DATUM", "DU"}, "KOD", "ORDER BY KOD ASC", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grouping);
        // The change handler also moves the sort key and the search column to the first field that
        // still identifies a row in the new grouping, which is why no sort is chosen here.
        form.CB_sumarChange(c.grouping);
        ASSERT_TRUE(dm.Query_polozky.active());
        for (const char* field : {"ID_DOKLAD", "DATUM", "DU"}) {
            const bool hide = std::find(c.hidden.begin(), c.hidden.end(), field) != c.hidden.end();
            EXPECT_EQ(visible(field), !hide) << field;
            if (hide) {
                // Hidden columns stay in the result with empty values, so reading them by name
                // still works.
                EXPECT_EQ(items(field), Strings(c.rows, "")) << field;
            }
        }
        EXPECT_EQ(searchField(), c.searchField);
        EXPECT_EQ(dm.Query_polozky.sql.back(), c.order);
        EXPECT_EQ(dm.Query_polozky.record_count(), c.rows);
    }
    // Still the result of the last case, grouping 2, in code order.
    EXPECT_EQ(items("KOD"), (Strings{"100", "101", "200", "300", "400", "500"}));
}

// Grouping by article has no single date for a row, so sorting by date cannot apply. The list must
// still open, with no ORDER BY line anywhere in the statement.
TEST_F(OverviewTest, ASortKeyWhoseColumnIsHiddenLeavesTheOrderOut) {
    showOnRange(2, 6);
    form.CB_sumarChange(2);
    form.CB_triedenieChange(SalesOverviewPresenter::sortDatum);
    ASSERT_TRUE(dm.Query_polozky.active());
    for (const auto& line : dm.Query_polozky.sql) EXPECT_EQ(line.find("ORDER BY"), std::string::npos) << line;
    EXPECT_EQ(searchField(), "KOD");  // a hidden column does not become the search column
}

// FormShow leaves the order ascending by DU, so the first click turns it to descending and the
// second back.
TEST_F(OverviewTest, TheDirectionPictureTogglesTheOrder) {
    showOnRange(2, 6);
    std::vector<int> pictures;
    form.show_direction = [&pictures](int picture) { pictures.push_back(picture); };
    form.Image_triedClick();
    EXPECT_EQ(dm.Query_polozky.sql.back(), "ORDER BY DU DESC");
    EXPECT_EQ(items("DU").front(), "6");
    form.Image_triedClick();
    EXPECT_EQ(dm.Query_polozky.sql.back(), "ORDER BY DU ASC");
    // Picture 0 goes with descending order and picture 1 with ascending.
    EXPECT_EQ(pictures, (std::vector<int>{0, 1}));
}

// Sums whole cents, not doubles, so no rounding error builds up. The eight rows give 333 + 240 +
// 99 + 110 + 150 + 50 + 200 + 120 = 1302.
TEST_F(OverviewTest, TheFooterIsTheCentSumOfTheRows) {
    showOnRange(2, 6);
    std::int64_t cents = 0;
    for (const auto& s : kSales) cents += pos::data::to_cents(s.cena);
    EXPECT_EQ(form.footer.footer_cents, cents);
    EXPECT_EQ(form.footer.footer_text, pos::data::money_text(cents, main.decimal_separator));

    // A failed query leaves no stale total behind.
    form.SMDBGrid_polozkyTitleClick(0);
    form.Edit_filterChange("x");
    EXPECT_EQ(form.footer.footer_cents, 0);
    EXPECT_EQ(form.footer.footer_text, "");
}

// Runs with the cases' order as given, on one form. Names are matched anywhere in the text and
// regardless of case, number columns need a whole number, and a filter on the date column does not
// narrow the list, so all eight rows return.
TEST_F(OverviewTest, TheTextFilterReachesTheTableAsABoundValue) {
    showOnRange(2, 6);
    struct Case {
        const char* field;
        const char* text;
        bool opens;
        Strings kody;
    } cases[] = {
        {"NAZOV", "'zlat", true, {"400"}},   // an apostrophe matches the name holding one
        {"NAZOV", "ro\x9E", true, {"300"}},  // Slovak letters in either case
        {"NAZOV", "%", true, {}},            // no wildcard of its own
        {"KOD", "10", true, {"100", "100", "101", "100"}},
        {"DU", "5", true, {"300", "400"}},
        {"DU", "12a", false, {}},  // no number: the list stays closed
        {"ID_DOKLAD", "2", true, {"100", "400"}},
        {"DATUM", "anything", true, {"500", "100", "200", "100", "101", "300", "400", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        form.SMDBGrid_polozkyTitleClick(form.column_index(c.field));
        form.Edit_filterChange(c.text);
        // Open with no rows ("%") and closed ("12a") both give an empty code list; this check
        // tells them apart.
        EXPECT_EQ(dm.Query_polozky.active(), c.opens);
        EXPECT_EQ(items("KOD"), c.kody);
    }
}

TEST_F(OverviewTest, TheStockGroupFilterSkipsUnsetNames) {
    makeTable("predaj_2024.db", kSales);
    form.group_names = [] {
        // Fifteen slots with two filled give three entries in the box: the text for all groups and
        // the two names, without gaps.
        std::vector<std::string> names(15);
        names[0] = "Pe\xE8ivo";
        names[2] = "N\xE1poje";
        return names;
    };
    main.doc_info.closing_number = 4;
    form.FormShow();
    EXPECT_EQ(form.CB_clenenie_sklad_items, (Strings{main.msg_table[203], "Pe\xE8ivo", "N\xE1poje"}));
    EXPECT_EQ(form.CB_clenenie_sklad, 0);
    // Choosing the year widens the range to its closings 2 to 6, so code 500 of closing 2 and the
    // bread of closing 6 can appear below.
    form.CB_rokChange("predaj_2024.db");
    form.CB_clenenie_skladChange(2);
    EXPECT_EQ(items("KOD"), (Strings{"500", "100", "100", "101", "100"}));
}

// A document number above zero means sales were made since the last closing, so the form opens on
// the next one: closing 4 with document 1 gives 5. With number 0 it stays on the closing itself.
// Both ends of the range get the same value, and the date is that closing's date in the table.
TEST_F(OverviewTest, ShowingOpensOnTheDefaultClosingAndTheLastDocument) {
    makeTable("predaj_2024.db", kSales);
    struct Case {
        int closing, number;
        const char* du;
        const char* date;
    } cases[] = {
        {4, 1, "5", "03.03.2024"},
        {5, 0, "5", "03.03.2024"},  // no document since the closing: that closing itself
        {8, 1, "9", "10.03.2024"},  // a closing not in the table: today
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.du);
        main.doc_info.closing_number = c.closing;
        main.doc_info.number = c.number;
        form.FormShow();
        EXPECT_EQ(form.CB_rok, "predaj_2024.db");
        EXPECT_EQ(form.Edit_duod, c.du);
        EXPECT_EQ(form.Edit_dudo, c.du);
        EXPECT_EQ(form.MaskEdit_datumod, c.date);
        EXPECT_EQ(form.MaskEdit_datumdo, c.date);
        EXPECT_EQ(form.CB_sumar, 0);
        EXPECT_EQ(form.CB_triedenie, SalesOverviewPresenter::sortDu);
        EXPECT_EQ(searchField(), "DU");
    }
    // On closing 5 the documents list stands on its second document, and the rows follow it.
    main.doc_info.closing_number = 4;
    // doc_info.number is still 1 from the last case, so closing 4 again opens the form on closing
    // 5.
    form.FormShow();
    ASSERT_EQ(dm.Query_doklad.record_count(), 2u);
    EXPECT_EQ(dm.Query_doklad.rec_no(), 2u);
    auto rowCodes = [this] {
        Strings out;
        const auto& rows = dm.Query_pol_dokladu.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(tables::asText(rows.at(i, "KOD")));
        return out;
    };
    EXPECT_EQ(rowCodes(), Strings{"400"});
    // Moving the documents list reloads the rows below it: document 1 of closing 5 holds code 300,
    // document 2 holds 400.
    dm.Query_doklad.first();
    EXPECT_EQ(rowCodes(), Strings{"300"});
    // The items list covers the whole closing and does not depend on the document selected above.
    EXPECT_EQ(items("KOD"), (Strings{"300", "400"}));
}

// The list is built from the file names in the folder, sorted by year; names such as
// predaj_1999.db and predaj_20x4.db are left out. With no files at all the current name is still
// offered, so the box is not empty.
TEST_F(OverviewTest, TheYearList) {
    struct Case {
        Strings files;
        const char* current;
        Strings list;
        const char* chosen;
    } cases[] = {
        {{}, "predaj_2024.db", {"predaj_2024.db"}, "predaj_2024.db"},
        {{"predaj_2024.db", "predaj_2023.db"},
         "predaj_2024.db",
         {"predaj_2023.db", "predaj_2024.db"},
         "predaj_2024.db"},
        {{"predaj_2023.db", "predaj_2022.db", "predaj_1999.db", "predaj_20x4.db"},
         "predaj_2024.db",
         {"predaj_2022.db", "predaj_2023.db"},
         "predaj_2023.db"},  // the current table missing: the last entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.size());
        ScratchDir folder;
        dm.sales_dir = folder.path() + "/";
        // Empty tables are enough, because this test looks at the names and not at the rows.
        // sales_dir must already point at the new folder.
        for (const auto& f : c.files) makeTable(f, {});
        dm.Table_doklad.table_name = c.current;
        form.FormShow();
        EXPECT_EQ(form.CB_rok_items, c.list);
        EXPECT_EQ(form.CB_rok, c.chosen);
        EXPECT_EQ(form.table_name, c.chosen);
    }
}

TEST_F(OverviewTest, ChangingTheYearTakesItsClosings) {
    makeTable("predaj_2024.db", kSales);
    makeTable("predaj_2023.db", {});
    main.doc_info.closing_number = 4;
    form.FormShow();
    // Starts in date mode to show that changing the year switches back to the closing range and
    // enables its edits.
    form.CB_datum = true;
    form.CB_datumClick();
    struct Case {
        std::string year;
        // For 2024 the lowest and highest closings are 2 and 6, and the rows hold 7 distinct pairs
        // of closing and document. When the name gives no usable table, the range is 1 to 5
        // instead.
        const char* from;
        const char* to;
        std::size_t documents;
    } cases[] = {
        {"predaj_2024.db", "2", "6", 7},
        {"predaj_2023.db", "0", "0", 0},                       // an empty table
        {"predaj_2025.db", "1", "5", 0},                       // no such table
        {dir.path() + "/cennik/predaj_2024.db", "1", "5", 0},  // a typed path names no year
        {"../cennik/predaj_2024.db", "1", "5", 0},
        {"kv7100_sklad.db", "1", "5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        form.CB_rokChange(c.year);
        EXPECT_FALSE(form.CB_datum);
        EXPECT_TRUE(form.duEditsEnabled);
        EXPECT_EQ(form.Edit_duod, c.from);
        EXPECT_EQ(form.Edit_dudo, c.to);
        EXPECT_EQ(dm.Query_doklad.record_count(), c.documents);
        // An empty table still opens the items list; a missing table or a name that is not
        // accepted leaves it closed.
        EXPECT_EQ(dm.Query_polozky.active(), c.documents > 0 || c.year == "predaj_2023.db");
    }
}

// When the ends cross, the edit just left wins and the other one is moved to it, so the range is
// never backward after an exit. From 3 to 5, typing 7 as the start gives 7 to 7; typing 3 as the
// end then gives 3 to 3.
TEST_F(OverviewTest, BackwardRangesFollowTheEditLeft) {
    showOnRange(3, 5);
    form.Edit_duodEnter();
    form.Edit_duod = "7";
    form.Edit_duodChange();
    ASSERT_TRUE(form.Edit_duodExit());
    EXPECT_EQ(form.Edit_dudo, "7");
    EXPECT_EQ(form.du_to, 7);
    form.Edit_duodEnter();
    form.Edit_dudo = "3";
    form.Edit_duodChange();
    ASSERT_TRUE(form.Edit_dudoExit());
    EXPECT_EQ(form.Edit_duod, "3");
    EXPECT_EQ(form.du_from, 3);
    EXPECT_EQ(items("KOD"), (Strings{"100", "200", "100"}));

    // No integer: the edit keeps the focus and nothing changes.
    form.Edit_duod = "";
    // False tells the caller to keep the focus. du_from keeps its last valid value although the
    // edit's text is now empty.
    EXPECT_FALSE(form.Edit_duodExit());
    EXPECT_EQ(form.du_from, 3);
    form.Edit_duod = "3";

    // Untouched edits run no query.
    dm.Query_polozky.close();
    // Entering without a change call means the exit has nothing to apply. The list was closed by
    // hand above, so any query run here would show up as active.
    form.Edit_duodEnter();
    ASSERT_TRUE(form.Edit_duodExit());
    EXPECT_FALSE(dm.Query_polozky.active());

    form.CB_datum = true;
    form.CB_datumClick();
    form.MaskEdit_datumod = "04.03.2024";
    // The date edits share this change handler with the closing edits; without the call their exit
    // would count as untouched.
    form.Edit_duodChange();
    form.MaskEdit_datumodExit();
    // The end date was 03.03.2024, from closing 5 on which the form opened, so the later start
    // date pulls it along.
    EXPECT_EQ(form.MaskEdit_datumdo, "04.03.2024");
    form.MaskEdit_datumdo = "01.03.2024";
    form.Edit_duodChange();
    form.MaskEdit_datumdoExit();
    EXPECT_EQ(form.MaskEdit_datumod, "01.03.2024");
    EXPECT_EQ(items("KOD"), (Strings{"100", "200", "100"}));
}

// A date that does not exist shows a message box and is taken as day 0, so the range becomes open
// towards the past and also takes in code 500 of 28 February.
TEST_F(OverviewTest, AnImpossibleDateCountsAsTheEpoch) {
    showOnRange(3, 5);
    form.CB_datum = true;
    form.CB_datumClick();
    EXPECT_TRUE(form.dateEditsEnabled);
    EXPECT_FALSE(form.duEditsEnabled);
    // The end date goes first. It lies before the start date of 03.03.2024, so that exit moves the
    // start to 01.03.2024 before the impossible date is typed.
    form.MaskEdit_datumdo = "01.03.2024";
    form.Edit_duodChange();
    form.MaskEdit_datumdoExit();
    form.MaskEdit_datumod = "31.02.2024";
    form.Edit_duodChange();
    form.MaskEdit_datumodExit();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Invalid day, month, or year.");
    EXPECT_EQ(boxes.shown[0].title, "EncodeDate Example");
    EXPECT_EQ(form.date_from, 0);
    EXPECT_EQ(SalesOverviewPresenter::date_edit_text(0), "30.12.1899");
    // The edit keeps what was typed; the replacement value is held in date_from alone.
    EXPECT_EQ(form.MaskEdit_datumod, "31.02.2024");
    EXPECT_EQ(items("KOD"), (Strings{"500", "100", "200", "100"}));
}

// Accepted dates must survive the trip through the day number and back unchanged. Rejected ones,
// among them 29 February of a common year, the blank mask and a letter in the day, return 0 with
// one message box.
TEST_F(OverviewTest, ParsingDates) {
    struct Case {
        const char* text;
        const char* shown;  // empty: no date
    } cases[] = {
        {"29.02.2024", "29.02.2024"}, {"01.01.1900", "01.01.1900"}, {"31.12.2399", "31.12.2399"},
        {"29.02.2023", ""},           {"  .  .    ", ""},           {"00.01.2024", ""},
        {"12.13.2024", ""},           {"1a.01.2024", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The boxes add up over the cases, so they are cleared to count this case's alone.
        boxes.shown.clear();
        const double date = form.parse_date(c.text);
        if (*c.shown) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(SalesOverviewPresenter::date_edit_text(date), c.shown);
        } else {
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(date, 0);
        }
    }
    // Days count from 30.12.1899 as day 0, which makes 01.01.1900 day 2.
    EXPECT_EQ(form.parse_date("01.01.1900"), 2);
}

// Decides about one typed digit from the text and the caret. Accept and refuse leave the text as
// it is; consumed means date_key has written the digit itself, reset the one after it to 0 and
// named the position to select next. Typing 1 at caret 3 of 15.06.2024 would give month 16, so the
// text becomes 15.10.2024 with position 4 selected. Typing it in 15.02.2024 gives month 12 and is
// accepted.
TEST_F(OverviewTest, DateKeysByCaretPosition) {
    using Kind = pos::forms::DateKeyResult::Kind;
    struct Case {
        const char* text;
        int caret;
        char key;
        Kind kind;
        const char* after;
        int select;
    } cases[] = {
        {"15.06.2024", 0, '4', Kind::refuse, "15.06.2024", -1},
        {"12.06.2024", 0, '3', Kind::accept, "12.06.2024", -1},
        {"35.06.2024", 0, '3', Kind::consumed, "30.06.2024", 1},
        {"31.06.2024", 1, '2', Kind::refuse, "31.06.2024", -1},
        {"31.06.2024", 1, '1', Kind::accept, "31.06.2024", -1},
        {"15.06.2024", 3, '2', Kind::refuse, "15.06.2024", -1},
        {"15.06.2024", 3, '1', Kind::consumed, "15.10.2024", 4},
        {"15.02.2024", 3, '1', Kind::accept, "15.02.2024", -1},
        {"15.10.2024", 4, '3', Kind::refuse, "15.10.2024", -1},
        {"15.00.2024", 4, '9', Kind::accept, "15.00.2024", -1},
        {"15.06.2024", 6, '1', Kind::refuse, "15.06.2024", -1},
        {"15.06.2024", 6, '2', Kind::accept, "15.06.2024", -1},
        {"15.06.2024", 7, '2', Kind::refuse, "15.06.2024", -1},
        {"15.06.2024", 8, '9', Kind::accept, "15.06.2024", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + " " + c.key);
        std::string text = c.text;
        const auto result = SalesOverviewPresenter::date_key(text, c.caret, c.key);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(text, c.after);
        // select_at matters for consumed keys alone; the -1 in the other cases is a filler and is
        // not compared.
        if (c.kind == Kind::consumed) {
            EXPECT_EQ(result.select_at, c.select);
        }
    }
}

// Search columns run from DU at index 0 to NAZOV at index 4. A step passes over hidden columns and
// stays put when no visible one is left on that side.
TEST_F(OverviewTest, LeftAndRightMoveTheSearchColumnOverVisibleColumns) {
    showOnRange(2, 6);
    struct Step {
        pos::forms::FilterKey key;
        const char* field;
    };
    const auto run = [this](std::initializer_list<Step> steps) {
        for (const auto& s : steps) {
            // The text is set before each key to show that the key empties the filter, even when
            // the column does not move.
            form.Edit_filter = "x";
            EXPECT_TRUE(form.Edit_filterKeyDown(s.key));
            EXPECT_EQ(searchField(), s.field);
            EXPECT_EQ(form.Edit_filter, "");
        }
    };
    using pos::forms::FilterKey;
    run({{FilterKey::right, "ID_DOKLAD"},
         {FilterKey::right, "DATUM"},
         {FilterKey::right, "KOD"},
         {FilterKey::right, "NAZOV"},
         {FilterKey::right, "NAZOV"},  // column 4 is the bound
         {FilterKey::left, "KOD"}});
    form.CB_sumarChange(2);  // DU, BL and date hidden
    run({{FilterKey::left, "KOD"}, {FilterKey::right, "NAZOV"}, {FilterKey::left, "KOD"}});
    form.CB_sumarChange(1);
    // Grouping by closing puts the search column on DU. Left has nowhere to go, and Right jumps
    // over the hidden document and date columns to KOD.
    run({{FilterKey::left, "DU"}, {FilterKey::right, "KOD"}});

    // A title right of the name column is no search column.
    form.SMDBGrid_polozkyTitleClick(form.column_index("SUM_CENA"));
    EXPECT_EQ(searchField(), "KOD");
}

// The search starts after the current row and is not case sensitive. Bread stands in rows 2, 4, 5
// and 8, so from row 1 six calls visit these four, wrap around and end on row 4.
TEST_F(OverviewTest, DownFindsTheNextMatchAndWrapsFromTheLastRow) {
    showOnRange(2, 6);
    form.SMDBGrid_polozkyTitleClick(form.column_index("NAZOV"));
    form.Edit_filterChange("");
    auto& q = dm.Query_polozky;
    ASSERT_EQ(items("NAZOV"), (Strings{"Syr", "Chlieb biely", "Mlieko", "Chlieb biely", "Chlieb tmav\xFD",
                                       "Ro\x9Eok", "Pivo 'Zlat\xFD'", "Chlieb biely"}));
    std::vector<std::size_t> visited;
    for (int i = 0; i < 6; ++i) {
        form.find_next("CHLIEB");
        visited.push_back(q.rec_no());
    }
    EXPECT_EQ(visited, (std::vector<std::size_t>{2, 4, 5, 8, 2, 4}));

    // No match: the list stays where it was.
    form.find_next("kefir");
    EXPECT_EQ(q.rec_no(), 4u);

    // Dates are searched as the list shows them.
    form.SMDBGrid_polozkyTitleClick(form.column_index("DATUM"));
    // The text has the form dd.mm., not the stored 2024-03-03. From row 4 the first row of that
    // date is 6.
    form.find_next("03.03.");
    EXPECT_EQ(q.rec_no(), 6u);

    // Down with an empty filter moves one row, Up one back.
    form.Edit_filter.clear();
    EXPECT_TRUE(form.Edit_filterKeyDown(pos::forms::FilterKey::down));
    EXPECT_EQ(q.rec_no(), 7u);
    EXPECT_TRUE(form.Edit_filterKeyDown(pos::forms::FilterKey::up));
    EXPECT_EQ(q.rec_no(), 6u);
}

// The year box still gets its name, but the closing edits stay empty and each query function
// reports failure by returning false.
TEST_F(OverviewTest, NoTableLeavesEveryListClosed) {
    main.doc_info.closing_number = 4;
    form.FormShow();  // the default-date lookup fails: the preparation stops
    EXPECT_EQ(form.CB_rok, "predaj_2024.db");
    EXPECT_EQ(form.Edit_duod, "");
    EXPECT_FALSE(form.query_items());
    EXPECT_FALSE(form.query_documents());
    EXPECT_FALSE(form.query_document_rows());
    EXPECT_FALSE(dm.Query_polozky.active());
    EXPECT_FALSE(dm.Query_doklad.active());
    EXPECT_FALSE(dm.Query_pol_dokladu.active());
}

// The name column takes what the other columns leave of the grid's width, less a fixed 25. When
// nothing sensible remains, as with a width of 100, it keeps its old width.
TEST_F(OverviewTest, FittingTheNameColumnAndPrinting) {
    showOnRange(2, 6);
    int others = 0;
    for (const auto& c : form.columns) others += c.field == "NAZOV" ? 0 : c.width;
    form.fit_name_column();
    EXPECT_EQ(form.columns[4].width, 1000 - others - 25);
    form.grid_client_width = [] { return 100; };
    form.fit_name_column();
    EXPECT_EQ(form.columns[4].width, 1000 - others - 25);  // too narrow: unchanged

    std::vector<SalesOverviewPresenter::PrintCaptions> printed;
    form.print = [&](const SalesOverviewPresenter::PrintCaptions& c) {
        // Runs inside the print call: the list must be back on its first row by then, although
        // next() moved it off before the first print.
        EXPECT_EQ(dm.Query_polozky.rec_no(), 1u);
        printed.push_back(c);
    };
    form.CB_clenenie_sklad_items = {"all", "Pe\xE8ivo"};
    form.CB_clenenie_skladChange(1);
    dm.Query_polozky.next();
    form.BitBtn_tlacClick();
    form.CB_sumarChange(1);
    form.BitBtn_tlacClick();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].sumar, "po dokladoch");
    EXPECT_EQ(printed[0].sklad, "Pe\xE8ivo");
    EXPECT_EQ(printed[0].du, "DU");
    // Grouped by closing, the document and date captions are printed empty, matching the columns
    // hidden in the list.
    EXPECT_EQ(printed[1].doklad, "");
    EXPECT_FALSE(printed[1].du.has_value());
    EXPECT_EQ(printed[1].datum, "");

    // Closing puts the grouping back to 0 and shows the hidden columns again, so the next showing
    // does not inherit them.
    form.FormClose();
    EXPECT_EQ(form.CB_sumar, 0);
    EXPECT_TRUE(visible("DATUM"));
}

}  // namespace

// A document is identified by workstation as well as by closing and number. Code 200 goes to B and
// the rest to A, so closing 3 holds A/1, A/2 and B/1.
TEST_F(OverviewTest, WorkstationsAreKeptApartAndFiltered) {
    makeTable("predaj_2024.db", kSales);
    // Two tills numbered their receipts alike: closing 3, document 1 of 1 March is one of each.
    rawExec(dm.sales_dir + "predaj_2024.db",
            "UPDATE data SET STANICA = CASE WHEN KOD = '200' THEN 'B' ELSE 'A' END");
    main.doc_info.closing_number = 2;
    main.doc_info.number = 1;
    form.FormShow();
    enterClosingRange(form, 3, 3);
    std::vector<std::string> documents;
    for (dm.Query_doklad.first(); !dm.Query_doklad.eof(); dm.Query_doklad.next()) {
        documents.push_back(tables::asText(dm.Query_doklad.field("STANICA")) + "/" +
                            tables::asText(dm.Query_doklad.field("ID_DOKLAD")));
    }
    // Sorted here because the order of documents from different workstations is not part of what
    // is tested.
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents, (Strings{"A/1", "A/2", "B/1"}));
    for (dm.Query_doklad.first(); !dm.Query_doklad.eof(); dm.Query_doklad.next()) {
        if (tables::asText(dm.Query_doklad.field("STANICA")) != "B") continue;
        // With the workstation ignored, document 1 would also show the bread sold at A.
        ASSERT_EQ(dm.Query_pol_dokladu.rows().size(), 1u);
        EXPECT_EQ(tables::asText(dm.Query_pol_dokladu.rows().at(0, "KOD")), "200");
    }
    // The items list groups by workstation and its search filters by it.
    auto stations = items("STANICA");
    std::sort(stations.begin(), stations.end());
    EXPECT_EQ(stations, (Strings{"A", "A", "B"}));
    form.SMDBGrid_polozkyTitleClick(form.column_index("STANICA"));
    EXPECT_EQ(searchField(), "STANICA");
    // Lower case on purpose: the workstation filter matches B regardless of case.
    form.Edit_filterChange("b");
    EXPECT_TRUE(dm.Query_polozky.active());
    EXPECT_EQ(items("KOD"), Strings{"200"}) << ::testing::PrintToString(dm.Query_polozky.sql);
}

// Tables from years without the STANICA column must still open: the documents, their rows and the
// items list each show the single sale.
TEST_F(OverviewTest, AYearBeforeWorkstationsOpensAsOneWorkstation) {
    auto def = pos::data::sales_table_def();
    // Relies on STANICA being the last field of the definition; a field added after it would be
    // dropped in its place.
    def.fields.pop_back();  // no STANICA
    const tables::DataFolder folder(dm.sales_dir);
    folder.create("predaj_2024.db", def);
    folder.open("predaj_2024.db")
        .insert({{"ID_PRIMARY", std::int64_t{1}},
                 {"KOD", "100"},
                 {"NAZOV", "Chlieb"},
                 {"DU", std::int64_t{3}},
                 {"DOKLAD", std::int64_t{1}},
                 {"ID_DOKLAD", std::int64_t{1}},
                 {"DATUM", "2024-03-01"},
                 {"CENA", 1.2}});
    main.doc_info.closing_number = 2;
    main.doc_info.number = 1;
    form.FormShow();
    ASSERT_EQ(dm.Query_doklad.record_count(), 1u);
    EXPECT_EQ(dm.Query_pol_dokladu.rows().size(), 1u);
    EXPECT_EQ(items("KOD"), Strings{"100"});
}
