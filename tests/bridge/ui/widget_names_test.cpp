// Every widget name a presenter of the bridge uses is a widget of the Designer form it addresses, so that
// a mistyped name fails here and not only the day its line runs. The names are read from the presenters'
// sources: the string literals shaped as the forms name their widgets, that is a kind the forms use
// (label, edit, btn, sw ...) and then the rest, or a capitalised name ending in a number (Label1, Vklad1).
// A name may also start a numbered row of widgets ("editPlat" for editPlat1 ...) or be a submenu's entry,
// which carries the submenu's name without "Menu".
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/DesignerForm.h"

namespace {

const std::string kBridge = std::string(BRIDGE_SOURCE_DIR) + "/";

std::string readSource(const std::string& path) { return test_support::readSourceFile(kBridge + path); }

// The names of a Designer form's widgets and actions.
std::set<std::string> formNames(const std::string& path) {
    return test_support::designerNames(kBridge + path);
}

const std::vector<std::string> kForms = {
    "ui/MainWindow.ui",
    "ui/SettingsWindow.ui",
    "ui/DeviceInfoWindow.ui",
    "ui/SummaryOverviewWindow.ui",
    "ui/LocationWindow.ui",
    "ui/CoinCountWindow.ui",
    "ui/MoneyOperationsWindow.ui",
    "ui/ProgressWindow.ui",
};

// The kinds the forms' names start with: the lower-case run before the first capital, digit or '_'.
const std::set<std::string>& widgetKinds() {
    static const std::set<std::string> kinds = [] {
        static const std::regex kind("([a-z]+)[A-Z0-9_].*");
        std::set<std::string> found;
        std::smatch match;
        for (const std::string& form : kForms)
            for (const std::string& name : formNames(form))
                if (std::regex_match(name, match, kind)) found.insert(match[1]);
        return found;
    }();
    return kinds;
}

// Whether a literal is shaped as a widget name. Language keys (billNotAccepted, mainLabelDate), device
// variables (F11, COM3) and words (Nie, Karta) are not.
bool widgetShaped(const std::string& literal) {
    static const std::regex kind("([a-z]+)[A-Z0-9_].*");
    static const std::regex numbered("[A-Z][A-Za-z0-9_]*[a-z][A-Za-z0-9_]*[0-9]");
    std::smatch match;
    if (std::regex_match(literal, match, kind)) return widgetKinds().count(match[1]) > 0;
    return std::regex_match(literal, numbered);
}

std::set<std::string> widgetLiterals(const std::string& source) {
    static const std::regex literal(R"re("([A-Za-z][A-Za-z0-9_]*)")re");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator();
         ++it)
        if (widgetShaped((*it)[1].str())) names.insert((*it)[1].str());
    return names;
}

bool known(const std::set<std::string>& widgets, const std::string& name) {
    return widgets.count(name) || widgets.count(name + "0") || widgets.count(name + "1") ||
           widgets.count(name + "Menu");
}

struct Window {
    const char* purpose;
    std::vector<const char*> presenter;  // its sources in bridge/forms
    std::vector<const char*> forms;      // the Designer forms whose widgets it addresses
};

// The device information presenter names no widget: its one memo is its view's only control.
const std::vector<Window> kWindows = {
    // The main window switches the location form's save button with the forms' Enabled.
    {"Main",
     {"MainPresenter.cpp", "MainPresenter.h", "ShellTexts.h"},
     {"MainWindow.ui", "LocationWindow.ui"}},
    {"Settings",
     {"SettingsPresenter.cpp", "SettingsPresenter.h", "SettingsPresenterConnection.cpp",
      "SettingsPresenterException.cpp", "SettingsPresenterExpert.cpp", "SettingsPresenterIntake.cpp",
      "SettingsPresenterLoad.cpp", "SettingsPresenterSave.cpp", "IdentityCard.cpp", "IdentityCard.h"},
     {"SettingsWindow.ui"}},
    {"SummaryOverview",
     {"SummaryOverviewPresenter.cpp", "SummaryOverviewPresenter.h"},
     {"SummaryOverviewWindow.ui"}},
    {"Location", {"LocationPresenter.cpp", "LocationPresenter.h"}, {"LocationWindow.ui"}},
    {"CoinCount", {"CoinCountPresenter.cpp", "CoinCountPresenter.h"}, {"CoinCountWindow.ui"}},
    {"MoneyOperations",
     {"MoneyOperationsPresenter.cpp", "MoneyOperationsPresenter.h"},
     {"MoneyOperationsWindow.ui"}},
    {"Progress", {"ProgressPresenter.cpp", "ProgressPresenter.h"}, {"ProgressWindow.ui"}},
};

std::set<std::string> usedNames(const Window& window) {
    std::set<std::string> used;
    for (const char* source : window.presenter)
        used.merge(widgetLiterals(readSource(std::string("forms/") + source)));
    return used;
}

TEST(WidgetNames, EveryNameAPresenterUsesIsAWidgetOfItsForm) {
    for (const Window& window : kWindows) {
        SCOPED_TRACE(window.purpose);
        std::set<std::string> widgets;
        for (const char* form : window.forms) widgets.merge(formNames(std::string("ui/") + form));
        for (const std::string& name : usedNames(window))
            EXPECT_TRUE(known(widgets, name)) << name << " is no widget of the form";
    }
}

// The scan must see the presenters' names, or the test above would pass on nothing.
TEST(WidgetNames, TheScanReadsNamesOfEveryShape) {
    const struct {
        const char* literal;
        bool widget;
    } cases[] = {
        {"editPlat", true},       {"labelAmount", true},
        {"swConnection1", true},  {"cpanelConfig", true},
        {"Vklad1", true},         {"StatusBar1Panel0", true},
        {"Label1", true},         {"billNotAccepted", false},
        {"mainLabelDate", false}, {"trayCashOps", false},
        {"F11", false},           {"COM3", false},
        {"Nie", false},           {"Karta", false},
        {"edit", false},          {"Localhost", false},
    };
    for (const auto& c : cases) EXPECT_EQ(widgetShaped(c.literal), c.widget) << c.literal;
    EXPECT_EQ(widgetLiterals(R"(view_->setText("labelA", Lang::tr("billNotAccepted")); q("F11"))"),
              std::set<std::string>{"labelA"});
    const std::set<std::string> widgets{"editDph1", "Hotovostnopercie1Menu", "btnSave"};
    for (const char* name : {"editDph", "Hotovostnopercie1", "btnSave"})
        EXPECT_TRUE(known(widgets, name)) << name;
    for (const char* name : {"editDph2", "btnSav", "Hotovostnopercie"})
        EXPECT_FALSE(known(widgets, name)) << name;
    for (const Window& window : kWindows) EXPECT_FALSE(usedNames(window).empty()) << window.purpose;
}

}  // namespace
