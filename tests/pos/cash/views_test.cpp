// The Qt views of the cash-document dialog and the main form on the offscreen platform: widgets by
// object name, the key rules on real fields, the language file's texts, and a picture of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <cstdlib>

#include "platform/Cp1250Literal.h"
#include "pos/core/Tlang.h"
#include "pos/ui/CashDocumentsWindow.h"
#include "pos/ui/QtTextTarget.h"
#include "pos/ui/TillMainWindow.h"
#include "tests/pos/PosFixture.h"
#include "tests/support/ModalRun.h"

using pos::forms::SalesScreenHooks;

using pos::core::Tlang;

using namespace pos;

namespace {

// For letters and digits the Qt key code equals the upper-case character, while the event's text
// keeps the case as typed. Return is sent without text so that it acts as a key and not as input.
void type(QWidget* to, const QString& keys) {
    for (const QChar c : keys) {
        const int key = c == u'\r' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
        test_support::pressKey(to, key, c == u'\r' ? QString() : QString(c));
    }
}

// Supplies the settings that the real widgets display. The cashier sits at index 2 with nothing
// set before it, so a list that took empty names would show more than one entry.
class ViewsTest : public PosFolder {
  protected:
    ViewsTest() {
        main.decimal_separator = ',';
        main.settings.tender_names[0] = W1250("Hotovosť:");
        main.settings.tender_names[1] = W1250("Platobná karta:");
        main.settings.cashier_names[2] = W1250("Jana Nováková");
    }
    // A picture of the form in the test's folder; kept where POS_VIEWS_PNG_DIR names a folder, to look at.
    void grab(QWidget& form, const QString& name) {
        const QImage picture = form.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QString::fromStdString(dir.file(name.toStdString()))));
        if (const char* keep = std::getenv("POS_VIEWS_PNG_DIR"))
            picture.save(QString::fromLocal8Bit(keep) + u'/' + name);
    }

    SalesScreenHooks hooks;
};

