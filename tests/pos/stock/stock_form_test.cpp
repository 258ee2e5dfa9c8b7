// The stock-card form's presenter on a real stock table: search, filters, the card's edit, new, copy,
// save, cancel and delete, the price from the net price, the input rules and the keys.
#include <gtest/gtest.h>

#include <cstdio>

#include "pos/core/ScreenSettings.h"
#include "pos/ui/SlovakCollation.h"
#include "tests/pos/stock/StockFixture.h"
#include "tests/support/LockHolder.h"

using pos::forms::centred_over;
using pos::forms::StockCardsKey;
using pos::forms::WindowRect;

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxOwner;
using pos::core::read_screen_settings;
using pos::core::ScreenLayout;
using pos::core::ScreenSettings;
using pos::core::WindowPlace;

using pos::data::DataSetState;

using namespace pos;
namespace tables = platform::tables;

namespace {

TEST_F(StockFormTest, ShowFillsTheListsWithTheNonEmptyNamesAndOpensTheList) {
    add({{"B2", "Hrusky"}, {"A1", "Jablka"}});
    screen.layout.stock.height = 0;
    form.FormShow();
    EXPECT_EQ(view.items["CB_clenenie_sklad"], (std::vector<std::string>{msg(203), "Ovocie", "Zelenina"}));
    EXPECT_EQ(view.items["CB_clenenie_karta"], (std::vector<std::string>{"Ovocie", "Zelenina"}));
    EXPECT_EQ(view.items["CB_mj"], (std::vector<std::string>{W1250("krát").str(), "ks", "kg"}));
    EXPECT_EQ(view.items["ComboBox_hldph"].size(), 3u);
    EXPECT_EQ(view.itemIndex("CB_clenenie_sklad"), 0);
    EXPECT_EQ(view.itemIndex("CB_mj"), 0);
    // By name; the card shows the first row, the table holds it alone.
    EXPECT_EQ(listed(), (std::vector<std::string>{"B2", "A1"}));
    EXPECT_EQ(view.text("DBEdit_nazov"), "Hrusky");
    EXPECT_EQ(dm.Table_sklad.record_count(), 1u);
    EXPECT_EQ(view.panels[0], "Browse");
    EXPECT_EQ(view.panels[1], "Ver. 1.03");
    EXPECT_FALSE(view.enabled("DBEdit_kod"));
    EXPECT_TRUE(view.enabled("BitBtn_novy"));
    EXPECT_EQ(form.shown, 1);
    // The sales screen's place is taken only once the stock form's height is stored.
    EXPECT_EQ(view.rect, (WindowRect{10, 20, 800, 580}));
    form.FormShow();
    screen.layout.stock.height = 500;
    form.FormShow();
    EXPECT_EQ(view.rect, screen.rect);
}

TEST_F(StockFormTest, SearchByNameOrCodeFindsTheTextAnywhereIgnoringCaseAndSortsByThatColumn) {
    add({{"A12B", "Zeler"}, {"x120", "Mrkva"}, {"C3", "Paradajka 12"}, {"D4", "O'Neil"}});
    form.FormShow();
    struct Case {
        int column;
        const char* text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {0, "", {"x120", "D4", "C3", "A12B"}},
        {0, "paradajka", {"C3"}},
        {0, "o'n", {"D4"}},  // bound: the apostrophe is only a character
        {1, "12", {"A12B", "x120"}},
        {1, "X1", {"x120"}},
        {1, "", {"A12B", "C3", "D4", "x120"}},
    };
    for (const auto& c : cases) {
        form.set_search_column(c.column);
        typeSearch(c.text);
        EXPECT_EQ(listed(), c.codes) << c.column << " " << c.text;
        EXPECT_EQ(view.highlighted, c.column);
        EXPECT_EQ(view.text("Label_filter"), msg(c.column == 0 ? 211 : 212));
    }
    EXPECT_TRUE(boxes.shown.empty());
    // Columns past the code are no search columns; Left and Right in the search field switch.
    form.set_search_column(2);
    EXPECT_EQ(form.search_by_name, 0);
    EXPECT_TRUE(form.key_down("Edit_filter", StockCardsKey::left, false));
    EXPECT_EQ(form.search_by_name, 1);
    EXPECT_TRUE(form.key_down("Edit_filter", StockCardsKey::right, false));
    EXPECT_EQ(form.search_by_name, 0);
}

TEST_F(StockFormTest, NamesSortInSlovakOrder) {
    pos::ui::installSlovakCollation();
    add({{"1", W1250("Zubná pasta").str()},
         {"2", W1250("Čaj").str()},
         {"3", "Cukor"},
         {"4", W1250("Dáždnik").str()},
         {"5", "chlieb"},
         {"6", "Hrach"},
         {"7", W1250("čučoriedky").str()}});
    form.FormShow();
    form.set_search_column(0);
    typeSearch("");
    // c, č, d ... h, ch, i; case does not lead.
    EXPECT_EQ(listed(), (std::vector<std::string>{"3", "2", "7", "4", "6", "5", "1"}));
}

TEST_F(StockFormTest, FailedSearchReportsAndLeavesTheListClosed) {
    add({{"A1", "Jablka"}});
    form.FormShow();
    ASSERT_EQ(std::rename(dm.stock_table_path.c_str(), (dm.stock_table_path + ".moved").c_str()), 0);
    typeSearch("J");
    EXPECT_FALSE(dm.Query_sklad.active());
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The message, then what failed.
    EXPECT_EQ(boxes.shown[0].text.rfind(msg(213) + "\r\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("KV7100_SKLAD"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, msg(210));
    EXPECT_EQ(form.requery_stock(), 0);
    ASSERT_EQ(std::rename((dm.stock_table_path + ".moved").c_str(), dm.stock_table_path.c_str()), 0);
    EXPECT_EQ(form.requery_stock(), 1);
    EXPECT_EQ(listed(), std::vector<std::string>{"A1"});
}

TEST_F(StockFormTest, GroupFilterAndCodePrefixWhileTyping) {
    // The second group sits after an empty name, so it is position 1 in the lists.
    add({{"AB1", "Jablka", 0}, {"ab2", "Hrusky", 0}, {"AC3", "Mrkva", 1}, {"ABX", "Cibula", 1}});
    form.FormShow();
    view.indexes["CB_clenenie_sklad"] = 2;
    form.group_filter_changed();
    EXPECT_EQ(listed(), (std::vector<std::string>{"ABX", "AC3"}));

    ASSERT_TRUE(form.key_down("SMDBGrid_sklad", StockCardsKey::enter, false));
    form.code_entered();
    struct Step {
        const char* typed;
        std::vector<std::string> codes;
    };
    const Step steps[] = {
        {"A", {"ABX", "AB1", "AC3"}},  // the prefix stands in for the group filter
        {"AB", {"ABX", "AB1"}},        // with case: ab2 stays out
        {"ab", {"ab2"}},
        {"", {"ABX", "AC3"}},  // an empty field brings the group filter back
    };
    for (const auto& s : steps) {
        view.texts["DBEdit_kod"] = s.typed;
        form.code_changed();
        EXPECT_EQ(listed(), s.codes) << s.typed;
    }
    // Scrolling while the code field has the focus leaves the card alone.
    view.texts["DBEdit_nazov"] = "typed";
    form.list_row_chosen(1);
    EXPECT_EQ(view.text("DBEdit_nazov"), "typed");
}

TEST_F(StockFormTest, NewCardIsSavedWithTheFilteredGroupTheUnitTextOfSaveTimeAndItsNumbers) {
    add({{"A1", "Jablka"}});
    form.FormShow();
    view.indexes["CB_clenenie_sklad"] = 2;  // "Zelenina"
    form.group_filter_changed();
    click("BitBtn_novy");
    EXPECT_EQ(state(), DataSetState::insert);
    EXPECT_EQ(view.panels[0], "Insert");
    EXPECT_EQ(view.focused, "DBEdit_kod");
    EXPECT_EQ(view.itemIndex("CB_clenenie_karta"), 1);
    EXPECT_EQ(view.text("DBEdit_cena"), "0");
    EXPECT_TRUE(view.enabled("BitBtn_zrus"));
    EXPECT_FALSE(view.enabled("SMDBGrid_sklad"));
    EXPECT_FALSE(view.enabled("Edit_filter"));

    typeCode("K'1");  // an apostrophe in a code is only a character
    view.texts["DBEdit_nazov"] = "Kapusta";
    view.texts["DBEdit_cena"] = "1,25";
    view.texts["DBEdit_mnozstvo"] = "3";
    view.indexes["CB_mj"] = 2;  // "kg", the fourth name in the file
    click("BitBtn_uloz_kartu");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(state(), DataSetState::browse);
    EXPECT_EQ(view.panels[0], "Browse");
    EXPECT_TRUE(view.enabled("SMDBGrid_sklad"));
    EXPECT_FALSE(view.enabled("BitBtn_zrus"));
    const auto rows = stored("WHERE KOD = 'K''1'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(tables::asText(rows.at(0, "MJ")), "kg");
    EXPECT_EQ(tables::asInteger(rows.at(0, "MJ_IDX")), 2);
    EXPECT_EQ(tables::asInteger(rows.at(0, "SKLAD_IDX")), 1);
    EXPECT_DOUBLE_EQ(tables::asNumber(rows.at(0, "JC")), 1.25);
    EXPECT_DOUBLE_EQ(tables::asNumber(rows.at(0, "POCET")), 3);
    EXPECT_EQ(tables::asInteger(rows.at(0, "VER_DB")), 1);
    // The search is cleared and the list stands on the saved card, which the card shows.
    EXPECT_EQ(view.text("Edit_filter"), "");
    EXPECT_EQ(current(), "K'1");
    EXPECT_EQ(view.text("DBEdit_nazov"), "Kapusta");
    EXPECT_EQ(view.focused, "Edit_filter");

    // Renaming the units later changes the list, not the stored text.
    screen.settings.units[3] = "kilo";
    form.FormShow();
    EXPECT_EQ(tables::asText(stored("WHERE KOD = 'K''1'").at(0, "MJ")), "kg");
    EXPECT_EQ(view.items["CB_mj"].back(), "kilo");
}

// A year-end shop's list is held a few rows at a time: the filtered list counts every row, and a save
// finds its card past the rows held.
TEST_F(StockFormTest, AListLongerThanItsWindowFiltersAndFindsTheSavedCard) {
    dm.Query_sklad.window = 4;
    std::vector<Card> cards;
    for (int i = 0; i < 10; ++i)
        cards.push_back({"K0" + std::to_string(i), "Nazov " + std::to_string(i), i % 2});
    add(cards);
    form.FormShow();
    EXPECT_EQ(listed().size(), 10u);
    view.indexes["CB_clenenie_sklad"] = 2;
    form.group_filter_changed();
    EXPECT_EQ(listed(), (std::vector<std::string>{"K01", "K03", "K05", "K07", "K09"}));

    click("BitBtn_novy");
    typeCode("Z9");
    view.texts["DBEdit_nazov"] = "Zeler";
    click("BitBtn_uloz_kartu");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(listed().size(), 6u);
    EXPECT_EQ(dm.Query_sklad.rec_no(), 6u);
    EXPECT_EQ(current(), "Z9");
    EXPECT_EQ(view.text("DBEdit_nazov"), "Zeler");
}

TEST_F(StockFormTest, SaveStopsWithTheCardInItsStateOnEachRefusal) {
    add({{"A1", "Jablka"}, {"B2", "Hrusky"}});
    form.FormShow();
    struct Case {
        const char* name;
        bool insert;
        const char* code;
        const char* nazov;
        const char* price;
        std::vector<std::string> texts;  // the boxes shown
        const char* focus;
    };
    const std::string conversion = "'' is not a valid floating point value";
    const Case cases[] = {
        {"new card with a used code", true, "B2", "X", "1", {msg(201)}, "DBEdit_kod"},
        {"empty code", true, "", "X", "1", {msg(202)}, "DBEdit_kod"},
        {"empty name", true, "N1", "", "1", {}, "DBEdit_nazov"},
        {"empty price", true, "N1", "X", "", {conversion}, ""},
        {"existing card given a used code", false, "B2", "Jablka", "1", {msg(201)}, "DBEdit_kod"},
        {"existing card with an empty price", false, "A1", "Jablka", "", {conversion}, ""},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        view.focused.clear();
        form.list_row_chosen(1);  // A1 (by name: Hrusky, Jablka)
        if (c.insert) {
            click("BitBtn_novy");
        } else {
            click("BitBtn_oprav");
        }
        typeCode(c.code);
        view.texts["DBEdit_nazov"] = c.nazov;
        view.texts["DBEdit_cena"] = c.price;
        view.focused.clear();
        click("BitBtn_uloz_kartu");
        EXPECT_EQ(titles(), c.texts) << c.name;
        EXPECT_EQ(view.focused, c.focus) << c.name;
        EXPECT_EQ(state(), c.insert ? DataSetState::insert : DataSetState::edit) << c.name;
        if (!c.texts.empty() && c.texts[0] == msg(201)) {
            EXPECT_EQ(boxes.shown[0].title, msg(200));
            EXPECT_EQ(boxes.shown[0].owner, BoxOwner::none);
        }
        click("BitBtn_zrus");
        dm.Table_sklad.cancel();
    }
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(tables::asText(stored().at(0, "NAZOV")), "Jablka");
}

TEST_F(StockFormTest, FailedCodeLookUpShowsItsBoxesAndKeepsTheCard) {
    add({{"A1", "Jablka"}});
    form.FormShow();
    click("BitBtn_novy");
    typeCode("N1");
    view.texts["DBEdit_nazov"] = "Novy";
    ASSERT_EQ(std::rename(dm.stock_table_path.c_str(), (dm.stock_table_path + ".moved").c_str()), 0);
    click("BitBtn_uloz_kartu");
    // What failed, under the program's title; no word of a duplicate code nobody saw.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind(msg(243) + "\r\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, msg(17));
    EXPECT_EQ(state(), DataSetState::insert);
    EXPECT_EQ(view.focused, "DBEdit_kod");
    ASSERT_EQ(std::rename((dm.stock_table_path + ".moved").c_str(), dm.stock_table_path.c_str()), 0);
    click("BitBtn_uloz_kartu");
    EXPECT_EQ(state(), DataSetState::browse);
    EXPECT_EQ(stored().size(), 2u);
}

// A save the table cannot take for another reason than a used code says what failed: a table another
// workstation holds, a card another workstation removed meanwhile.
TEST_F(StockFormTest, ASaveThatFailsSaysWhatFailed) {
    add({{"A1", "Jablka"}, {"B2", "Hrusky"}});
    form.FormShow();
    dm.Table_sklad.busy_timeout = std::chrono::milliseconds(50);
    form.list_row_chosen(1);  // A1
    click("BitBtn_oprav");
    view.texts["DBEdit_nazov"] = "Jablka zlte";
    {
        test_support::LockHolder holder(dm.stock_table_path, test_support::LockHolder::Read);
        click("BitBtn_uloz_kartu");
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text, msg(201));
    EXPECT_NE(boxes.shown[0].text.find("locked"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, msg(17));
    EXPECT_EQ(state(), DataSetState::edit);

    // Another till removes the card being edited: the save is no silent no-op.
    boxes.shown.clear();
    platform::tables::DataFolder(dm.stock_dir)
        .open("kv7100_sklad")
        .remove({platform::tables::Predicate::equal("KOD", std::string("A1"))});
    click("BitBtn_uloz_kartu");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind(msg(243) + "\r\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_EQ(state(), DataSetState::edit);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(StockFormTest, ExistingCardsCodeChangesUnlessAnotherCardHoldsIt) {
    add({{"A1", "Jablka"}, {"B2", "Hrusky"}});
    form.FormShow();
    form.list_row_chosen(1);  // A1 (by name: Hrusky, Jablka)
    ASSERT_EQ(current(), "A1");
    click("BitBtn_oprav");
    EXPECT_EQ(state(), DataSetState::edit);
    EXPECT_FALSE(view.enabled("BitBtn_zrus"));
    typeCode("A9");
    click("BitBtn_uloz_kartu");
    EXPECT_TRUE(boxes.shown.empty());
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(tables::asText(rows.at(0, "KOD")), "A9");
    EXPECT_EQ(current(), "A9");
}

// A card whose VAT index is none of the card's levels is not saved with whatever level the list
// showed before: the save asks for a level first.
TEST_F(StockFormTest, ACardWithAnUnknownVatLevelIsNotSavedUntilOneIsChosen) {
    add({{"A1", "Jablka"}});
    for (std::int64_t idx : {7, -1}) {
        SCOPED_TRACE(idx);
        platform::tables::DataFolder(dm.stock_dir).open("kv7100_sklad").update({{"DPH_IDX", idx}}, {});
        view.indexes["ComboBox_hldph"] = 1;  // the level of the card shown before
        form.FormShow();
        form.list_row_chosen(0);
        click("BitBtn_oprav");
        boxes.shown.clear();
        click("BitBtn_uloz_kartu");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, msg(236));
        EXPECT_EQ(boxes.shown[0].title, msg(200));
        EXPECT_EQ(state(), DataSetState::edit);
        EXPECT_EQ(tables::asInteger(stored().at(0, "DPH_IDX")), idx);
        view.indexes["ComboBox_hldph"] = 2;
        boxes.shown.clear();
        click("BitBtn_uloz_kartu");
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(tables::asInteger(stored().at(0, "DPH_IDX")), 2);
    }
}

TEST_F(StockFormTest, CopyIsSavedOnlyWithANewCode) {
    add({{"A1", "Jablka", 1, 1.5}});
    form.FormShow();
    auto table = tables::DataFolder(dm.stock_dir).open("kv7100_sklad");
    table.update({{"MJ_IDX", std::int64_t{1}}, {"DPH_IDX", std::int64_t{2}}}, {});
    form.requery_stock();
    click("BitBtn_copy");
    EXPECT_EQ(state(), DataSetState::insert);
    EXPECT_EQ(view.itemIndex("CB_mj"), 1);
    EXPECT_EQ(view.itemIndex("ComboBox_hldph"), 2);
    EXPECT_EQ(view.text("DBEdit_nazov"), "Jablka");
    click("BitBtn_uloz_kartu");
    EXPECT_EQ(titles(), std::vector<std::string>{msg(201)});
    EXPECT_EQ(stored().size(), 1u);
    typeCode("A2");
    click("BitBtn_uloz_kartu");
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(tables::asText(rows.at(1, "NAZOV")), "Jablka");
    EXPECT_EQ(tables::asInteger(rows.at(1, "DPH_IDX")), 2);
    EXPECT_EQ(tables::asText(rows.at(1, "MJ")), "ks");
    EXPECT_DOUBLE_EQ(tables::asNumber(rows.at(1, "JC")), 1.5);  // what the card shows
}

// A locale with a decimal point: the card shows its numbers with it and reads them back with it.
TEST_F(StockFormTest, TheCardFollowsTheLocalesDecimalSeparator) {
    add({{"A1", "Jablka", 0, 1.5}});
    pos::forms::StockCardsPresenter dotted{dm, screen, view, boxes, '.'};
    view.presenter = &dotted;
    dotted.FormCreate();
    dotted.FormShow();
    dotted.list_row_chosen(0);
    EXPECT_EQ(view.text("DBEdit_cena"), "1.5");
    dotted.arm();
    dotted.button_click("BitBtn_oprav");
    view.texts["DBEdit_mnozstvo"] = "2.25";
    dotted.arm();
    dotted.button_click("BitBtn_uloz_kartu");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    const auto rows = stored();
    EXPECT_DOUBLE_EQ(tables::asNumber(rows.at(0, "JC")), 1.5);
    EXPECT_DOUBLE_EQ(tables::asNumber(rows.at(0, "POCET")), 2.25);
    view.presenter = &form;
}

TEST_F(StockFormTest, CancelDiscardsTheNewRowWithoutWritingOne) {
    add({{"A1", "Jablka"}});
    form.FormShow();
    click("BitBtn_novy");
    typeCode("N1");
    view.texts["DBEdit_nazov"] = "Novy";
    click("BitBtn_zrus");
    EXPECT_EQ(state(), DataSetState::browse);
    EXPECT_EQ(view.panels[0], "Browse");
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(view.text("DBEdit_nazov"), "Jablka");  // the list's row again
    EXPECT_EQ(view.focused, "Edit_filter");
}

TEST_F(StockFormTest, DeleteAsksAndLeavesTheListOnTheRowOfTheSameNumberOrTheNewLast) {
    add({{"A", "A"}, {"B", "B"}, {"C", "C"}});
    form.FormShow();
    form.list_row_chosen(2);
    boxes.answers = {BoxAnswer::no};
    click("BitBtn_vymaz");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, msg(215) + "C?");
    EXPECT_EQ(boxes.shown[0].title, msg(216));
    EXPECT_EQ(boxes.shown[0].defaultButton, BoxAnswer::no);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::yesNo);
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_EQ(current(), "C");

    boxes.answers = {BoxAnswer::yes};
    click("BitBtn_vymaz");
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(current(), "B");
    // Delete in the list arms the button itself.
    form.list_row_chosen(0);
    boxes.answers = {BoxAnswer::yes};
    EXPECT_TRUE(form.key_down("SMDBGrid_sklad", StockCardsKey::del, false));
    EXPECT_EQ(listed(), std::vector<std::string>{"B"});
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(view.text("DBEdit_kod"), "B");
}

TEST_F(StockFormTest, PriceFromTheNetPrice) {
    form.FormShow();
    struct Case {
        int vat;
        const char* net;
        const char* price;
    };
    const Case cases[] = {{0, "10,00", "12,00"}, {1, "0,99", "1,09"}, {2, "7,5", "7,50"}};
    view.checks["CB_bezdph"] = true;
    form.net_price_toggled();
    EXPECT_TRUE(view.visible("Edit_cena_bezdph"));
    EXPECT_EQ(view.focused, "Edit_cena_bezdph");
    for (const auto& c : cases) {
        view.indexes["ComboBox_hldph"] = 0;
        view.texts["Edit_cena_bezdph"] = c.net;
        view.indexes["ComboBox_hldph"] = c.vat;
        form.vat_changed();
        EXPECT_EQ(view.text("DBEdit_cena"), c.price) << c.net;
    }
    // Leaving an empty field computes nothing; unchecking hides the field.
    view.texts["DBEdit_cena"] = "5";
    view.texts["Edit_cena_bezdph"] = "";
    form.net_price_left();
    EXPECT_EQ(view.text("DBEdit_cena"), "5");
    view.checks["CB_bezdph"] = false;
    form.net_price_toggled();
    EXPECT_FALSE(view.visible("Edit_cena_bezdph"));
    EXPECT_EQ(view.focused, "DBEdit_cena");
}

TEST_F(StockFormTest, InputRulesOfTheCardsFields) {
    struct Case {
        const char* field;
        const char* before;
        char typed;
        char passed;
    };
    const Case cases[] = {
        {"DBEdit_cena", "", '7', '7'},       {"DBEdit_cena", "1", '.', ','},
        {"DBEdit_cena", "1", ',', ','},      {"DBEdit_cena", "1,5", ',', 0},
        {"DBEdit_mnozstvo", "1,5", '.', 0},  {"Edit_cena_bezdph", "2,", '.', 0},
        {"DBEdit_cena", "", '-', 0},         {"DBEdit_mnozstvo", "", 'a', 0},
        {"DBEdit_cena", "1", '\b', '\b'},    {"DBEdit_cena", "", '\t', '\t'},
        {"DBEdit_cena", "", '\x0c', '\x0c'}, {"DBEdit_kod", "A", ' ', 0},
        {"DBEdit_nazov", "A", ' ', ' '},     {"DBEdit_kod", "A", '-', '-'},
    };
    for (const auto& c : cases) {
        view.texts[c.field] = c.before;
        EXPECT_EQ(form.key_press(c.field, c.typed), c.passed)
            << c.field << " '" << c.before << "' " << c.typed;
    }
    // Leaving the name field empty.
    view.texts["DBEdit_nazov"] = "";
    form.name_left();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, msg(205));
    EXPECT_EQ(boxes.shown[0].title, msg(206));
    EXPECT_EQ(view.focused, "DBEdit_nazov");
}

TEST_F(StockFormTest, ButtonsActOnlyWhenArmedAndALetterWithoutAltDisarms) {
    add({{"A1", "Jablka"}});
    form.FormShow();
    // A button that has the focus, then a letter typed without Alt: the button does nothing.
    form.arm();
    EXPECT_FALSE(form.key_down("BitBtn_novy", StockCardsKey::other, false));
    form.button_click("BitBtn_novy");
    EXPECT_EQ(state(), DataSetState::browse);
    // With Alt it acts (the underlined letter).
    form.key_down("Edit_filter", StockCardsKey::other, true);
    form.button_click("BitBtn_novy");
    EXPECT_EQ(state(), DataSetState::insert);
    click("BitBtn_zrus");
    // Enter on the focused button presses it while the focus still arms it.
    form.arm();
    EXPECT_TRUE(form.key_down("BitBtn_oprav", StockCardsKey::enter, false));
    EXPECT_EQ(state(), DataSetState::edit);
    click("BitBtn_zrus");  // Cancel is for a new card only, yet a click ends the edit too
    EXPECT_EQ(state(), DataSetState::browse);
    // Ins arms before it presses New.
    form.button_armed = 0;
    EXPECT_TRUE(form.key_down("SMDBGrid_sklad", StockCardsKey::insert, false));
    EXPECT_EQ(state(), DataSetState::insert);
}

TEST_F(StockFormTest, KeyTableMovesTheFocusAndTheList) {
    add({{"A", "A"}, {"B", "B"}});
    form.FormShow();
    struct Case {
        const char* focused;
        StockCardsKey key;
        bool consumed;
        const char* focus;  // where the focus went; "" for unchanged
    };
    const Case cases[] = {
        {"Edit_filter", StockCardsKey::enter, true, "SMDBGrid_sklad"},
        {"CB_clenenie_sklad", StockCardsKey::enter, true, "SMDBGrid_sklad"},
        {"DBEdit_kod", StockCardsKey::enter, true, "next"},
        {"DBEdit_nazov1", StockCardsKey::up, true, "previous"},
        {"DBEdit_mnozstvo", StockCardsKey::down, true, "next"},
        {"CB_mj", StockCardsKey::up, true, "previous"},
        {"CB_mj", StockCardsKey::enter, true, "next"},
        {"CB_clenenie_karta", StockCardsKey::up, true, ""},
        {"CB_clenenie_karta", StockCardsKey::down, true, "next"},
        {"ComboBox_hldph", StockCardsKey::enter, true, "BitBtn_uloz_kartu"},
        {"ComboBox_hldph", StockCardsKey::down, true, ""},
        {"BitBtn_novy", StockCardsKey::down, true, "Edit_filter"},
        {"SMDBGrid_sklad", StockCardsKey::f2, true, "CB_clenenie_sklad"},
        {"SMDBGrid_sklad", StockCardsKey::f1, true, "Edit_filter"},
        {"Edit_filter", StockCardsKey::other, false, ""},
    };
    for (const auto& c : cases) {
        view.focused.clear();
        EXPECT_EQ(form.key_down(c.focused, c.key, false), c.consumed) << c.focused;
        EXPECT_EQ(view.focused, c.focus) << c.focused;
    }
    EXPECT_EQ(current(), "A");
    form.key_down("Edit_filter", StockCardsKey::down, false);
    form.key_down("Edit_filter", StockCardsKey::down, false);
    EXPECT_EQ(current(), "B");
    form.key_down("Edit_filter", StockCardsKey::up, false);
    EXPECT_EQ(current(), "A");
    // F1 and F2 only while their target is enabled.
    view.disabled["Edit_filter"] = true;
    view.focused.clear();
    form.key_down("SMDBGrid_sklad", StockCardsKey::f1, false);
    EXPECT_EQ(view.focused, "");
}

TEST_F(StockFormTest, ColumnsAreClampedAndTheNameColumnTakesTheSpareWidth) {
    form.fit_columns();  // nothing before the first show
    EXPECT_EQ(view.widths[0], 203);
    form.FormShow();
    EXPECT_EQ(view.widths[0], 203 + 600 - 565);
    view.widths = {20, 400, 96, 71, 98};
    form.list_mouse_up();
    EXPECT_EQ(view.widths, (std::vector<int>{50 + 600 - 595, 280, 96, 71, 98}));
    view.widths = {300, 280, 96, 71, 98};
    view.clientWidth = 500;
    form.list_mouse_up();
    EXPECT_EQ(view.widths, (std::vector<int>{280, 280, 96, 71, 98}));  // wider than the list: no fit
}

TEST_F(StockFormTest, PrintServiceAndClose) {
    add({{"A", "A"}, {"B", "B"}});
    form.FormShow();
    std::vector<std::string> printed;
    std::vector<WindowRect> services;
    form.hooks.print_price_list = [&](const std::string& caption) { printed.push_back(caption); };
    form.hooks.open_service = [&](const WindowRect& over) { services.push_back(over); };
    form.list_row_chosen(1);
    form.key_down("SMDBGrid_sklad", StockCardsKey::f12, false);
    view.indexes["CB_clenenie_sklad"] = 2;
    click("BitBtn_tlac");
    EXPECT_EQ(printed, (std::vector<std::string>{"", "Zelenina"}));
    click("BitBtn_servis");
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(centred_over(services[0], 400, 301), (WindowRect{210, 160, 400, 301}));

    view.widths = {210, 90, 96, 71, 98};
    EXPECT_TRUE(form.key_down("Edit_filter", StockCardsKey::escape, false));
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(screen.searchFocused, 1);
    EXPECT_TRUE(dm.Table_sklad.active());
    EXPECT_EQ(screen.layout.stock_form_widths, (std::vector<std::int32_t>{210, 90, 96, 71, 98}));
    // The widths and the place reach pokladna.ini.
    ScreenSettings settings;
    ScreenLayout reread;
    reread.stock_form_widths.resize(5);
    read_screen_settings(main, settings, reread);
    EXPECT_EQ(reread.stock_form_widths, screen.layout.stock_form_widths);
    EXPECT_EQ(reread.stock, (WindowPlace{10, 20, 580}));
}

}  // namespace
