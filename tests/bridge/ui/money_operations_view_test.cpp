// The money operations form's widgets on the offscreen platform: names, the two layouts, Enter and
// Escape as the operator presses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "bridge/config/Configuration.h"
#include "bridge/ui/MoneyOperationsWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/StyleManager.h"
#include "tests/platform/qt/Contrast.h"
#include "tests/support/ModalRun.h"
#include "tests/support/RecordingUi.h"

namespace {

using zelvo::forms::MoneyOperationsPresenter;
using zelvo::ui::MoneyOperationsWindow;

// Operates the real money operations window with its presenter by key presses and reads the
// results back from the widgets. The constructor connects the two; after that a test opens the
// form through whileOpen, which sets the mode and runs the test's steps inside the modal show.
// Steps that end with Escape check through its result that the form really closed. Messages go to
// recording boxes, so an unexpected one appears as a recorded call.
class OperationsViewTest : public testing::Test {
  protected:
    OperationsViewTest() { window.setPresenter(&form); }

    template <typename W = QWidget>
    W* find(const char* name) {
        return window.findChild<W*>(name);
    }
    void key(QWidget* to, int key, const QString& text = {}) { test_support::pressKey(to, key, text); }
    // Selecting everything first makes the typed text replace the old value, which matters when
    // one test opens the form several times. For letters and digits Qt's key code equals the
    // upper-case character, hence toUpper; the text argument keeps the character as typed.
    void type(const char* edit, const QString& text) {
        QWidget* w = find(edit);
        w->setFocus();
        find<QLineEdit>(edit)->selectAll();
        for (QChar c : text) key(w, c.toUpper().unicode(), QString(c));
    }
    // Opens the form in a mode and runs `steps` inside its modal show; true when the form closed.
    bool whileOpen(unsigned mode, std::function<void()> steps) {
        return test_support::runWhileOpen(
            window, [this, mode] { form.setMode(mode); }, steps);
    }

