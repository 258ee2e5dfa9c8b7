// Every widget name a presenter of kv_desk_7100 uses is a widget of the Designer form it addresses, so that
// a mistyped name fails here and not only when its line runs. The names are read from the presenters'
// sources: the string literals shaped as the forms name their widgets (a kind such as Edit_, Label, CB_,
// BitBtn, then the rest). A name may also start a numbered row of widgets ("Label_P" for Label_P1 ...)
// or be one the window makes in its own code (the sales screen's touch panel).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/DesignerForm.h"

namespace {

const std::string kRoot = std::string(ZELVO_TESTS_ROOT) + "/../";

std::string readSource(const std::string& path) { return test_support::readSourceFile(kRoot + path); }

// The names of a Designer form's widgets and actions.
std::set<std::string> formNames(const std::string& path) { return test_support::designerNames(kRoot + path); }

// Whether a literal is shaped as a widget name. Words in capitals alone are field and key names
// (DPH_IDX, LAN_REPEAT) and are left out.
bool widgetShaped(const std::string& literal) {
    static const std::regex shape(
        "(Action|BitBtn|Btn|Button|CB|ChBox|CheckBox|ComboBox|DB|DBChBox|DBEdit|DBText|Edit|F[0-9]+|Form|GB|"
        "Grid|"
        "GroupBox|Image|Ins|L|Label|List|MaskEdit|Memo|PageControl|Panel|RE|SB|SMDBGrid|Splitter|StatusBar|"
        "Tab|"
        "TabSheet)(_[A-Za-z0-9_]+|[A-Z0-9][A-Za-z0-9_]*)");
    const bool lower = literal.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    return lower && std::regex_match(literal, shape);
}

// The string literals of a source that name widgets; a Qt pattern "Btn_touch%1" gives its stem.
std::set<std::string> widgetLiterals(const std::string& source) {
    static const std::regex literal(R"re("([A-Za-z][A-Za-z0-9_]*)(%1)?")re");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator();
         ++it)
        if (widgetShaped((*it)[1].str())) names.insert((*it)[1].str());
    return names;
}

struct Window {
    const char* purpose;
    std::vector<const char*> presenter;  // its sources
    std::vector<const char*> forms;      // the Designer forms whose widgets it addresses
    const char* window_code;             // where the window makes widgets of its own
};

const std::vector<Window> kWindows = {
    {"SalesScreen",
     {"pos/forms/SalesScreenPresenter.cpp", "pos/forms/SalesScreenPresenter.h",
      "pos/forms/SalesScreenPrint.cpp"},
     {"pos/ui/SalesScreenWindow.ui"},
     "pos/ui/SalesScreenWindow.cpp"},
    {"StockCards",
     {"pos/forms/StockCardsPresenter.cpp", "pos/forms/StockCardsPresenter.h"},
     {"pos/ui/StockCardsWindow.ui"},
     "pos/ui/StockCardsWindow.cpp"},
    {"CashDocuments",
     {"pos/forms/CashDocumentsPresenter.cpp", "pos/forms/CashDocumentsPresenter.h"},
     {"pos/ui/CashDocumentsWindow.ui"},
     "pos/ui/CashDocumentsWindow.cpp"},
    {"ServiceSettings",
     {"pos/forms/ServiceSettingsPresenter.cpp", "pos/forms/ServiceSettingsPresenter.h"},
     {"pos/ui/ServiceSettingsWindow.ui"},
     "pos/ui/ServiceSettingsWindow.cpp"},
    {"Payment",
     {"pos/forms/PaymentPresenter.cpp", "pos/forms/PaymentPresenter.h"},
     {"pos/ui/PaymentWindow.ui"},
     "pos/ui/PaymentWindow.cpp"},
    {"SalesOverview",
     {"pos/forms/SalesOverviewPresenter.cpp", "pos/forms/SalesOverviewPresenter.h"},
     {"pos/ui/SalesOverviewWindow.ui"},
     "pos/ui/SalesOverviewWindow.cpp"},
    // The main window's commands fill the cash-document dialog before they show it.
    {"TillMain",
     {"pos/forms/TillMainPresenter.cpp", "pos/forms/TillMainPresenter.h"},
     {"pos/ui/TillMainWindow.ui", "pos/ui/CashDocumentsWindow.ui"},
     "pos/ui/TillMainWindow.cpp"},
    // The import's buttons are on the service form.
    {"PriceListImport",
     {"pos/forms/PriceListImportPresenter.cpp", "pos/forms/PriceListImportPresenter.h",
      "pos/forms/TextImport.cpp", "pos/forms/TextImport.h"},
     {"pos/ui/PriceListImportWindow.ui", "pos/ui/ServiceSettingsWindow.ui"},
     "pos/ui/PriceListImportWindow.cpp"},
};

TEST(WidgetNames, EveryNameAPresenterUsesIsAWidgetOfItsForm) {
    for (const Window& window : kWindows) {
        SCOPED_TRACE(window.purpose);
        std::set<std::string> widgets;
        for (const char* form : window.forms) widgets.merge(formNames(form));
        const std::set<std::string> made = widgetLiterals(readSource(window.window_code));
        const auto known = [&](const std::string& name) {
            return widgets.count(name) || widgets.count(name + "0") || widgets.count(name + "1") ||
                   made.count(name);
        };
        std::set<std::string> used;
        for (const char* source : window.presenter) used.merge(widgetLiterals(readSource(source)));
        for (const std::string& name : used) EXPECT_TRUE(known(name)) << name << " is no widget of the form";
    }
}

// The scan must see the presenters' names, or the test above would pass on nothing.
TEST(WidgetNames, TheScanReadsNamesOfEveryKind) {
    const struct {
        const char* literal;
        bool widget;
    } cases[] = {
        {"Edit_celkom", true}, {"EditUID", true},     {"Label6", true},    {"Label_P", true},
        {"L_celkom", true},    {"SB_predaj_0", true}, {"F12_tlac", true},  {"Form_platba", true},
        {"DPH_IDX", false},    {"LAN_REPEAT", false}, {"Nazov1", false},   {"eKASA", false},
        {"L", false},          {"Edit", false},       {"Editovat", false}, {"Field1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(widgetShaped(c.literal), c.widget) << c.literal;
    EXPECT_EQ(widgetLiterals(R"(view_.focus("Edit_a"); x = "DPH_IDX"; QStringLiteral("Btn_touch%1"))"),
              (std::set<std::string>{"Btn_touch", "Edit_a"}));
    for (const Window& window : kWindows) {
        std::set<std::string> used;
        for (const char* source : window.presenter) used.merge(widgetLiterals(readSource(source)));
        EXPECT_FALSE(used.empty()) << window.purpose;
    }
}

}  // namespace
