// The service settings form's window on the offscreen platform: its controls, tabs and limits, the
// keys that reach the presenter, and a header fetched from the scripted bridge shown in the editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "platform/qt/UiAnswers.h"
#include "pos/ui/QtTextTarget.h"
#include "pos/ui/ServiceSettingsWindow.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/pos/service/ServiceFixture.h"
#include "tests/support/ModalRun.h"

namespace {

using pos::ui::ServiceSettingsForm;

// Fixture for the settings window. The base class and the members are built before the constructor
// body runs, so the form already exists when demo mode, the unit and the number are set here. The
// form therefore has to read these values when it is shown, not when it is built, which is why a
// unit set here can appear in the list of an open window.
class ServiceWindowTest : public LinkTest {
  protected:
    ServiceWindowTest() {
        main.settings.data_dir = dir.file("");
        main.settings.demo = 1;
        targets.values.units[0] = "ks";
        targets.values.vc = "123";
        // A close asks whether to save: no.
        scripted.answers("no\n");
    }
    // Looks through all descendants by object name and gives nullptr when the name is missing or
    // belongs to a widget of another class. A test that dereferences the result thus also relies
    // on the control's type.
    template <typename W = QWidget>
    W* find(const char* name) const {
        return form.window.findChild<W*>(QString::fromLatin1(name));
    }

    // Declared before the form so that the scripted answers and the targets exist while the window
    // is built and are still there when it is destroyed.
    test_support::ScriptedUi scripted;
    FakeTargets targets;
    ServiceSettingsForm form{main, targets};
};

// Checks the window as built, before any show, except for the tab caption at the end.
TEST_F(ServiceWindowTest, ControlsTabsAndLimits) {
    // Of the numbered rows only the first and last field are listed; they stand for the ten in
    // between and at the ends.
    const char* names[] = {"EditNameRXW",
                           "EditNamePPEKK",
                           "ChBox_platidla",
                           "Edit_plat0",
                           "Edit_plat9",
                           "Edit_skladskupiny",
                           "CB_skladskupiny",
                           "BitBtn_vymazskupinu",
                           "Edit_mj",
                           "CB_mj",
                           "BitBtn_mjvymaz",
                           "ChBox_pokladna",
                           "CheckBox_demo",
                           "CheckBox_lancennik",
                           "Edit_lancennik",
                           "BitBtn_lanfile",
                           "Edit_kvdesk",
                           "BitBtn_kvdesk",
                           "Edit_time_info",
                           "Edit_time_dc",
                           "Edit_time_dc_repeat",
                           "RE_hlavicka",
                           "BitBtn_hlavicka",
                           "Edit_servis",
                           "Edit_telefon",
                           "CB_tlaciaren",
                           "Edit_vc",
                           "CB_pokladnik",
                           "Edit_pokl0",
                           "Edit_pokl9",
                           "BitBtn_nacitaj",
                           "BitBtn_nacitaj_ostatne",
                           "BitBtn_uloz",
                           "BitBtn_koniec"};
    for (const char* name : names) EXPECT_NE(find(name), nullptr) << name;

    QTabWidget* tabs = form.window.tabs();
    ASSERT_EQ(tabs->count(), 5);
    const QString titles[] = {QStringLiteral("eKASA"), QStringLiteral("Sklad"),
                              QString::fromUtf8("Informácia"), QString::fromUtf8("Pokladník"),
                              QStringLiteral("Import/Export")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), titles[i]);

    // The 31, 39 and 6 characters of the tender, cashier and unit fields are the lengths to which
    // settings_test.cpp shows the loader cutting the same values. Raising a limit here alone would
    // let the operator type a name that comes back shorter after the next start.
    const std::pair<const char*, int> limits[] = {
        {"EditNameRXW", 60},       {"EditNamePPEKK", 60}, {"Edit_plat0", 31},         {"Edit_plat9", 31},
        {"Edit_skladskupiny", 60}, {"Edit_mj", 6},        {"Edit_lancennik", 60},     {"Edit_kvdesk", 60},
        {"Edit_time_info", 6},     {"Edit_time_dc", 6},   {"Edit_time_dc_repeat", 6}, {"Edit_pokl0", 39},
        {"Edit_pokl9", 39},
    };
    for (const auto& [name, limit] : limits) EXPECT_EQ(find<QLineEdit>(name)->maxLength(), limit) << name;

    // Nothing has been changed in the form yet, so there is nothing to save and the save button
    // starts disabled.
    EXPECT_FALSE(find("CheckBox_lancennik")->isEnabled());
    EXPECT_FALSE(find("BitBtn_uloz")->isEnabled());
    auto* models = find<QComboBox>("CB_tlaciaren");
    ASSERT_EQ(models->count(), 15);
    EXPECT_EQ(models->itemText(4), QStringLiteral("TMT88"));
    EXPECT_EQ(find<QTextEdit>("RE_hlavicka")->toPlainText(),
              QString::fromUtf8("Vyplňte Vaše identifikačné údaje\n\n1. Stlačte tlačítko CENNÍK\n"
                                "2. Stlačte tlačítko Servis\n3. Vyplňte údaje v jednotlivých záložkách"));

