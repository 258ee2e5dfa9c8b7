// The stock-card form's presenter over a real stock table in a scratch data folder, with a view and a
// sales screen that record what the form does to them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "pos/data/StockTable.h"
#include "pos/forms/StockCardsPresenter.h"
#include "tests/pos/data/DataFixture.h"

// Keeps what the presenter does to the form in plain maps and fields, which tests read and also
// write to stand in for the operator's input. Writing them raises no event, so a test then calls
// the presenter's handler itself, as typeSearch and typeCode do. The fixture's constructor joins
// this view, a fake sales screen and a real stock table to one presenter and runs FormCreate; a
// test then adds its rows and calls FormShow.
class FakeStockCardsView final : public pos::forms::StockCardsView {
  public:
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    std::string text(std::string_view name) const override { return get(texts, name, std::string()); }
    // Stored inverted, so a control the presenter never touched reads as enabled; visibility works
    // the same way.
    void setEnabled(std::string_view name, bool on) override { disabled[std::string(name)] = !on; }
    bool enabled(std::string_view name) const override { return !get(disabled, name, false); }
    void setVisible(std::string_view name, bool on) override { hidden[std::string(name)] = !on; }
    bool visible(std::string_view name) const override { return !get(hidden, name, false); }
    void setChecked(std::string_view name, bool on) override { checks[std::string(name)] = on; }
    bool checked(std::string_view name) const override { return get(checks, name, false); }
    void setItems(std::string_view name, const std::vector<std::string>& list) override {
        items[std::string(name)] = list;
        // Filling a list drops its selection, so an index set before the items is lost.
        indexes[std::string(name)] = -1;
    }
    void setItemIndex(std::string_view name, int index) override {
        // With three items, 2 is kept and 3 becomes -1. Tests that write indexes directly skip
        // this check.
        indexes[std::string(name)] = index < static_cast<int>(items[std::string(name)].size()) ? index : -1;
    }
    int itemIndex(std::string_view name) const override { return get(indexes, name, -1); }
    void focus(std::string_view name) override { focused = name; }
    // There is no tab order here, so a marker word takes the place of a control's name.
    void focusNext() override { focused = "next"; }
    void focusPrevious() override { focused = "previous"; }
    void setStatusPanel(int index, std::string_view text) override { panels[index] = text; }
    void listChanged() override { ++listChanges; }
    void suspendList(bool suspended) override { listSuspended = suspended; }
    void highlightTitle(int column) override { highlighted = column; }
    std::vector<int> columnWidths() const override { return widths; }
    void setColumnWidth(int column, int width) override {
        // at() throws for a column outside the widths instead of growing the list.
        widths.at(static_cast<std::size_t>(column)) = width;
    }
    int listClientWidth() const override { return clientWidth; }
    pos::forms::WindowRect geometry() const override { return rect; }
    void setGeometry(const pos::forms::WindowRect& r) override { rect = r; }
    void close() override {
        ++closes;
        // FormClose runs before close() returns to the presenter that called it, and presenter
        // must be set by then.
        presenter->FormClose();
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, bool> disabled, hidden, checks;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> indexes;
    std::map<int, std::string> panels;
    std::string focused;
    int listChanges = 0;
    bool listSuspended = false;
    int highlighted = -1;
    // These add up to 565, which leaves 35 of the 600 client width for the name column: 203
    // becomes 238.
    std::vector<int> widths = {203, 97, 96, 71, 98};
    int clientWidth = 600;
    pos::forms::WindowRect rect{10, 20, 800, 580};
    int closes = 0;
    // Not owned. A test that builds a second presenter points this at it and back again before
    // that one goes out of scope.
    pos::forms::StockCardsPresenter* presenter = nullptr;

  private:
    // T comes from the fallback, so text() passes a std::string, not a literal. find() keeps a
    // lookup from adding an entry.
    template <typename Map, typename T>
    static T get(const Map& map, std::string_view name, T fallback) {
        const auto it = map.find(std::string(name));
        return it == map.end() ? fallback : it->second;
    }
};

class FakeSalesScreen final : public pos::forms::SalesScreenPort {
  public:
    // Handed out by reference, so the column widths stored on closing can be read from layout
    // afterwards.
    pos::core::ScreenSettings& screen_settings() override { return settings; }
    pos::core::ScreenLayout& screen_layout() override { return layout; }
    pos::forms::WindowRect screen_rect() const override { return rect; }
    void focus_search_field() override { ++searchFocused; }

