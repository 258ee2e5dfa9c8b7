// The sales screen's presenter over real tables in a program folder, linked to the scripted bridge peer
// on a fake clock, with a view that keeps what the presenter shows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/tables/Tables.h"
#include "pos/data/StockTable.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "tests/pos/FakeSwitches.h"
#include "tests/pos/LinkFixture.h"
#include "tests/pos/data/DataFixture.h"

// Stands in for the window: calls from the presenter end in public maps and flags that a test
// reads. A test also writes into them, for example into `texts`, to imitate typing; that raises no
// change event, so the test has to call the presenter's handler itself.
class FakeSalesScreenView final : public SwitchMaps<pos::forms::SalesScreenView> {
  public:
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    // A control that was not written yet reads as empty, and the lookup adds no entry for it.
    std::string text(std::string_view name) const override {
        const auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void focus(std::string_view name) override { focused = name; }
    // There is no tab order here, so a marker records the direction instead of a control's name.
    void focusNext(bool forward) override { focused = forward ? "<next>" : "<previous>"; }
    void setItems(std::string_view combo, const std::vector<std::string>& list) override {
        items[std::string(combo)] = list;
    }
    // Choosing an item also puts its text into the combo. An index outside the list, -1 included,
    // changes nothing, and so does a combo without items.
    void setItemIndex(std::string_view combo, int index) override {
        const auto& list = items[std::string(combo)];
        if (index < 0 || index >= static_cast<int>(list.size())) return;
        indexes[std::string(combo)] = index;
        texts[std::string(combo)] = list[static_cast<std::size_t>(index)];
    }
    // -1 means that nothing is chosen.
    int itemIndex(std::string_view combo) const override {
        const auto it = indexes.find(std::string(combo));
        return it == indexes.end() ? -1 : it->second;
    }
    void setStatusPanel(int index, std::string_view text) override { panels[index] = text; }
    // Rich text shares the map with plain text, so text() reads both.
    void setRichText(std::string_view name, std::string_view text) override {
        texts[std::string(name)] = text;
    }
    void setInFront(std::string_view name, bool front) override { inFront[std::string(name)] = front; }
    void setColumns(pos::forms::SalesGrid grid, const std::vector<pos::forms::GridColumn>& list) override {
        columns[grid] = list;
    }
    // Widths come from the columns last set, so a test that edits `columns` imitates a user
    // dragging them. A grid without columns gives an empty list.
    std::vector<int> columnWidths(pos::forms::SalesGrid grid) const override {
        std::vector<int> widths;
        const auto it = columns.find(grid);
        if (it != columns.end()) {
            for (const auto& c : it->second) widths.push_back(c.width);
        }
        return widths;
    }
    // Keeps the row count alone. A test that clears `shownRows` can tell from the returning key
    // that the grid was filled again.
    void showRows(pos::forms::SalesGrid grid, const pos::data::TDataSet& rows) override {
        shownRows[grid] = rows.record_count();
    }
    void setCurrentRow(pos::forms::SalesGrid grid, std::size_t row) override { currentRows[grid] = row; }
    void markSearchColumn(int column) override { searchColumn = column; }
    void fitColumns(pos::forms::SalesGrid) override {}
    pos::forms::FormGeometry geometry() const override { return place; }
    void setPlace(const pos::core::WindowPlace& p) override {
        place.left = p.left;
        place.top = p.top;
        // A height of 0 keeps the present one; the width is left as it is.
        if (p.height) place.height = p.height;
    }
    void hideForm() override { hidden = true; }
    void closeForm() override { closed = true; }
    void minimizeApplication() override { minimized = true; }

    std::map<std::string, std::string> texts;
    std::map<std::string, bool> inFront;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> indexes;
    std::map<int, std::string> panels;
    std::map<pos::forms::SalesGrid, std::vector<pos::forms::GridColumn>> columns;
    std::map<pos::forms::SalesGrid, std::size_t> shownRows, currentRows;
    std::string focused;
    int searchColumn = -1;
    pos::forms::FormGeometry place{0, 0, 800, 600};
    bool hidden = false, closed = false, minimized = false;
};

// One card of the price list.
struct Card {
    // Defaults allow short lists: a card given as code, name, barcode and price is not preferred,
    // is no packaging and has VAT index 0.
    std::string kod, nazov, barcode;
    double jc = 0;
    int pref = 0;
    int obal = 0;
    std::string mj = "ks";
    // An index into the VAT rates, not a rate: with rates 20, 10, 0 the index 1 means 10.
    int dph_idx = 0;
    int sklad_idx = 0;
};

// Opens the sales screen over tables in the scratch folder. A test calls addCards first, even with
// no cards, because that creates the stock table, then show(), then acts on `screen` and checks
// `view`, `boxes` and the stored rows.
class SalesTest : public LinkTest {
  protected:
    // The folder and the clock are set before DataModuleCreate so that it finds them in place. The
    // fixed date in 2026 goes with the table name predaj_2026 used below.
    SalesTest() {
        main.settings.data_dir = dir.path() + "/cennik/";
        dm.clock = [] { return localMoment(2026, 6, 15); };
        dm.DataModuleCreate();
    }

