// The payment dialog's window on the offscreen platform: its widgets by object name, the keys on real
// fields, F12 storing what was typed before printing, and Esc cancelling the receipt.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "platform/Cp1250Literal.h"
#include "platform/qt/Guarded.h"
#include "pos/core/Tlang.h"
#include "pos/ui/PaymentWindow.h"
#include "pos/ui/QtTextTarget.h"
#include "tests/pos/sales/SalesFixture.h"
#include "tests/support/ModalRun.h"

using pos::forms::ConversionError;
using pos::forms::SalesScreenHooks;

using pos::core::Tlang;

using namespace pos;

namespace {

// Runs a real payment dialog on top of the sales fixture's settings and screen, with 10.00 due on
// the receipt. Tests that need focus or keys open the dialog modally through runWhileOpen and act
// in its second callback. Afterwards they check the labels, the presenter's decision and how often
// focus went back to the sales search. The typing helper sends one key press per character, so the
// field can accept, change or drop each one as it would at the till.
void type(QWidget* to, const QString& keys) {
    for (const QChar c : keys) test_support::pressKey(to, int(c.toUpper().unicode()), QString(c));
}

class PaymentWindowTest : public SalesTest {
  protected:
    // The members below are initialised before this body runs, so the form already exists when the
    // tender names, the total and the focus hook are set. The tests pass only because the form
    // reads them later, through the objects it was given.
    PaymentWindowTest() {
        main.settings.tender_names = {W1250("Hotovosť:"), W1250("Platobná karta:")};
        screen.total_cents = 1000;
        hooks.focusSalesSearch = [this] { ++salesFocused; };
    }