    MoneyOperationsWindow window;
    test_support::RecordingBoxes boxes;
    // Declared after the window and the boxes because it is built from them. The comma is the
    // decimal separator, which is why the tests type 12.5 and expect 12,5.
    MoneyOperationsPresenter form{window, boxes, ','};
};

TEST_F(OperationsViewTest, ControlsCarryTheirNamesAndDesignTexts) {
    EXPECT_EQ(window.objectName(), "formOperations");
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Hotovostné operácie"));
    for (const char* name :
         {"panelMain",        "panelTop",        "panelSecondary",  "gboxIssue",       "gboxPayment",
          "labelAmount",      "editAmount",      "editDescription", "labelUser",       "comboUser",
          "labelPaymentType", "editPaymentType", "labelIssueNum",   "editIssueNum",    "Label3",
          "comboPlatidla",    "Label4",          "editValue",       "labelAmountLeft", "labelLeft",
          "buttonPrint"})
        EXPECT_NE(find(name), nullptr) << name;
    EXPECT_EQ(find<QPushButton>("buttonPrint")->text(), QString::fromUtf8("Vytlač doklad"));
    EXPECT_EQ(find<QGroupBox>("gboxIssue")->title(), QString::fromUtf8("Úhrada faktúry"));
    EXPECT_EQ(find<QLineEdit>("editIssueNum")->maxLength(), 50);
    // Masked, because the alignment value also holds the vertical flags.
    EXPECT_EQ(find<QLineEdit>("editAmount")->alignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(find<QComboBox>("comboPlatidla")->count(), 4);
    EXPECT_TRUE(find<QLabel>("labelLeft")->font().bold());
    EXPECT_EQ(find<QLabel>("labelLeft")->font().pixelSize(), 16);

    // Tab order as the form's.
    std::vector<QString> order;
    QWidget* w = find("editAmount");
    // Follows Qt's focus chain from the amount for eight stops. The chain also links widgets that
    // Tab does not stop at or that belong to Qt itself, so the inner loop skips those that take no
    // focus, are disabled, have no name or have a name starting with qt_.
    for (int i = 0; i < 8; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus || !qobject_cast<QWidget*>(w)->isEnabled() ||
               w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            w = w->nextInFocusChain();
        order.push_back(w->objectName());
    }
    EXPECT_EQ(order, (std::vector<QString>{"editAmount", "editDescription", "comboUser", "editPaymentType",
                                           "editIssueNum", "comboPlatidla", "editValue", "buttonPrint"}));
}

// Sizes and visibility are read inside the modal show, since isVisible is false for a child of a
// closed window. Mode 0 hides gboxIssue and is 83 pixels lower than mode 3: 371 - 83 = 288.
TEST_F(OperationsViewTest, CashModesAreShorterByTheInvoiceGroup) {
    int cash = 0, invoice = 0;
    bool groupShown = true;
    int labelHeight = 0;
    whileOpen(0, [&] {
        cash = window.QDialog::height();
        groupShown = find("gboxIssue")->isVisible();
        labelHeight = find("labelLeft")->height();
    });
    EXPECT_EQ(labelHeight, 28);
    EXPECT_FALSE(groupShown);
    whileOpen(3, [&] {
        invoice = window.QDialog::height();
        groupShown = find("gboxIssue")->isVisible();
    });
    EXPECT_TRUE(groupShown);
    EXPECT_EQ(invoice, 371);
    EXPECT_EQ(cash, 371 - 83);
    // The remaining amount has room in the shorter layout.
    EXPECT_GE(find("labelLeft")->height(), 20);
}

TEST_F(OperationsViewTest, EnterMovesTheFocusOnAndPrintsOnlyOnTheButton) {
    const bool closed = whileOpen(0, [&] {
        EXPECT_EQ(window.focusWidget(), find("editAmount"));
        type("editAmount", "50");
        EXPECT_EQ(find<QLabel>("labelLeft")->text(), "50,00");
        // Enter on the amount takes a short cut: with 50 typed and 50,00 left, it copies 50 into
        // editValue, which brings the rest to 0,00, and moves the focus straight to the print
        // button.
        key(find("editAmount"), Qt::Key_Return, "\r");
        EXPECT_EQ(find<QLineEdit>("editValue")->text(), "50");
        EXPECT_EQ(find<QLabel>("labelLeft")->text(), "0,00");
        EXPECT_EQ(window.focusWidget(), find("buttonPrint"));

        find("editDescription")->setFocus();
        key(find("editDescription"), Qt::Key_Return, "\r");
        EXPECT_EQ(window.focusWidget(), find("comboUser"));
        key(find("comboUser"), Qt::Key_Return, "\r");
        // Goes past editPaymentType and editIssueNum, which lie between these two controls in the
        // tab order.
        EXPECT_EQ(window.focusWidget(), find("comboPlatidla"));
        key(find("comboPlatidla"), Qt::Key_Return, "\r");
        EXPECT_EQ(window.focusWidget(), find("editValue"));
        key(find("editValue"), Qt::Key_Return, "\r");
        EXPECT_EQ(window.focusWidget(), find("buttonPrint"));
        EXPECT_TRUE(boxes.calls.empty());  // no Enter so far pressed the button

        key(find("buttonPrint"), Qt::Key_Return, "\r");
        // Stops the steps here if no box was recorded, since the next line reads the first entry.
        ASSERT_EQ(boxes.calls.size(), 1u);  // the print ran; no model here
        EXPECT_EQ(boxes.calls[0].text, W1250("Aplikácia nie je inicializovaná").str());
        key(find("comboPlatidla"), Qt::Key_Escape, "\x1b");
    });
    EXPECT_TRUE(closed);
}

// The form is opened anew for each control, so Escape is tried from every one of them, the print
// button included. The empty list of boxes at the end shows that closing this way neither printed
// nor complained.
TEST_F(OperationsViewTest, TypedKeysAreFilteredAndCheckedAndEscapeClosesFromAnyControl) {
    for (const char* control : {"editAmount", "editDescription", "comboUser", "editValue", "buttonPrint"}) {
        SCOPED_TRACE(control);
        const bool closed = whileOpen(2, [&] {
            type("editAmount", "12.5-x");
            // The point turns into the comma, while the minus and the x are dropped: 12.5-x leaves
            // 12,5.
            EXPECT_EQ(find<QLineEdit>("editAmount")->text(), "12,5");
            type("editIssueNum", "7.1");
            EXPECT_EQ(find<QLineEdit>("editIssueNum")->text(), "7,1");
            find(control)->setFocus();
            key(find(control), Qt::Key_Escape, "\x1b");
        });
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(boxes.calls.empty());
}

// With 10 to pay and no value entered, the rest is 10 and red; entering 10 brings it to 0 and
// green. The colour is checked both as the property the presenter's constant is compared with and
// as the style sheet text that paints it.
TEST_F(OperationsViewTest, ColoursOfTheRemainingAmount) {
    whileOpen(0, [&] {
        type("editAmount", "10");
        EXPECT_EQ(find("labelLeft")->property("fontColour").toUInt(), MoneyOperationsPresenter::clRed);
        type("editValue", "10");
        EXPECT_EQ(find("labelLeft")->property("fontColour").toUInt(), MoneyOperationsPresenter::clGreen);
        EXPECT_TRUE(find<QLabel>("labelLeft")->styleSheet().contains("#008000"));
    });
}

// The remaining amount reads at 4.5:1 or better, red or green, in every style.
TEST_F(OperationsViewTest, TheRemainingAmountIsLegibleInEveryStyle) {
    using platform::qt::StyleManager;
    for (const QString& style : StyleManager::styleNames()) {
        ASSERT_TRUE(StyleManager::trySetStyle(style, false));
        whileOpen(0, [&] {
            type("editAmount", "10");
            EXPECT_GE(test_support::renderedContrast(find("labelLeft")), 4.5)
                << style.toStdString() << " red";
            type("editValue", "10");
            EXPECT_GE(test_support::renderedContrast(find("labelLeft")), 4.5)
                << style.toStdString() << " green";
        });
    }
    // The style applies to the whole application, so it is put back for the tests that run later
    // in the same process.
    StyleManager::trySetStyle(StyleManager::kSystemStyle, false);
}

}  // namespace