    std::string data(const std::string& name) const { return dir.path() + "/cennik/" + name; }
    std::string salesTable() const { return data("predaj_2026.db"); }

    void addCards(const std::vector<Card>& cards) {
        // Any result but 1 ends the test here instead of letting it run on without a table.
        if (pos::data::create_stock_table(dm, boxes) != 1) throw std::runtime_error("no stock table");
        platform::tables::Table table(data("kv7100_sklad.db"));
        for (const auto& c : cards) {
            table.insert({{"KOD", c.kod},
                          {"NAZOV", c.nazov},
                          {"BARCODE", c.barcode},
                          {"JC", c.jc},
                          {"PREF", std::int64_t{c.pref}},
                          {"OBAL", std::int64_t{c.obal}},
                          {"MJ", c.mj},
                          {"DPH_IDX", std::int64_t{c.dph_idx}},
                          {"SKLAD_IDX", std::int64_t{c.sklad_idx}}});
        }
    }

    // The screen shown, the boxes of the showing forgotten.
    void show() {
        // Showing may raise boxes of its own; clearing them lets a test count just those its own
        // steps cause. Tests about the showing itself call the two methods directly.
        screen.FormCreate();
        screen.FormShow();
        boxes.shown.clear();
    }

    // A free item typed into the entry fields and confirmed with Enter in the quantity.
    void typeItem(const std::string& name, const std::string& price, const std::string& quantity,
                  const std::string& percent = "0") {
        // This comes first because it resets the fields: it would wipe a name, price or quantity
        // written before it.
        screen.new_free_item();
        view.texts["Edit_nazov"] = name;
        view.texts["Edit_jc"] = price;
        view.texts["Edit_pocet"] = quantity;
        view.texts["Edit_zlava"] = percent;
        // Writing the fields directly triggers no change handler, so the discount amount is worked
        // out by this call.
        screen.update_discount_amount();
        // KeyPress takes the character by reference and may rewrite it, hence a variable.
        char enter = 13;
        screen.KeyPress("Edit_pocet", enter);
    }

    // Reads the file through a table of its own, so it shows what was really stored, registered
    // rows included. The default order is that of insertion.
    platform::tables::Rows salesRows(const std::string& order = "ID_PRIMARY") {
        platform::tables::Table table(salesTable());
        return table.select({{"SELECT * FROM predaj_2026", "ORDER BY " + order}, {}, {}});
    }

    // The order of the members matters: the screen is built from `dm` and `view`, so it comes
    // after them and is destroyed before them. Its clock stands at 09:05:07, the time the tests
    // expect in the rows.
    pos::data::TDM dm{main};
    FakeSalesScreenView view;
    pos::forms::SalesScreenPresenter screen{main,  dm,  view,
                                            boxes, ',', [] { return localMoment(2026, 6, 15, 9, 5, 7); }};
};
