// The service form's presenter over a scratch program folder and a scripted bridge peer, with a view
// and targets that record what the form does to them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinIniFile.h"
#include "pos/forms/TForm_cennik_servis.h"
#include "tests/pos/LinkFixture.h"

class FakeServiceView final : public pos::ServiceView {
  public:
    void setText(const std::string& name, const std::string& text) override { texts[name] = text; }
    std::string text(const std::string& name) const override {
        const auto it = texts.find(name);
        return it == texts.end() ? std::string() : it->second;
    }
    void setEnabled(const std::string& name, bool on) override { enabled[name] = on; }
    void setChecked(const std::string& name, bool on) override { checks[name] = on; }
    bool checked(const std::string& name) const override {
        const auto it = checks.find(name);
        return it != checks.end() && it->second;
    }
    // As a drop-down list: new entries leave nothing chosen and an empty text; choosing shows the entry.
    void setItems(const std::string& name, const std::vector<std::string>& list) override {
        items[name] = list;
        indexes[name] = -1;
        texts[name] = "";
    }
    void setItemIndex(const std::string& name, int index) override {
        const auto& list = items[name];
        indexes[name] = index >= 0 && index < static_cast<int>(list.size()) ? index : -1;
        texts[name] = indexes[name] < 0 ? std::string() : list[static_cast<std::size_t>(index)];
    }
    int itemIndex(const std::string& name) const override {
        const auto it = indexes.find(name);
        return it == indexes.end() ? -1 : it->second;
    }
    void setCurrentTab(int index) override { tab = index; }
    void focus(const std::string& name) override { focused = name; }
    void setHeaderText(const std::string& text) override { header = text; }
    std::string headerText() const override { return header; }
    std::optional<std::string> chooseFile(const std::string& folder) override {
        dialogFolders.push_back(folder);
        return chosen;
    }
    void close() override {
        ++closeTries;
        if (presenter->FormClose()) ++closes;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, bool> enabled, checks;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> indexes;
    int tab = -1;
    std::string focused, header;
    std::vector<std::string> dialogFolders;
    std::optional<std::string> chosen;
    int closeTries = 0, closes = 0;
    pos::TForm_cennik_servis* presenter = nullptr;
};

class FakeTargets final : public pos::ServiceTargets {
  public:
    pos::ScreenSettings screen_values() override { return values; }
    void store_screen_values(const pos::ScreenSettings& stored) override { values = stored; }
    void set_unit_lists(const std::vector<std::string>& list) override { units = list; }
    void set_group_lists(const std::vector<std::string>& filterList,
                         const std::vector<std::string>& groupList) override {
        filter = filterList;
        groups = groupList;
    }
    void set_sales_status(int index, const std::string& text) override { panels[index] = text; }
    void requery_stock() override { ++requeries; }

    pos::ScreenSettings values;
    std::vector<std::string> units, groups, filter;
    std::map<int, std::string> panels;
    int requeries = 0;
};

class ServiceTest : public LinkTest {
  protected:
    ServiceTest() {
        ::mkdir(dataDir().c_str(), 0755);
        main.settings.data_dir = dataDir();
        main.settings.demo = 1;
        main.msg_table.set(217, "Servis");
        main.msg_table.set(218, "Save?");
        main.msg_table.set(219, "Serial number!");
        ui.presenter = &form;
        form.FormCreate();
    }
    std::string dataDir() const { return dir.file("data/"); }
    std::string pokladna() const { return dir.file("cennik/pokladna.ini"); }
    std::string stockIni() const { return dataDir() + "kv7100_sklad.ini"; }
    bool fileThere(const std::string& path) const {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }
    // Shows the form with `units` and `groups` as the sales screen holds them.
    void show(const std::vector<std::string>& units = {"ks", "kg"},
              const std::vector<std::string>& groupNames = {"Potraviny"}) {
        for (std::size_t i = 0; i < targets.values.units.size(); ++i) {
            targets.values.units[i] = i < units.size() ? units[i] : "";
            targets.values.groups[i] = i < groupNames.size() ? groupNames[i] : "";
        }
        form.FormShow();
    }
    // Types `text` into `control` and presses Enter there; true when Enter was consumed.
    bool enter(const std::string& control, const std::string& text) {
        ui.setText(control, text);
        char key = '\r';
        form.KeyPress(control, key);
        return key == 0;
    }
    // Closes the form answering the save question with `answer`.
    void closeAnswering(pos::BoxAnswer answer) {
        boxes.answers.push_back(answer);
        form.BitBtn_koniecClick();
    }

    FakeServiceView ui;
    FakeTargets targets;
    pos::TForm_cennik_servis form{main, targets, ui, boxes};
};
