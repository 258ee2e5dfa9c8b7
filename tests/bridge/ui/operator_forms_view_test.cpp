// The summary overview and diagnostic information forms on the offscreen platform: every control by its
// object name, the filter box and the switch as the operator works them, Escape.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include "bridge/ui/DeviceInfoWindow.h"
#include "bridge/ui/SummaryOverviewWindow.h"
#include "platform/Codec.h"
#include "platform/qt/CalendarPicker.h"
#include "platform/qt/ToggleSwitch.h"
#include "platform/qt/WidgetScript.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::Interval;

namespace {

using platform::qt::WidgetScript;

// Finds a control at any depth by its object name and type, so a control of another class counts
// as missing. A missing one fails the test but does not end it: null is returned, and callers that
// go on to use the pointer may assert it first.
template <typename T>
T* control(QWidget& form, const char* name) {
    auto* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Checks the form as built, without a model and before it is shown, so these values come from its
// construction alone.
TEST(SummaryOverviewViewTest, EveryControlByNameAsTheFormStarts) {
    test_support::RecordingBoxes boxes;
    zelvo::ui::SummaryOverviewWindow form(nullptr, &boxes);
    EXPECT_EQ(form.objectName(), "FormPrehlad");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Súhrnné prehľady"));
    EXPECT_EQ(form.size(), QSize(362, 403));
    // The result is dropped, as the lookup itself reports a missing panel.
    for (const char* panel : {"Panel1", "Panel2", "Panel3"}) control<QWidget>(form, panel);
    EXPECT_EQ(control<QWidget>(form, "Panel3")->height(), 104);
    EXPECT_EQ(control<QWidget>(form, "Panel1")->height(), 107);

    auto* filter = control<QComboBox>(form, "cbFilter");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->isEditable());
    EXPECT_EQ(filter->count(), 3);
    EXPECT_EQ(filter->currentText(), QString::fromUtf8("Podľa Mesiaca"));

    auto* from = control<platform::qt::CalendarPicker>(form, "calendarFrom");
    auto* to = control<platform::qt::CalendarPicker>(form, "calendarTo");
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->pickedDate(), QDate::currentDate());
    EXPECT_TRUE(to->isEmpty());
    EXPECT_EQ(to->text(), "Datum Do");
    EXPECT_EQ(from->calendarWidget()->firstDayOfWeek(), Qt::Monday);
    // With the filter by month only the first calendar can be used; the second is empty and shows
    // its hint text.
    EXPECT_TRUE(from->isEnabled());
    EXPECT_FALSE(to->isEnabled());

    EXPECT_EQ(control<QLabel>(form, "Label1")->text(), QString::fromUtf8("Číslo Od"));
    EXPECT_EQ(control<QLabel>(form, "Label2")->text(), QString::fromUtf8("Číslo Do"));
    auto* numberFrom = control<QLineEdit>(form, "editNumberFrom");
    // The first number of the current month: in March 2024 it would be 20240300001.
    EXPECT_EQ(numberFrom->text(), QDate::currentDate().toString("yyyyMM") + "00001");
    EXPECT_FALSE(numberFrom->isEnabled());
    EXPECT_EQ(control<QLineEdit>(form, "editNumberTo")->text(), "0");
    auto* copy = control<QLineEdit>(form, "editCopyNum");
    EXPECT_EQ(copy->text(), "0");
    // The switch starts on, and with it the validator that admits digits only.
    EXPECT_NE(copy->validator(), nullptr);
    auto* toggle = control<platform::qt::ToggleSwitch>(form, "ToggleSwitchCopy");
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(control<QPushButton>(form, "btnPrint")->text(), QString::fromUtf8("Vytlač prehľad"));
    EXPECT_EQ(control<QPushButton>(form, "btnPrintCopy")->text(), QString::fromUtf8("Vytlač kópiu"));
}

