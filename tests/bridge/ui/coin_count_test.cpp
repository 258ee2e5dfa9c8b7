// The coin count form: its presenter on a scripted view with the real model against the simulated PPEKK
// (slips read back from debug.txt, a fixed clock), and its widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/ui/CoinCountWindow.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/ui/OperatorFormFixtures.h"
#include "tests/support/Calendar.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::ConversionError;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::CoinCountPresenter;

// Texts live in one map by control name, so what the presenter writes to a label and what a test
// types into an edit are read back the same way. Only the last focus request is kept: a name,
// "next" for focusNext, or empty once cleared.
class FakeCoinCountView final : public zelvo::forms::CoinCountView {
  public:
    void setText(const std::string& name, const std::string& text) override { texts[name] = text; }
    // A name that was never set reads as empty, exactly like an edit that has been cleared.
    std::string text(const std::string& name) const override {
        auto it = texts.find(name);
        return it == texts.end() ? std::string() : it->second;
    }
    void focus(const std::string& name) override { focused = name; }
    void focusNext() override { focused = "next"; }
    void clearFocus() override { focused.clear(); }
    void close() override { ++closes; }

    // Typed by the operator: the change handler follows.
    void type(const std::string& edit, const std::string& text) {
        // The text must be stored before the handler runs, because the view is where the presenter
        // reads the counts. editCent1Change serves whichever edit was typed into.
        texts[edit] = text;
        presenter->editCent1Change();
    }

    std::map<std::string, std::string> texts;
    // Set by the test once both objects exist, since the presenter's constructor needs the view
    // first. type() uses it without a check, so it must be set before anything is typed.
    CoinCountPresenter* presenter = nullptr;
    std::string focused;
    int closes = 0;
};

// 7 March 2026 09:05:02 local time.
std::time_t slipTime() { return test_support::localTime(2026, 3, 7, 9, 5, 2); }

const std::string kRule = std::string(40, '-') + "\r\n";

// Each printed row is 40 characters wide, like the rule: 8 + 13 + 19 for the heading and 6 + 22 +
// 8 + 4 for the total. `total` must therefore come padded to 8 characters, and every row in
// `lines` must end with its own CR LF.
std::string slip(const std::string& lines, const std::string& total) {
    // The closing "e" is a separate literal because a hex escape takes every hex digit that
    // follows: "\x1Be" would be read as one escape, 1BE. The letters n and p are not hex digits
    // and can follow directly.
    return "\x1Bn\r\n" + kRule + "MINCOVKA" + std::string(13, ' ') + "07.03.2026 09:05:02\r\n" + kRule +
           lines + kRule + "Celkom" + std::string(22, ' ') + total + " EUR\r\n" + kRule + "\x1Bp\x1B" + "e";
}

class CoinCountModelTest : public operator_forms::FormModelTest {
  protected:
    void SetUp() override {
        FormModelTest::SetUp();
        // The base SetUp has to run first, as it creates the model that is handed to the form
        // here.
        view.presenter = &form;
        form.setModel(model.get());
    }
    void print() {
        // sendBill opens intake before the click and joins the worker after it, so debug.txt can
        // be read as soon as print() returns.
        sendBill([this] { form.Button1Click(); });
    }

    FakeCoinCountView view;
    test_support::RecordingBoxes boxes;
    // Declared last because it is built from `view` and `boxes`. The comma applies to the caption
    // on the form, while the slips expected below have a decimal point. slipTime replaces the
    // clock, which fixes the date in the heading.
    CoinCountPresenter form{view, boxes, ',', slipTime};
};