// Sends real key events to real fields, which shows that the widgets are wired to the presenter's
// key rules and not just that the rules are right.
TEST_F(ViewsTest, TheCashDialogTakesAmountKeysAndMovesOnEnter) {
    ui::CashDocumentsForm form(main, hooks);
    auto& w = form.window;
    EXPECT_EQ(w.objectName(), "Form_financie");
    auto* total = w.findChild<QLineEdit*>("Edit_celkom");
    auto* tender = w.findChild<QLineEdit*>("Edit_hotovost");
    // Stops the test here if a field is missing, because both pointers are used below.
    ASSERT_TRUE(total && tender);
    EXPECT_EQ(total->maxLength(), 14);
    EXPECT_EQ(tender->maxLength(), 13);
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit_info")->maxLength(), 39);
    // The lookup asks for the type as well as the name, so a widget of the right name but another
    // class is reported as missing too.
    for (const char* name : {"Label_cena", "Label_zostavauhradit", "Label6", "Label_vydavok", "Label8"})
        EXPECT_NE(w.findChild<QLabel*>(name), nullptr) << name;
    for (const char* name :
         {"GB_faktury", "GB_platidla", "GB_vratit", "BitBtn_ok", "CB_vyhotovil", "CB_platidlo"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;

    // Set inside the steps and checked afterwards. If the dialog never opened, none of the checks
    // inside would run and the test would pass without them.
    bool ran = false;
    // showModal returns only when the dialog closes, so the steps have to run while it is open,
    // and the last of them has to close it.
    test_support::runWhileOpen(
        w, [&] { w.showModal(); },
        [&] {
            ran = true;
            // Makes the dialog the active window, so that focus changes between its fields take
            // effect.
            QApplication::setActiveWindow(&w);
            EXPECT_EQ(total->text(), "0");
            EXPECT_EQ(w.findChild<QComboBox*>("CB_vyhotovil")->count(), 1);
            EXPECT_EQ(w.findChild<QComboBox*>("CB_platidlo")->currentText(), QString::fromUtf8("Hotovosť:"));
            EXPECT_TRUE(w.findChild<QWidget*>("GB_vratit")->isHidden());
            // With the text selected the first digit replaces the "0" instead of being added to
            // it.
            total->selectAll();
            // The "x" is dropped, the point becomes a comma and the final comma is dropped as a
            // second separator, leaving "12,55".
            type(total, "1x2.55,");
            EXPECT_EQ(total->text(), "12,55");
            type(total, "\r");
            EXPECT_EQ(form.presenter.document_amount, 12.55);
            EXPECT_EQ(w.findChild<QLabel*>("Label_zostavauhradit")->text(), "12.55");
            // Enter moves the focus, the field's exit stores the amount, and the whole amount is
            // then offered as the tender.
            EXPECT_EQ(tender->text(), "12,55");
            tender->setText("20");
            type(tender, "\r");
            grab(w, QStringLiteral("pos_cash_Form_financie.png"));
            // Escape sent to the button must close the dialog as well, which also ends the modal
            // loop; otherwise the test would hang here.
            test_support::pressKey(w.findChild<QWidget*>("BitBtn_ok"), Qt::Key_Escape);
        });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(w.isVisible());
    // The tender amount outlives the closing and can still be read in the presenter, whereas the
    // text of the amount field has been emptied.
    EXPECT_EQ(form.presenter.tender_amounts[0], 20);
    // Closing empties the amount for the next showing.
    EXPECT_EQ(total->text(), "");
}

// A misspelt name must throw at once. Ignoring it would leave a field without focus or colour and
// give no hint of the cause.
TEST_F(ViewsTest, TheCashDialogRefusesANameThatIsNoWidgetOfIt) {
    ui::CashDocumentsForm form(main, hooks);
    for (const char* name : {"Edit_nic", "Form_platba"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(form.window.focus(name), std::logic_error);
        EXPECT_THROW(form.window.resetColours(name), std::logic_error);
        EXPECT_THROW(form.window.setInactiveColour(name), std::logic_error);
    }
    EXPECT_NO_THROW(form.window.setInactiveColour("GB_faktury"));
}

// Compares the built window with fixed values: names, size, position and menu. Then it lets main
// write into it and checks where the values arrive.
TEST_F(ViewsTest, TheMainWindowIsTheTableOfTheForm) {
    ui::TillMainWindow w;
    EXPECT_EQ(w.objectName(), "SLM7100");
    EXPECT_EQ(w.windowTitle(), "eKASA");
    EXPECT_EQ(w.size(), QSize(241, 296));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w.font().family(), "Consolas");
    EXPECT_EQ(w.pos(), QPoint(5, 5));
    EXPECT_FALSE(w.findChild<QWidget*>("Panel1")->isEnabled());
    for (const char* name : {"Label4", "EditUID", "Label8", "L_dokl", "LabelZvyseny", "LabelZnizeny",
                             "LabelOslobodeny", "LabelFaktura", "LabelObaly", "L_datum", "L_cas",
                             "Label_stav", "Label10", "CB_port_zac", "StatusBar1"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_TRUE(w.findChild<QWidget*>("CB_port_zac")->isHidden());

    QMenu* menu = w.popupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "PopupLM5100");
    QStringList shown;
    // Keeps only the entries the operator can see, in menu order. Konfiguracia1 is looked up
    // separately below because it exists in the menu but is not shown.
    for (QAction* a : menu->actions()) {
        if (a->isVisible() && !a->isSeparator()) shown << a->objectName();
    }
    EXPECT_EQ(shown, (QStringList{"pop_pokladna", "Spusteniecasovaca1", "Ukonenieaplikcie1"}));
    EXPECT_NE(menu->findChild<QAction*>("Konfiguracia1"), nullptr);
    EXPECT_EQ(w.findChild<QStatusBar*>("StatusBar1")->contextMenuPolicy(), Qt::CustomContextMenu);

    // main keeps a pointer to a window that lives only in this test, so nothing may write to the
    // view once the test has returned.
    main.view = &w;
    main.doc_info.unique_number = "00000000042";
    main.doc_info.number = 42;
    main.doc_info.date = "14.12.2026";
    main.doc_info.time = "10:15";
    main.doc_info.amounts[0] = 12.5;
    main.makers_line = "Zelvo s.r.o.";
    main.show_doc_info();
    main.show_link_mode();
    EXPECT_EQ(w.findChild<QLabel*>("L_dokl")->text(), "00000000042");
    // The first amount goes to this label, with two decimals and the comma set in the fixture.
    EXPECT_EQ(w.findChild<QLabel*>("LabelZvyseny")->text(), "12,50");
    EXPECT_EQ(w.findChild<QLabel*>("StatusBar1Panel1")->text(), "eKASA");
    EXPECT_EQ(w.findChild<QLabel*>("StatusBar1Panel3")->text(), "Zelvo s.r.o.");

    // Hands the window's minimising over to main, whose result decides what becomes of it.
    w.minimizing = [this] { return main.WMSysCommand(0xF020); };
    w.show();
    grab(w, QStringLiteral("pos_SLM7100.png"));
    w.showMinimized();
    // The change of the window state is worked off by the event loop, so the result can be checked
    // only after this call.
    QCoreApplication::processEvents();
    // Neither visible nor minimised: the window has been hidden instead of being put on the task
    // bar.
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
}

// Runs the program's own language file against real windows, so a renamed widget shows up as a
// text that was not replaced.
TEST_F(ViewsTest, TheLanguageFileNamesTheDialogAndTheMenu) {
    // Both windows are built before the texts are applied, as the target can only reach widgets
    // that already exist. It is given no window and finds them itself.
    ui::TillMainWindow mainWindow;
    ui::CashDocumentsForm form(main, hooks);
    main.app_dir = KV_DESK_PROGRAM_DIR;
    main.lang_files.lng[0] = "kv7100_sk.lng";
    RecordingBoxes boxes;
    ui::QtTextTarget texts;
    Tlang(main, boxes, texts).apply_texts(1, 1);
    // The leading space belongs to the text in the language file and is kept.
    EXPECT_EQ(form.window.windowTitle(), QString::fromUtf8(" Hotovostné operácie"));
    // The same pass also sets tool tips, and below it reaches a menu entry, which is an action and
    // not a widget.
    EXPECT_EQ(form.window.findChild<QWidget*>("Edit_hotovost")->toolTip(),
              QString::fromUtf8("Suma zvoleného platidla"));
    EXPECT_EQ(form.window.findChild<QLabel*>("Label6")->text(), QString::fromUtf8("Zostáva uhradiť"));
    EXPECT_EQ(mainWindow.popupMenu()->findChild<QAction*>("Spusteniecasovaca1")->text(), "Pripojenie KV7100");
    EXPECT_EQ(mainWindow.findChild<QLabel*>("Label10")->text(), QString::fromUtf8("Dátum"));
}

}  // namespace
