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
#include "pos/forms/ServiceSettingsPresenter.h"
#include "tests/pos/LinkFixture.h"
#include "tests/pos/service/FakeService.h"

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
    void closeAnswering(pos::core::BoxAnswer answer) {
        boxes.answers.push_back(answer);
        form.BitBtn_koniecClick();
    }

    FakeServiceSettingsView ui;
    FakeTargets targets;
    pos::forms::ServiceSettingsPresenter form{main, targets, ui, boxes};
};
