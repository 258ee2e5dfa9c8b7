// The binder's conversion, the view base on a small form, and the presenters' services on Qt.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <stdexcept>
#include <type_traits>

#include "bridge/ui/QtServices.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/Binder.h"
#include "platform/qt/FormView.h"
#include "platform/qt/Guarded.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::LogLocator;

namespace {

using platform::qt::FormView;

// The presenters' stand-ins stay complete as the interfaces grow.
static_assert(!std::is_abstract_v<test_support::RecordingBoxes> &&
              !std::is_abstract_v<test_support::RecordingTray> &&
              !std::is_abstract_v<test_support::RecordingShell> &&
              !std::is_abstract_v<test_support::RecordingFileDialog>);

// Both literals are the same source text: W1250 gives its Windows-1250 bytes, fromUtf8 the same
// letters as a QString, so the equality proves the conversion and the next line that it loses
// nothing on the way back.
TEST(BinderTest, Windows1250BecomesQStringAndBack) {
    const std::string text = W1250("Platnosť certifikátu vyprší o 5 dní");
    const QString shown = platform::qt::toQString(text);
    EXPECT_EQ(shown, QString::fromUtf8("Platnosť certifikátu vyprší o 5 dní"));
    EXPECT_EQ(platform::qt::fromQString(shown), text);
    // Ω has no byte in Windows-1250, so it comes back as a question mark while the x after it is
    // kept: one lost character must not cost the rest of the text.
    EXPECT_EQ(platform::qt::fromQString(QString::fromUtf8("Ωx")), "?x");
}

// The view member is built before the constructor body adds any widget, and some tests add more
// later, so these tests pass only if the view looks a name up at the time of the call.
class FormViewTest : public testing::Test {
  protected:
    FormViewTest() {
        form.setObjectName("formMain");
        label = add<QLabel>("labelProcess");
        button = add<QPushButton>("btnSave");
        edit = add<QLineEdit>("editPath");
        menu = new QMenu(&form);
        // The action is a child of the form, not of the menu: addAction only lists it and takes no
        // ownership.
        action = new QAction(&form);
        action->setObjectName("Info1");
        menu->addAction(action);
    }
    template <typename W>
    W* add(const char* name) {
        // The form is the parent and deletes the widget with itself, so tests keep plain pointers
        // and never delete them.
        auto* w = new W(&form);
        w->setObjectName(name);
        return w;
    }

