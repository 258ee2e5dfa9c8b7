// The cash-document dialog's widgets as plain state: texts, switches, lists and the focus, and what the
// dialog's window was asked to do.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pos/forms/CashDocumentsPresenter.h"
#include "tests/pos/FakeSwitches.h"

// The switches come from SwitchSets; the rest is public state that a test fills in as the operator
// would and reads back afterwards.
class FakeCashDocumentsView final : public SwitchSets<pos::forms::CashDocumentsView> {
  public:
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    // A name that has a list reads as its selected item, and any text set on it is ignored. With
    // items {"a", "b"}, index 1 gives "b", while index 2, -1 or no index gives an empty string.
    std::string text(std::string_view name) const override {
        const std::string key(name);
        if (items.count(key)) {
            const int i = index.count(key) ? index.at(key) : -1;
            return i >= 0 && i < static_cast<int>(items.at(key).size()) ? items.at(key)[i] : std::string();
        }
        return texts.count(key) ? texts.at(key) : std::string();
    }
    void resetColours(std::string_view) override {}
    void setInactiveColour(std::string_view name) override { inactive.insert(std::string(name)); }
    // Only the latest focus request is kept; focusNext() leaves the word "next" in place of a
    // widget name.
    void focus(std::string_view name) override { focused = name; }
    void focusNext() override { focused = "next"; }
    // The selection is left alone, so an index beyond a shorter new list reads as empty text.
    void setItems(std::string_view name, const std::vector<std::string>& list) override {
        items[std::string(name)] = list;
    }
    int itemIndex(std::string_view name) const override {
        const std::string key(name);
        return index.count(key) ? index.at(key) : -1;
    }
    void setItemIndex(std::string_view name, int i) override { index[std::string(name)] = i; }
    bool isShown() const override { return shown; }
    void bringToFront() override { ++broughtForward; }
    void setHeight(int h) override { height = h; }
    void setStayOnTop(bool onTop) override { stayOnTop = onTop; }
    // Runs the whole modal session inside the call: isShown() is true only while whileShown runs,
    // and without that callback the call returns at once.
    void showModal() override {
        ++modalShows;
        shown = true;
        if (whileShown) whileShown();
        shown = false;
    }
    // Counts the request and tells the test, but leaves shown unchanged; within showModal() it
    // drops once whileShown returns.
    void close() override {
        ++closes;
        if (onClose) onClose();
    }

    // The issuer as chosen by the operator.
    void chooseIssuer(const std::string& name) {
        // Looking the list up creates an empty one if none was set, and from then on text() treats
        // the name as a list.
        const auto& list = items["CB_vyhotovil"];
        for (std::size_t i = 0; i < list.size(); ++i) {
            // An unknown name keeps the earlier selection, and among equal entries the last one
            // wins.
            if (list[i] == name) index["CB_vyhotovil"] = static_cast<int>(i);
        }
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> index;
    std::set<std::string> inactive;
    std::string focused;
    bool shown = false;
    bool stayOnTop = false;
    int height = 400;
    int broughtForward = 0;
    int modalShows = 0;
    int closes = 0;
    std::function<void()> whileShown;
    std::function<void()> onClose;
};