TEST_F(CoinCountModelTest, SlipsReadBackFromTheDebugFile) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> typed;  // in typing order
        std::string lines;
        const char* total;
    };
    // Rows come in a fixed order, euros ascending and then cents ascending, however the counts
    // were typed. A zero count prints no row and "007" prints as 7, giving 7 x 10 = 70. With one
    // of each, the euros add up to 388 and the cents to 88, hence 388.88. An empty form still
    // prints a slip, with a total of 0.00.
    const std::vector<Case> cases = {
        {"typed out of list order",
         {{"editCent50", "3"}, {"editEuro1", "2"}},
         "     1 EUR  x        2 ks =        2 EUR\r\n    50 CENT x        3 ks =     1.50 EUR\r\n",
         "    3.50"},
        {"a zero count and leading zeros",
         {{"editEuro5", "0"}, {"editEuro10", "007"}, {"editCent1", "0"}},
         "    10 EUR  x        7 ks =       70 EUR\r\n",
         "   70.00"},
        {"every denomination",
         {{"editEuro200", "1"},
          {"editEuro100", "1"},
          {"editEuro50", "1"},
          {"editEuro20", "1"},
          {"editEuro10", "1"},
          {"editEuro5", "1"},
          {"editEuro2", "1"},
          {"editEuro1", "1"},
          {"editCent1", "1"},
          {"editCent2", "1"},
          {"editCent5", "1"},
          {"editCent10", "1"},
          {"editCent20", "1"},
          {"editCent50", "1"}},
         "     1 EUR  x        1 ks =        1 EUR\r\n     2 EUR  x        1 ks =        2 EUR\r\n"
         "     5 EUR  x        1 ks =        5 EUR\r\n    10 EUR  x        1 ks =       10 EUR\r\n"
         "    20 EUR  x        1 ks =       20 EUR\r\n    50 EUR  x        1 ks =       50 EUR\r\n"
         "   100 EUR  x        1 ks =      100 EUR\r\n   200 EUR  x        1 ks =      200 EUR\r\n"
         "     1 CENT x        1 ks =     0.01 EUR\r\n     2 CENT x        1 ks =     0.02 EUR\r\n"
         "     5 CENT x        1 ks =     0.05 EUR\r\n    10 CENT x        1 ks =     0.10 EUR\r\n"
         "    20 CENT x        1 ks =     0.20 EUR\r\n    50 CENT x        1 ks =     0.50 EUR\r\n",
         "  388.88"},
        {"all empty", {}, "", "    0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // debugBill() cuts off a single 23-character time heading, so the file may hold only this
        // case's bill. Removing a file that does not exist is no error.
        std::filesystem::remove(file("debug") + "/debug.txt");
        // One form and one view serve all the cases, so this show clears the counts left by the
        // case before.
        form.FormShow();
        for (const auto& [edit, text] : c.typed) view.type(edit, text);
        print();
        EXPECT_EQ(debugBill(), slip(c.lines, c.total));
        EXPECT_TRUE(boxes.calls.empty());
        // The form stays as it was.
        EXPECT_EQ(view.closes, 0);
        for (const auto& [edit, text] : c.typed) EXPECT_EQ(view.text(edit), text);
    }
}

TEST_F(CoinCountModelTest, ACountBeyondThe32BitRangeIsAConversionErrorAndSendsNothing) {
    form.FormShow();
    // 2147483648 is 2^31, one more than a signed 32-bit integer holds. The caption still copes
    // with it, as 2147483648 cents are 21474836,48; the conversion fails only when printing.
    view.type("editCent1", "2147483648");
    EXPECT_EQ(view.text("labelAmount"), "21474836,48");
    // Done by hand instead of through print(), because the exception would leave sendBill() before
    // it joined the worker.
    model->acceptNextBill();
    EXPECT_THROW(form.Button1Click(), ConversionError);
    model->joinWorker();
    EXPECT_EQ(debugBill(), "");
}

TEST_F(CoinCountModelTest, ADroppedSlipIsReported) {
    form.FormShow();
    view.type("editEuro1", "1");
    // Called directly, as print() would open intake first and the slip would be accepted.
    form.Button1Click();  // intake closed
    EXPECT_EQ(boxes.messages(),
              std::vector<std::string>{"message " +
                                       Lang::tr("billNotAccepted", W1250("Doklad nebol prijatý na tlač, "
                                                                         "skúste to znova"))});
    EXPECT_EQ(debugBill(), "");
    // The count survives the refusal, so the operator can try again without retyping.
    EXPECT_EQ(view.text("editEuro1"), "1");
}

TEST(CoinCountTest, CaptionUnderBothSeparatorsAndNoModel) {
    for (char separator : {',', '.'}) {
        SCOPED_TRACE(separator);
        FakeCoinCountView view;
        test_support::RecordingBoxes boxes;
        CoinCountPresenter form(view, boxes, separator);
        view.presenter = &form;
        view.type("editCent50", "3");
        view.type("editEuro1", "2");
        // 3 x 0.50 + 2 x 1 = 3.50, shown with the separator the presenter was given; total() is a
        // number and does not depend on it.
        EXPECT_EQ(view.text("labelAmount"), std::string("3") + separator + "50");
        EXPECT_DOUBLE_EQ(static_cast<double>(form.total()), 3.5);

        // The next show empties every edit, the total follows, editEuro1 has the focus.
        form.FormShow();
        for (const auto& denomination : CoinCountPresenter::kEdits)
            EXPECT_EQ(view.text(denomination.edit), "");
        EXPECT_EQ(view.text("labelAmount"), std::string("0") + separator + "00");
        EXPECT_EQ(view.focused, "editEuro1");

        view.type("editEuro2", "1");
        form.Button1Click();
        EXPECT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, W1250("Aplikácia nie je inicializovaná").str());
    }
}

