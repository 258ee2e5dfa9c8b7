// The settings dialog's view without widgets: every control's state in maps, the card panels with the
// cards the form gives them, the left and card-top buttons with their Tags and groups. Controls spring
// into being when first named.
#pragma once

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/forms/SettingsPresenter.h"
#include "bridge/forms/SettingsView.h"
#include "platform/Codec.h"

namespace test_support {

// Setters write maps and getters read them back with a default, so a test can drive the presenter
// and then inspect what it left. Control goes back into the presenter on a card change of
// cpanelConfig, in showModal() and close(), and on a click on a row's box. Apart from the card
// change, which is just recorded when there is no presenter, these use the pointer unchecked, so
// bind() must come first.
class FakeSettingsView final : public zelvo::forms::SettingsView {
  public:
    FakeSettingsView() {
        // A card's place in its list is the index that setActiveCard() and cardName() use, so the
        // order matters: cardId is 2 in cpanelConfig.
        cards_ = {{"cpanelConfig",
                   {"cardFiles", "cardConnect", "cardId", "cardDphEmail", "cardKv7100", "cardRound",
                    "cardUsers", "cardExpert"}},
                  {"cpanelFiles", {"cardSubory", "cardTcpServer"}},
                  {"cpanelId", {"cardIdId", "cardIdImport"}},
                  {"cpanelEKv7100", {"cardEKv7100Settings", "cardHeaderFooter", "cardTenders"}}};
        const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
            {"left",
             {"btnListener", "btnConnection", "btnEKasa", "btnDphEmail", "btnKv7100", "btnRound", "btnUser",
              "btnExpert"}},
            {"files", {"btnFiles", "btnTcpServer"}},
            {"id", {"btnEkasaUser", "btnEkasaImport"}},
            {"kv", {"btnEKv7100Settings", "btnHeaderFooter", "btnTenders"}}};
        for (const auto& [group, buttons] : groups) {
            const std::string groupName = group;
            int tag = 0;
            for (const char* b : buttons) {
                groupOf_[b] = groupName;
                speedButtons_.insert(b);
                // Tags count from 0 within a group, so btnEKasa gets 2. The two buttons of "id"
                // get none, and tag() gives 0 for both.
                if (groupName != "id") tags_[b] = tag;
                ++tag;
            }
        }
        const char* rights[] = {"swFiles", "swConnection", "swEKasa",  "swDPH",        "swEmail",
                                "swRound", "swUsers",      "swExpert", "swKv7100Right"};
        // These Tags start at 1: swFiles has 1 and swKv7100Right, the ninth, has 9.
        for (int i = 0; i < 9; ++i) tags_[rights[i]] = i + 1;
        items_["comboStyle"] = {"Glossy", "Cyan Dusk",     "Metropolis UI Blue", "Aqua Light Slate",
                                "Sky",    "Ruby Graphite", "Lavender Classico",  "Onyx Blue"};
    }

    // The presenter's handlers, as the widgets would run them.
    zelvo::forms::SettingsPresenter* presenter = nullptr;
    // Card changes of cpanelConfig: previous card, next card.
    std::vector<std::pair<std::string, std::string>> cardChanges;
    std::vector<std::string> fronts;  // bringToFront calls in order
    std::string focused;
    std::string styleName = "Glossy";
    std::map<std::string, int> widths;
    std::map<std::pair<std::string, int>, int> columns;
    std::map<std::pair<std::string, int>, std::pair<int, int>> columnRanges;
    int closes = 0;
    std::map<std::string, bool> passwordShown;
    bool shown = false;