    // Declared first, so it exists before the view and outlives it; the tests read the view's
    // trace from it.
    test_support::ScriptedUi ui;
    QWidget form;
    QLabel* label;
    QPushButton* button;
    QLineEdit* edit;
    QMenu* menu;
    QAction* action;
    platform::qt::FormView view{&form};
};

TEST_F(FormViewTest, TextsAreSetConvertedAndTraced) {
    // The markup and the line break are there on purpose: a QLabel left to detect the format
    // itself would render the tags, so the test also asks for plain text below.
    view.setText("labelProcess", W1250("Doklad sa spracováva\r\n<b>1</b>"));
    view.setText("btnSave", W1250("Ulož"));
    view.setText("editPath", "C:\\bills\t");
    view.setText("Info1", "Info");
    // The form's own name is accepted too, and its text is the window title.
    view.setText("formMain", "RX7100");
    auto* password = add<QLineEdit>("editPass");
    // The echo mode is what hides the text: the widget holds "tajne", while the trace shows only
    // asterisks.
    password->setEchoMode(QLineEdit::Password);
    view.setText("editPass", "tajne");
    EXPECT_EQ(password->text(), "tajne");
    EXPECT_EQ(label->text(), QString::fromUtf8("Doklad sa spracováva\r\n<b>1</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(button->text(), QString::fromUtf8("Ulož"));
    EXPECT_EQ(edit->text(), "C:\\bills\t");
    EXPECT_EQ(action->text(), "Info");
    EXPECT_EQ(form.windowTitle(), "RX7100");
    EXPECT_EQ(view.text("btnSave"), W1250("Ulož").str());
    // The trace is UTF-8 and one line per call. Tabs separate its columns, so a tab, line break or
    // backslash inside a text is written escaped: the tab ending the path becomes \t and its
    // backslash is doubled.
    EXPECT_EQ(ui.trace(),
              "text\tformMain\tlabelProcess\tDoklad sa spracov\xC3\xA1va\\r\\n<b>1</b>\n"
              "text\tformMain\tbtnSave\tUlo\xC5\xBE\n"
              "text\tformMain\teditPath\tC:\\\\bills\\t\n"
              "text\tformMain\tInfo1\tInfo\n"
              "text\tformMain\tformMain\tRX7100\n"
              "text\tformMain\teditPass\t*****\n");
}

TEST_F(FormViewTest, EnabledAndVisibleOfWidgetsAndMenuActions) {
    view.setEnabled("btnSave", false);
    view.setEnabled("Info1", false);
    view.setVisible("editPath", false);
    view.setVisible("Info1", false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(action->isEnabled());
    // The form is never shown, so isVisible would be false for the edit even without the call;
    // isHidden asks about the widget's own state.
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(action->isVisible());
    view.setEnabled("btnSave", true);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(FormViewTest, AnUnknownNameIsAnError) {
    EXPECT_THROW(view.setText("labelNone", "x"), std::logic_error);
    EXPECT_THROW(view.setEnabled("labelNone", true), std::logic_error);
    // A refused name leaves no trace line, so the lookup has to fail before anything is recorded.
    EXPECT_EQ(ui.trace(), "");
}

TEST_F(FormViewTest, CombosFillAndSelectWithoutRaisingTheirSignals) {
    auto* combo = add<QComboBox>("comboTender");
    int changes = 0;
    // Qt itself emits this signal when a first item is added to an empty combo and on each change
    // of the index, so the count stays zero only if the view silences the combo while it works.
    QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    view.setItems("comboTender", {W1250("Hotovosť"), W1250("Šek")});
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString::fromUtf8("Hotovosť"));
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("Šek"));
    struct Case {
        int index, shown;
    };
    // With two items the valid indexes are 0 and 1. Index 2, one past the end, and -5 both end as
    // -1, no selection; 0 comes before 2 so that the selection really has to be dropped.
    for (const Case c : {Case{1, 1}, Case{-1, -1}, Case{0, 0}, Case{2, -1}, Case{-5, -1}}) {
        view.setItemIndex("comboTender", c.index);
        EXPECT_EQ(view.itemIndex("comboTender"), c.shown) << c.index;
    }
    view.setItems("comboTender", {});
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(changes, 0);
    // A name that exists but belongs to another kind of widget is refused just like an unknown
    // one.
    EXPECT_THROW(view.setItems("btnSave", {"x"}), std::logic_error);
    EXPECT_THROW(view.setItemIndex("labelNone", 0), std::logic_error);
    EXPECT_THROW(view.itemIndex("editPath"), std::logic_error);
}

TEST(QtServicesTest, BoxesConvertAtTheBinder) {
    test_support::ScriptedUi ui;
    // The answer has to be queued before the question is asked; it also ends the trace line.
    ui.answers("yes\n");
    zelvo::ui::QtBoxes boxes;
    EXPECT_TRUE(boxes.question("RX7100", W1250("Čítanie zlyhalo, skúsiť znova?")));
    EXPECT_EQ(ui.trace(),
              "box\tquestion\tRX7100\t\xC4\x8C\xC3\xADtanie zlyhalo, sk\xC3\xBAsi\xC5\xA5 znova?\tyes\n");
}

TEST(QtServicesTest, HandlerErrorsAreLoggedWithMinus999) {
    test_support::RecordingLog log;
    LogLocator::set(&log);
    zelvo::ui::logHandlerErrors();
    platform::qt::runGuarded([] { throw std::runtime_error("menu failed"); });
    // A thrown value that is no std::exception has no message, so a fixed text is logged for it.
    platform::qt::runGuarded([] { throw 7; });
    // The reporter and the log locator are global and the log is a local of this test, so both are
    // reset before it goes out of scope.
    platform::qt::setErrorReporter({});
    LogLocator::set(nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::pair<std::int16_t, std::string>>{{-999, "menu failed"},
                                                                              {-999, "unknown exception"}}));
}

}  // namespace