    // Tab goes down each tab's fields in their order.
    auto nextStop = [](QWidget* from) {
        // The focus chain is a ring that also holds labels and containers, so widgets without the
        // tab focus bit are stepped over. If no other stop exists the walk ends back at its start
        // and returns that widget's own name, which fails the comparison instead of looping for
        // ever. Enabled and visible states are not looked at, so it works on a window not yet
        // shown.
        QWidget* w = from->nextInFocusChain();
        while (w != from && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        return w->objectName();
    };
    const std::pair<const char*, const char*> order[] = {
        {"EditNameRXW", "EditNamePPEKK"},
        {"EditNamePPEKK", "ChBox_platidla"},
        {"ChBox_platidla", "Edit_plat0"},
        {"Edit_plat0", "Edit_plat1"},
        {"Edit_skladskupiny", "CB_skladskupiny"},
        {"Edit_mj", "CB_mj"},
        {"Edit_lancennik", "BitBtn_lanfile"},
        {"Edit_time_info", "Edit_time_dc"},
        {"Edit_time_dc", "Edit_time_dc_repeat"},
        {"Edit_servis", "Edit_telefon"},
        {"CB_tlaciaren", "Edit_vc"},
        {"CB_pokladnik", "Edit_pokl0"},
    };
    for (const auto& [from, to] : order) EXPECT_EQ(nextStop(find(from)), QString::fromLatin1(to)) << from;

    // The language file's caption of a tab lands on the tab.
    form.window.show();
    pos::ui::QtTextTarget texts;
    // Tab_info is the third page, so the caption at index 2 changes from "Informácia" to "Info".
    texts.setText("Form_cennik_servis", "Tab_info", pos::core::TextProperty::caption, -1, "Info");
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Info"));
    form.window.hide();
}

// Runs the form modally and types into it. The first callable blocks inside exec, the second acts
// while the window is open and has to close it, or exec would not return.
TEST_F(ServiceWindowTest, KeysReachThePresenter) {
    EXPECT_TRUE(test_support::runWhileOpen(
        form.window, [this] { form.window.exec(); },
        [this] {
            // Only the one unit set by the fixture is listed; the empty places of the unit array
            // add no rows.
            EXPECT_EQ(find<QComboBox>("CB_mj")->count(), 1);
            auto* time = find<QLineEdit>("Edit_time_info");
            time->clear();
            // The letter and the percent sign are refused key by key, so 1, a, %, 2 leave "12".
            for (const char* typed : {"1", "a", "%", "2"}) {
                test_support::pressKey(time, 0, QString::fromLatin1(typed));
            }
            EXPECT_EQ(time->text(), QStringLiteral("12"));

            auto* unit = find<QLineEdit>("Edit_mj");
            unit->setText(QStringLiteral("bal"));
            // Return in the unit field adds its text to the list, selects the new row and empties
            // the field for the next entry: one row "ks" becomes two, with "bal" current.
            test_support::pressKey(unit, Qt::Key_Return, QStringLiteral("\r"));
            EXPECT_EQ(find<QComboBox>("CB_mj")->count(), 2);
            EXPECT_EQ(find<QComboBox>("CB_mj")->currentText(), QStringLiteral("bal"));
            EXPECT_TRUE(unit->text().isEmpty());
            find<QPushButton>("BitBtn_koniec")->click();
        }));
    EXPECT_FALSE(form.window.isVisible());
    // One requery for the whole run, although the close was answered with no.
    EXPECT_EQ(targets.requeries, 1);
}

TEST_F(ServiceWindowTest, OpensModallyCentredOverTheStockForm) {
    // Left 100, top 50, width 1000 and height 700 put the centre at 600, 400. A window 400 wide
    // would then start at 600 - 200 = 400.
    const pos::forms::WindowRect stock{100, 50, 1000, 700};
    bool modal = false;
    QRect place;
    EXPECT_TRUE(test_support::runWhileOpen(
        form.window, [&] { pos::ui::open_service_form(form, stock); },
        [&] {
            // Modality and place are read while the window is open and copied out, because they
            // are judged after the modal call has returned.
            modal = form.window.isModal();
            place = QRect(form.window.pos(), form.window.size());
            EXPECT_EQ(form.window.tabs()->currentIndex(), 0);
            form.window.close();
        }));
    EXPECT_TRUE(modal);
    EXPECT_EQ(place.x(), 100 + 500 - place.width() / 2);
    EXPECT_EQ(place.y(), 50 + 350 - place.height() / 2);
}

TEST_F(ServiceWindowTest, HeaderFromTheBridgeIsShown) {
    // Set before the click, as the click is what fetches the header. The bridge sends CR LF line
    // ends, while the editor's plain text has a single line feed between lines, so no carriage
    // return may be left over.
    peer.state().header = "Obchod U Zelvy\r\nHlavna 12\r\nBratislava";
    form.window.show();
    find<QPushButton>("BitBtn_hlavicka")->click();
    EXPECT_EQ(find<QTextEdit>("RE_hlavicka")->toPlainText(),
              QStringLiteral("Obchod U Zelvy\nHlavna 12\nBratislava"));
    form.window.hide();
}

}  // namespace