    void bind(zelvo::forms::SettingsPresenter* p) override { presenter = p; }
    void setText(const std::string& name, const std::string& text) override {
        // Throws before anything is changed, so the control keeps its earlier text and selection.
        if (failingTexts.count(name)) throw std::runtime_error("control " + name + " failed");
        // Text that differs from the selected item ends the selection, since text() would
        // otherwise go on giving the item. No other match is looked for: with {"A", "B"} and index
        // 0, setting "B" leaves index -1 and "B" as plain text.
        if (items_.count(name) && index_[name] >= 0 && items_[name][index_[name]] != text) index_[name] = -1;
        texts_[name] = text;
        // Text set by code replaces what was typed, so typedText() must not return the old typing.
        typed_.erase(name);
    }
    std::string text(const std::string& name) const override {
        const auto i = index_.find(name);
        // A selected item wins over the stored text. setItems() resets the index for this reason:
        // an old one could lie beyond the new list and be read here.
        if (i != index_.end() && i->second >= 0) return items_.at(name)[i->second];
        return get(texts_, name, std::string());
    }
    // What the operator typed; text() then gives it through the code page, as the form does.
    void type(const std::string& name, const std::u16string& typed) {
        // setText() comes first because it erases the typed entry. The UTF-16 original is kept
        // beside the code-page text, so characters that Windows-1250 lacks survive in typedText().
        setText(name, platform::codec::utf16ToWindows1250(typed));
        typed_[name] = typed;
    }
    std::u16string typedText(const std::string& name) const override {
        const auto i = typed_.find(name);
        return i != typed_.end() ? i->second : platform::codec::windows1250ToUtf16(text(name));
    }
    void setLabelText(const std::string& edit, const std::string& text) override { labels_[edit] = text; }
    std::string labelText(const std::string& edit) const override {
        return get(labels_, edit, std::string());
    }
    void setChecked(const std::string& name, bool on) override {
        const auto g = groupOf_.find(name);
        // Buttons of a group act like radio buttons: checking one unchecks the rest. Unchecking
        // one leaves the others alone, so a group may have none checked.
        if (on && g != groupOf_.end())
            for (const auto& [other, group] : groupOf_)
                if (group == g->second) checked_[other] = false;
        // Must follow the loop, which clears this button too.
        checked_[name] = on;
    }
    bool checked(const std::string& name) const override { return get(checked_, name, false); }
    void setEnabled(const std::string& name, bool on) override { enabled_[name] = on; }
    // A control not set before counts as enabled, and likewise as visible, but as unchecked.
    bool enabled(const std::string& name) const override { return get(enabled_, name, true); }
    void setVisible(const std::string& name, bool on) override { visible_[name] = on; }
    bool visible(const std::string& name) const override { return get(visible_, name, true); }
    void bringToFront(const std::string& name) override { fronts.push_back(name); }
    void setFocus(const std::string& name) override { focused = name; }
    void clearFocus() override { focused.clear(); }
    void setPasswordShown(const std::string& edit, bool shown) override { passwordShown[edit] = shown; }
    void setItems(const std::string& name, const std::vector<std::string>& items) override {
        items_[name] = items;
        index_[name] = -1;
    }
    std::vector<std::string> items(const std::string& name) const override {
        return get(items_, name, std::vector<std::string>());
    }
    void setItemIndex(const std::string& name, int index) override {
        index_[name] = index >= 0 && index < static_cast<int>(items(name).size()) ? index : -1;
    }
    int itemIndex(const std::string& name) const override { return get(index_, name, -1); }
    void setActiveCard(const std::string& panel, int index) override {
        const int previous = activeCard(panel);
        // Asking for an index outside the panel, or for the card already shown, raises no change
        // event.
        if (index < 0 || index >= static_cast<int>(cards_.at(panel).size()) || index == previous) return;
        // Stored before the presenter is told, so its handler finds the new card active. Going
        // from 0 to 2 in cpanelConfig reports cardFiles and cardId.
        active_[panel] = index;
        if (panel != "cpanelConfig") return;
        cardChanges.emplace_back(cardName(panel, previous), cardName(panel, index));
        if (presenter) presenter->cpanelConfigCardChange(cardName(panel, previous), cardName(panel, index));
    }
    int activeCard(const std::string& panel) const override {
        if (!cards_.count(panel)) throw std::logic_error("no card panel " + panel);
        return get(active_, panel, 0);
    }
    std::string cardName(const std::string& panel, int index) const override {
        const auto& cards = cards_.at(panel);
        return index >= 0 && index < static_cast<int>(cards.size()) ? cards[index] : std::string();
    }
    int tag(const std::string& name) const override { return get(tags_, name, 0); }
    bool isSpeedButton(const std::string& name) const override { return speedButtons_.count(name) > 0; }
    int width(const std::string& name) const override { return get(widths, name, 0); }
    int columnWidth(const std::string& list, int column) const override {
        return get(columns, std::make_pair(list, column), 0);
    }
    void setColumnWidth(const std::string& list, int column, int minimum, int maximum, int w) override {
        // The range is only recorded; the width is not clamped to it.
        columns[{list, column}] = w;
        columnRanges[{list, column}] = {minimum, maximum};
    }
    void setTimerEnabled(const std::string& name, bool on) override { timers_[name] = on; }
    bool timerEnabled(const std::string& name) const override { return get(timers_, name, false); }
    std::string activeStyleName() const override { return styleName; }
    // The names asked for in order; a listed one (any case) becomes the active style by its listed name.
    std::vector<std::string> styleRequests;
    bool trySetStyle(const std::string& name) override {
        styleRequests.push_back(name);
        const auto lower = [](std::string t) {
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values, which a signed char gives above 0x7F.
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        // The accepted styles are the current items of comboStyle, so setItems() on it changes
        // what can be chosen. "cyan dusk" matches and makes styleName "Cyan Dusk"; with no match
        // the active style stays and only the request is recorded.
        for (const auto& listed : items_.at("comboStyle")) {
            if (lower(listed) != lower(name)) continue;
            styleName = listed;
            return true;
        }
        return false;
    }
    // Returns as soon as FormShow() has run instead of waiting for the dialog to close, so the
    // test goes on with the dialog shown.
    void showModal() override {
        shown = true;
        presenter->FormShow();
    }
    void close() override {
        // Counts requests, including those that FormClose() refuses by returning false; the dialog
        // then stays shown.
        ++closes;
        if (presenter->FormClose()) shown = false;
    }
    // Runs before every memo update with the memo's name; a test makes one fail through it.
    std::function<void(const std::string&)> beforeSetLines;
    void setLines(const std::string& memo, const std::vector<std::u16string>& lines) override {
        if (beforeSetLines) beforeSetLines(memo);
        lines_[memo] = lines;
    }
    std::vector<std::u16string> lines(const std::string& memo) const override {
        return get(lines_, memo, std::vector<std::u16string>());
    }
    // Paths are typed here as the file system spells them.
    std::string filePath(const std::string& edit) const override { return text(edit); }

    // A list view's row as tests compare whole lists.
    struct Row {
        std::string caption;
        std::string subItem;
        bool checked = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows(const std::string& list) const { return get(rows_, list, std::vector<Row>()); }

    int rowCount(const std::string& list) const override { return static_cast<int>(rows(list).size()); }
    void addRow(const std::string& list, const std::string& caption, const std::string& subItem,
                bool checked) override {
        rows_[list].push_back({caption, subItem, checked});
    }
    void deleteRow(const std::string& list, int row) override {
        at(list, row);
        rows_[list].erase(rows_[list].begin() + row);
        // Deleting the selected row clears the selection; a selected row further down keeps it
        // under its new number. With row 3 selected, deleting row 1 gives 2. After the reset to -1
        // the next test cannot hold, as `row` is at least 0.
        if (selected_[list] == row) selected_[list] = -1;
        if (selected_[list] > row) --selected_[list];
    }
    std::string rowCaption(const std::string& list, int row) const override { return at(list, row).caption; }
    void setRowCaption(const std::string& list, int row, const std::string& caption) override {
        at(list, row).caption = caption;
    }
    std::string rowSubItem(const std::string& list, int row) const override { return at(list, row).subItem; }
    bool rowChecked(const std::string& list, int row) const override { return at(list, row).checked; }
    int selectedRow(const std::string& list) const override { return get(selected_, list, -1); }
    void setSelectedRow(const std::string& list, int row) override {
        selected_[list] = row >= 0 && row < rowCount(list) ? row : -1;
    }
    // The operator clicking a row's box.
    void clickRowBox(const std::string& list, int row) {
        // Flipped before the presenter hears of it, so its handler reads the new state. The
        // handler gets only the row, not the list's name.
        at(list, row).checked = !at(list, row).checked;
        presenter->listViewTcpServerItemChecked(row);
    }
    // Names whose setText fails, as a broken control would.
    std::set<std::string> failingTexts;

  private:
    // Gives a writable row even to const getters, which is why rows_ is mutable. Naming an unknown
    // list creates it empty and then throws, as for a row outside the list.
    Row& at(const std::string& list, int row) const {
        auto& all = rows_[list];
        if (row < 0 || row >= static_cast<int>(all.size())) throw std::logic_error(list + " has no such row");
        return all[static_cast<std::size_t>(row)];
    }
    // The lookup adds no entry, unlike operator[], so const getters can use it. The fallback's
    // type is also the return type, hence std::string() in the callers rather than a bare literal.
    template <typename M, typename K, typename V>
    static V get(const M& map, const K& key, V fallback) {
        const auto i = map.find(key);
        return i == map.end() ? fallback : i->second;
    }

    std::map<std::string, std::vector<std::string>> cards_;
    std::map<std::string, int> active_;
    std::map<std::string, std::vector<std::u16string>> lines_;
    std::map<std::string, std::string> groupOf_;
    std::set<std::string> speedButtons_;
    std::map<std::string, int> tags_;
    std::map<std::string, std::string> texts_, labels_;
    std::map<std::string, std::u16string> typed_;
    std::map<std::string, bool> checked_, enabled_, visible_, timers_;
    std::map<std::string, std::vector<std::string>> items_;
    std::map<std::string, int> index_;
    mutable std::map<std::string, std::vector<Row>> rows_;
    std::map<std::string, int> selected_;
};

// Records what the dialog asks of the main window.
class RecordingConfigMainWindow final : public zelvo::forms::ConfigMainWindow {
  public:
    // Shared by the methods below, so a test can check the order between them; localIPv4Address()
    // leaves no entry.
    std::vector<std::string> calls;  // "animate <text>" or "stop"
    void animate(const std::string& text) override { calls.push_back("animate " + text); }
    void stopAnimation() override { calls.push_back("stop"); }
    std::string address;
    std::string localIPv4Address() override { return address; }
    // "tray <n>", "info <uid>" and "enabled <0|1>" also land in calls; onEnabled stands in for the
    // main window's switch of listening.
    std::function<void(bool)> onEnabled;
    void setTrayIcon(int index) override { calls.push_back("tray " + std::to_string(index)); }
    void infoCallback(const zelvo::core::FullInfo& info) override { calls.push_back("info " + info.uid); }
    void setEnabled(bool enabled) override {
        // Recorded before onEnabled runs, so entries that the callback causes come after this one.
        calls.push_back(std::string("enabled ") + (enabled ? "1" : "0"));
        if (onEnabled) onEnabled(enabled);
    }
};

}  // namespace test_support
