// The service form's widgets and targets as tests see them: they record what the form does to them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pos/forms/ServiceSettingsPresenter.h"
#include "tests/pos/FakeSwitches.h"

// Widget state sits in maps keyed by widget name, and the tests read those maps directly. text()
// and itemIndex() look names up without adding them, so a widget that was never set reads as an
// empty text and index -1.
class FakeServiceSettingsView final : public SwitchMaps<pos::forms::ServiceSettingsView> {
  public:
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    std::string text(std::string_view name) const override {
        const auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    // As a drop-down list: new entries leave nothing chosen and an empty text; choosing shows the entry.
    void setItems(std::string_view view_name, const std::vector<std::string>& list) override {
        const std::string name(view_name);
        items[name] = list;
        indexes[name] = -1;
        texts[name] = "";
    }
    // An index outside the list counts as no choice: with two entries, index 2 is stored as -1 and
    // the text becomes empty. The text is overwritten in either case, so a test that types into a
    // list has to set the index first.
    void setItemIndex(std::string_view view_name, int index) override {
        const std::string name(view_name);
        const auto& list = items[name];
        indexes[name] = index >= 0 && index < static_cast<int>(list.size()) ? index : -1;
        texts[name] = indexes[name] < 0 ? std::string() : list[static_cast<std::size_t>(index)];
    }
    int itemIndex(std::string_view name) const override {
        const auto it = indexes.find(std::string(name));
        return it == indexes.end() ? -1 : it->second;
    }
    void setCurrentTab(int index) override { tab = index; }
    void focus(std::string_view name) override { focused = name; }
    void setHeaderText(const std::string& text) override { header = text; }
    std::string headerText() const override { return header; }
    // Answers with the scripted `chosen`, where an empty optional stands for a cancelled dialog,
    // and keeps the folder the form asked to start in.
    std::optional<std::string> chooseFile(const std::string& folder) override {
        dialogFolders.push_back(folder);
        return chosen;
    }
    // The presenter decides whether the form may close, so `closes` grows only when FormClose
    // agrees, while `closeTries` counts refused tries too. `presenter` must be set before this
    // runs; the fixture's constructor does it.
    void close() override {
        ++closeTries;
        if (presenter->FormClose()) ++closes;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> indexes;
    int tab = -1;
    std::string focused, header;
    std::vector<std::string> dialogFolders;
    std::optional<std::string> chosen;
    int closeTries = 0, closes = 0;
    pos::forms::ServiceSettingsPresenter* presenter = nullptr;
};

class FakeTargets final : public pos::forms::ServiceTargets {
  public:
    pos::core::ScreenSettings screen_values() override { return values; }
    // What the form stores replaces what screen_values() hands out next, so an unchanged `values`
    // shows that a save was not applied.
    void store_screen_values(const pos::core::ScreenSettings& stored) override { values = stored; }
    void set_unit_lists(const std::vector<std::string>& list) override { units = list; }
    void set_group_lists(const std::vector<std::string>& filterList,
                         const std::vector<std::string>& groupList) override {
        filter = filterList;
        groups = groupList;
    }
    void set_sales_status(int index, const std::string& text) override { panels[index] = text; }
    void requery_stock() override { ++requeries; }
    void set_header(const std::string& text) override { header = text; }

    pos::core::ScreenSettings values;
    std::vector<std::string> units, groups, filter;
    std::map<int, std::string> panels;
    std::string header;
    int requeries = 0;
};