    pos::core::ScreenSettings settings;
    pos::core::ScreenLayout layout;
    // Differs from the view's own rectangle, so a test can tell whether the form took this place.
    pos::forms::WindowRect rect{100, 50, 1024, 700};
    int searchFocused = 0;
};

// A card as a test writes it straight into the table.
struct Card {
    std::string kod, nazov;
    // Counts only the non-empty group names, from 0: "Zelenina" is 1 here, but 2 in the filter
    // list, whose first entry is no group.
    std::int64_t sklad_idx = 0;
    double jc = 1;
};

class StockFormTest : public DataFolderTest {
  protected:
    StockFormTest() {
        dm.DataModuleCreate();
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(pos::data::create_stock_table(dm, boxes), 1);
        // The gap makes positions differ: "kg" is units[3] but item 2 of the list.
        screen.settings.units = {W1250("krát").str(), "ks", "", "kg"};
        screen.settings.groups = {"Ovocie", "", "Zelenina"};
        main.vat_rates = {20, 10, 0, 0, 0};
        view.presenter = &form;
        form.FormCreate();
    }

    // Goes round the presenter, so tests call it before FormShow opens the list.
    void add(const std::vector<Card>& cards) {
        auto table = platform::tables::DataFolder(dm.stock_dir).open("kv7100_sklad");
        for (const auto& c : cards) {
            table.insert({{"KOD", c.kod}, {"NAZOV", c.nazov}, {"SKLAD_IDX", c.sklad_idx}, {"JC", c.jc}});
        }
    }
    // A given clause replaces the ordering too, so row numbers are dependable only without one or
    // when a single row matches.
    platform::tables::Rows stored(const std::string& where = {}) {
        return platform::tables::DataFolder(dm.stock_dir)
            .select({{"SELECT * FROM kv7100_sklad", where.empty() ? "ORDER BY KOD" : where}, {}, {}});
    }
    // The KOD column of the list as it stands.
    std::vector<std::string> listed() const {
        std::vector<std::string> codes;
        // A closed list and an empty one both give no codes; check active() to tell them apart.
        if (!dm.Query_sklad.active()) return codes;
        for (std::size_t i = 0; i < dm.Query_sklad.record_count(); ++i)
            codes.push_back(platform::tables::asText(dm.Query_sklad.value_at(i, "KOD")));
        return codes;
    }
    std::string current() const { return platform::tables::asText(dm.Query_sklad.field("KOD")); }

    // The operator's hand: a click arms a picture button first.
    void click(const std::string& button) {
        // An unarmed button_click does nothing, so tests of the arming itself call it directly.
        form.arm();
        form.button_click(button);
    }
    void typeSearch(const std::string& text) {
        view.texts["Edit_filter"] = text;
        form.search_changed();
    }
    // The code field entered, typed into and left, as the operator does before a save.
    void typeCode(const std::string& text) {
        form.code_entered();
        // Set before code_changed, which filters by the text it finds in the field.
        view.texts["DBEdit_kod"] = text;
        form.code_changed();
        form.code_left();
    }
    // Returns the message texts, not the box titles, for every box since shown was last cleared.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& box : boxes.shown) out.push_back(box.text);
        return out;
    }
    const std::string& msg(int n) const { return main.msg_table[n]; }
    pos::data::DataSetState state() const { return dm.Table_sklad.state(); }

    FakeSalesScreen screen;
    FakeStockCardsView view;
    // Declared last, so the screen and view it works on are built before it and destroyed after
    // it.
    pos::forms::StockCardsPresenter form{dm, screen, view, boxes};
};