TEST(CoinCountTest, KeysEnterMovesOnEscapeCloses) {
    FakeCoinCountView view;
    test_support::RecordingBoxes boxes;
    CoinCountPresenter form(view, boxes, ',');
    char16_t key = 13;
    // The handler takes the key by reference and sets it to 0 to swallow it. The digit below must
    // come through both handlers unchanged, or it would never reach the edit.
    form.editEuro1KeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view.focused, "next");
    key = u'5';
    form.editEuro1KeyPress(key);
    form.FormKeyPress(key);
    EXPECT_EQ(key, u'5');
    EXPECT_EQ(view.closes, 0);
    key = 27;
    form.FormKeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view.closes, 1);
    form.Button1MouseUp();
    EXPECT_EQ(view.focused, "");
}

// ---- the widgets ----

using CoinCountViewTest = operator_forms::FormWindowTest<zelvo::ui::CoinCountWindow, CoinCountPresenter>;

TEST_F(CoinCountViewTest, ControlsTagsAndDesign) {
    EXPECT_EQ(window.objectName(), "formMincovka");
    EXPECT_EQ(window.windowTitle(), "Mincovka");
    for (const auto& denomination : CoinCountPresenter::kEdits) {
        QWidget* edit = find(denomination.edit);
        ASSERT_NE(edit, nullptr) << denomination.edit;
        EXPECT_EQ(edit->property("Tag").toInt(), denomination.tag) << denomination.edit;
    }
    for (const char* name : {"gboxTop", "labelAmount", "panelBottom", "Button1", "Label1", "Label14"})
        EXPECT_NE(find(name), nullptr) << name;
    EXPECT_EQ(window.findChild<QPushButton*>("Button1")->text(), QString::fromUtf8("Tlač"));
    EXPECT_EQ(window.findChild<QPushButton*>("Button1")->width(), 147);
    EXPECT_EQ(window.findChild<QLabel*>("labelAmount")->font().pixelSize(), 48);
    // This is the design text, still with a point although the presenter already has a comma. The
    // first show replaces it with "0,00".
    EXPECT_EQ(window.findChild<QLabel*>("labelAmount")->text(), "0.00");
}

TEST_F(CoinCountViewTest, EnterWalksTheEditsToTheButtonAndOnlyTheButtonPrints) {
    const bool closed = whileOpen([&] {
        EXPECT_EQ(window.focusWidget(), find("editEuro1"));
        // The order of kEdits is also the order in which Enter moves the focus, so rearranging the
        // table or the tab order alone breaks this walk.
        for (std::size_t i = 0; i < CoinCountPresenter::kEdits.size(); ++i) {
            QWidget* at = window.focusWidget();
            EXPECT_EQ(at, find(CoinCountPresenter::kEdits[i].edit)) << i;
            key(at, Qt::Key_Return, "\r");
        }
        EXPECT_EQ(window.focusWidget(), find("Button1"));
        // Without a model every print attempt puts up a box, so an empty list proves that no Enter
        // in an edit printed.
        EXPECT_TRUE(boxes.calls.empty());
        key(find("Button1"), Qt::Key_Return, "\r");
        EXPECT_EQ(boxes.calls.size(), 1u);  // printed: no model here
        // Sent to an edit and not to the window, so Escape has to close the form from inside a
        // child control.
        key(find("editCent5"), Qt::Key_Escape, "\x1b");
    });
    EXPECT_TRUE(closed);
}

TEST_F(CoinCountViewTest, NextShowClearsEveryEditAndPastedLettersStayOut) {
    whileOpen([&] {
        auto* edit = window.findChild<QLineEdit*>("editEuro2");
        edit->setFocus();
        QApplication::clipboard()->setText("12ab");
        edit->paste();
        // A paste with letters in it is refused as a whole; it is not cut down to "12".
        EXPECT_EQ(edit->text(), "");
        QApplication::clipboard()->setText("12");
        edit->paste();
        EXPECT_EQ(edit->text(), "12");
        EXPECT_EQ(window.findChild<QLabel*>("labelAmount")->text(), "24,00");
    });
    // The same window is shown a second time, so the 12 pasted above has to be gone and the total
    // back at zero.
    whileOpen([&] {
        for (const auto& denomination : CoinCountPresenter::kEdits)
            EXPECT_EQ(window.findChild<QLineEdit*>(denomination.edit)->text(), "") << denomination.edit;
        EXPECT_EQ(window.focusWidget(), find("editEuro1"));
        EXPECT_EQ(window.findChild<QLabel*>("labelAmount")->text(), "0,00");
    });
}

}  // namespace