    SalesScreenHooks hooks;
    // Must stay after hooks, which it is built on, and before w, which refers to its window.
    ui::PaymentForm form{main, screen, hooks};
    ui::PaymentWindow& w = form.window;
    int salesFocused = 0;
};

// The presenter reaches the fields by name; a name the form lacks, or one naming an action, is a fault
// of the program and stops it rather than styling or focusing nothing.
TEST_F(PaymentWindowTest, ANameThatIsNoWidgetOfTheFormIsRefused) {
    // The first name belongs to nothing in the form; the second is a real QAction, so finding an
    // object of that name is not enough.
    for (const char* name : {"Edit_nic", "Action_zlava"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(w.focus(name), std::logic_error);
        EXPECT_THROW((void)w.enabled(name), std::logic_error);
        EXPECT_THROW(w.setEditing(name, true), std::logic_error);
        EXPECT_THROW((void)w.visible(name), std::logic_error);
        EXPECT_THROW((void)w.checked(name), std::logic_error);
    }
    // Only a switch is checked or not.
    EXPECT_THROW(w.setChecked("Edit_hotovost", true), std::logic_error);
    // The counterpart to the throws above: a valid name works on the same window, so the refusals
    // come from the names.
    EXPECT_TRUE(w.enabled("Edit_hotovost"));
    EXPECT_TRUE(w.enabled("Form_platba"));  // the form's own name is the form
}

TEST_F(PaymentWindowTest, TheFormAsDesigned) {
    EXPECT_EQ(w.objectName(), "Form_platba");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Úhrada dokladu"));
    EXPECT_EQ(w.size(), QSize(382, 510));  // the tender names need the height
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit_zlava_perc")->maxLength(), 2);
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit_hotovost")->maxLength(), 8);
    EXPECT_NE(w.findChild<QComboBox*>("CB_platidlo"), nullptr);
    EXPECT_NE(w.findChild<QPlainTextEdit*>("Memo_peta"), nullptr);
    EXPECT_EQ(w.findChild<QPushButton*>("BitBtn_ok")->text(), QString::fromUtf8("&Tlač dokladu"));
    for (const char* name :
         {"Label_celkom", "Label_zlava_eur", "Label_pred_zlavou", "Label_uhradit", "Label_zostavauhradit"})
        EXPECT_NE(w.findChild<QLabel*>(name), nullptr) << name;
    // Ten label pairs, numbered from 1, one for each of the ten tender amounts, which are indexed
    // from 0: Label_PS1 shows the entry for tenders[0].
    for (int i = 1; i <= 10; ++i) {
        EXPECT_NE(w.findChild<QLabel*>(QStringLiteral("Label_P%1").arg(i)), nullptr) << i;
        EXPECT_NE(w.findChild<QLabel*>(QStringLiteral("Label_PS%1").arg(i)), nullptr) << i;
    }
    EXPECT_EQ(w.findChild<QStatusBar*>("StatusBar1")->currentMessage(),
              QString::fromUtf8(" F4  Zľava,  F12 Tlač"));
    EXPECT_EQ(w.findChild<QAction*>("Action_zlava")->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(w.findChild<QAction*>("Action_tlac")->shortcut(), QKeySequence(Qt::Key_F12));
}

TEST_F(PaymentWindowTest, F12StoresTheTypedAmountBeforePrinting) {
    auto* amount = w.findChild<QLineEdit*>("Edit_hotovost");
    const bool closed = test_support::runWhileOpen(
        w, [&] { w.exec(); },
        [&] {
            QApplication::setActiveWindow(&w);
            EXPECT_EQ(w.findChild<QComboBox*>("CB_platidlo")->currentText(), QString::fromUtf8("Hotovosť:"));
            // The Tab reason matters: QLineEdit selects its whole text when focus arrives that
            // way, so the typing below replaces the 10.00 instead of adding to it.
            amount->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(amount->selectedText(), "10.00");
            // Traced by key: 1 stays, x is dropped, 2 gives 12, the comma becomes a point, 5 gives
            // 12.5, and the second comma is refused.
            type(amount, "1x2,5,");
            EXPECT_EQ(amount->text(), "12.5");
            // Triggered while the field still has focus, so the amount has to be stored without a
            // focus change coming first.
            w.findChild<QAction*>("Action_tlac")->trigger();
        });
    EXPECT_TRUE(closed);
    EXPECT_EQ(w.findChild<QLabel*>("Label_PS1")->text(), "12.50");
    // An assertion that ends the test, because the next lines dereference the decision.
    ASSERT_TRUE(form.presenter.decided());
    // The tender is booked only up to the 10.00 due, while paid_total keeps the full 12.50 handed
    // over, a difference of 2.50.
    EXPECT_EQ(form.presenter.decided()->tenders[0], 10);
    EXPECT_DOUBLE_EQ(form.presenter.decided()->paid_total, 12.5);
    EXPECT_EQ(salesFocused, 1);
}

TEST_F(PaymentWindowTest, EscapeCancelsTheReceipt) {
    const bool closed = test_support::runWhileOpen(
        w, [&] { w.exec(); },
        [&] {
            QApplication::setActiveWindow(&w);
            // Sent to the combo box rather than the window, so Escape has to work from a child
            // field.
            test_support::pressKey(w.findChild<QWidget*>("CB_platidlo"), Qt::Key_Escape);
        });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.presenter.decided());
    EXPECT_EQ(salesFocused, 1);
}

TEST_F(PaymentWindowTest, AnAmountThatIsNoNumberReachesTheErrorBox) {
    std::vector<std::string> errors;
    // The reporter captures the local vector by reference, so it must be removed before this test
    // returns. That happens ahead of the first ASSERT, which could leave early.
    platform::qt::setErrorReporter([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const ConversionError& error) {
            errors.push_back(error.what());
        } catch (...) {
            // Any other exception type is recorded too, so it fails the message check below
            // instead of passing unnoticed.
            errors.push_back("other");
        }
    });
    auto* amount = w.findChild<QLineEdit*>("Edit_hotovost");
    test_support::runWhileOpen(
        w, [&] { w.exec(); },
        [&] {
            QApplication::setActiveWindow(&w);
            amount->setFocus(Qt::TabFocusReason);
            amount->setText("-");
            // Moving focus to the button makes the amount field lose it, which triggers the
            // conversion of the lone minus sign.
            w.findChild<QWidget*>("BitBtn_ok")->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(w.findChild<QLabel*>("Label_PS1")->text(), "0.00");
        });
    platform::qt::setErrorReporter({});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'-'"), std::string::npos);
    // A failed conversion must leave every tender amount at zero.
    EXPECT_EQ(form.presenter.payment().tenders, (std::array<double, 10>{}));
}

TEST_F(PaymentWindowTest, TheLanguageFileNamesTheDialog) {
    main.app_dir = KV_DESK_PROGRAM_DIR;
    main.lang_files.lng[0] = "kv7100_sk.lng";
    // The target is given no window, so apply_texts has to reach the dialog through it without
    // being told which one.
    ui::QtTextTarget texts;
    EXPECT_EQ(Tlang(main, boxes, texts).apply_texts(1, 1), 1);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Úhrada dokladu"));
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "Celkom");
    EXPECT_EQ(w.findChild<QWidget*>("Edit_hotovost")->toolTip(),
              QString::fromUtf8("Suma zvoleného platidla"));
    EXPECT_EQ(w.findChild<QWidget*>("Memo_peta")->toolTip(),
              QString::fromUtf8("Text vytlačený na konci dokladu, riadky po 40 znakov"));
    EXPECT_EQ(w.findChild<QPushButton*>("BitBtn_ok")->text(), QString::fromUtf8("&Tlač dokladu"));
}

}  // namespace