// The steps build on each other: the filter, the emptied date, the text of the copy number and the
// count of boxes all carry over, so their order matters.
TEST(SummaryOverviewViewTest, FilterBoxSwitchAndButtonsAsTheOperatorWorksThem) {
    test_support::RecordingBoxes boxes;
    zelvo::ui::SummaryOverviewWindow form(nullptr, &boxes);
    form.show();
    auto enabled = [&](const char* name) { return control<QWidget>(form, name)->isEnabled(); };

    // Choosing by document number turns on both number fields and turns off both calendars.
    WidgetScript::run({"select", "FormPrehlad", "cbFilter", QString::fromUtf8("Podľa Čísla dokladu")});
    EXPECT_TRUE(enabled("editNumberFrom") && enabled("editNumberTo"));
    EXPECT_FALSE(enabled("calendarFrom") || enabled("calendarTo"));
    // Text typed into the box names no item: all four inputs off, and the filter restricts nothing.
    WidgetScript::run({"text", "FormPrehlad", "cbFilter", "vsetko"});
    EXPECT_FALSE(enabled("editNumberFrom") || enabled("editNumberTo") || enabled("calendarFrom") ||
                 enabled("calendarTo"));
    EXPECT_EQ(form.presenter().buildInterval().flags, 0);
    // Typing the full text of an item has the effect of choosing it, unlike the unknown text
    // before.
    WidgetScript::run({"text", "FormPrehlad", "cbFilter", QString::fromUtf8("Podľa Dátumu")});
    EXPECT_TRUE(enabled("calendarFrom") && enabled("calendarTo"));
    EXPECT_EQ(form.presenter().buildInterval().flags, Interval::kDateRange);

    // Delete empties a picker.
    WidgetScript::run({"key", "FormPrehlad", "calendarFrom", "Delete"});
    // With the filter by date still set and the first date emptied, the print is refused with a
    // box.
    WidgetScript::run({"click", "FormPrehlad", "btnPrint"});
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The box receives its text in Windows-1250, so the UTF-8 literal is converted before they are
    // compared.
    EXPECT_EQ(boxes.calls[0].text, platform::codec::utf8ToWindows1250("Začiatočný dátum je prázdny"));

    // The switch: the text stays, only digits are taken while it is on.
    auto* copy = control<QLineEdit>(form, "editCopyNum");
    // While the switch is on, the letters and the dash are dropped and O-12ab leaves 12.
    WidgetScript::run({"text", "FormPrehlad", "editCopyNum", "O-12ab"});
    EXPECT_EQ(copy->text(), "12");
    // Switching off changes the caption and lifts the limit to digits, so the same text is then
    // taken whole.
    WidgetScript::run({"click", "FormPrehlad", "ToggleSwitchCopy"});
    EXPECT_EQ(control<QAbstractButton>(form, "ToggleSwitchCopy")->text(), "UID , OKP");
    WidgetScript::run({"text", "FormPrehlad", "editCopyNum", "O-12ab"});
    EXPECT_EQ(copy->text(), "O-12ab");
    // Switching back on restores the validator but does not filter what is already there, so the
    // field may hold text that could not be typed now.
    WidgetScript::run({"click", "FormPrehlad", "ToggleSwitchCopy"});
    EXPECT_EQ(copy->text(), "O-12ab");
    EXPECT_NE(copy->validator(), nullptr);
    WidgetScript::run({"click", "FormPrehlad", "btnPrintCopy"});
    // The print of the copy adds one box to the earlier one. The field still holds O-12ab and the
    // form has no model.
    EXPECT_EQ(boxes.calls.size(), 2u);

    // Escape leaves the form open: only its close button closes it.
    WidgetScript::run({"key", "FormPrehlad", "btnPrint", "Escape"});
    EXPECT_TRUE(form.isVisible());
}

TEST(InfoViewTest, EveryControlByNameReportAtEachShowingAndEscapeCloses) {
    test_support::RecordingBoxes boxes;
    test_support::RecordingShell shell;
    zelvo::ui::DeviceInfoWindow form(nullptr, &boxes, &shell);
    EXPECT_EQ(form.objectName(), "formInfo");
    EXPECT_EQ(form.windowTitle(), "Info KV8200");
    EXPECT_EQ(form.size(), QSize(359, 325));
    auto* memo = control<QPlainTextEdit>(form, "memoInfo");
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(control<QWidget>(form, "panelBottom")->height(), 41);
    // One row for each button: its object name, its caption in UTF-8 and whether it can be pressed
    // at the start.
    struct Button {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const Button buttons[] = {{"buttonLoad", "Načítaj LOG", false},
                              {"buttonHardware", "Hardware", true},
                              {"buttonInfo", "Msinfo", true},
                              {"buttonSend", "Pošli na analýzu", false}};
    // A button that is not found ends the test here, before its caption is read.
    for (const Button& b : buttons) {
        auto* button = control<QPushButton>(form, b.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    }

    // Without a model: six lines, the same at the next showing.
    for (int showing = 0; showing < 2; ++showing) {
        form.show();
        EXPECT_EQ(memo->blockCount(), 6);
        // Blocks are counted from 0, so number 5 is the sixth and last line.
        EXPECT_EQ(memo->document()->findBlockByNumber(5).text(),
                  QString::fromUtf8("Aplikácia nie je inicializovaná"));
        // The key goes to the memo, not to the form, so Escape has to work while the read-only
        // text has the focus.
        WidgetScript::run({"key", "formInfo", "memoInfo", "Escape"});
        EXPECT_FALSE(form.isVisible());
    }
    // The form is hidden by now, yet the script still reaches its button.
    WidgetScript::run({"click", "formInfo", "buttonHardware"});
    // One program was started, with no arguments: the outer list holds the starts, the inner one
    // the words of the command.
    EXPECT_EQ(shell.started, std::vector<std::vector<std::string>>{{"lshw-gtk"}});
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
