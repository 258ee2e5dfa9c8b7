// The widget script driving a small form by object name, answered line by line in the trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/ToggleSwitch.h"
#include "platform/qt/WidgetScript.h"

namespace {

using platform::qt::WidgetScript;

// A form with one control of each kind the scripts reach; it records what its handlers see.
class TestForm : public QDialog {
  public:
    TestForm() {
        setObjectName("testForm");
        setWindowTitle("Test form");
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QMenuBar(this);
        layout->setMenuBar(bar);
        QMenu* menu = bar->addMenu("Menu");
        auto* print = menu->addAction("Print");
        print->setObjectName("actPrint");
        QMenu* device = menu->addMenu("Device");
        device->menuAction()->setObjectName("menuDevice");
        // Only the submenu's entry is disabled, the Drawer action in it is not. A script that
        // looked at the action alone would trigger it.
        device->menuAction()->setEnabled(false);
        auto* drawer = device->addAction("Drawer");
        drawer->setObjectName("actDrawer");

        editName = add<QLineEdit>("editName");
        labelEcho = add<QLabel>("labelEcho");
        auto* go = add<QPushButton>("btnGo");
        go->setText("Go");
        auto* off = add<QPushButton>("btnOff");
        off->setText("Off");
        off->setEnabled(false);
        auto* modal = add<QPushButton>("btnModal");
        modal->setText("Modal");
        swFlag = add<platform::qt::ToggleSwitch>("swFlag");
        swFlag->setText("GRAPH logo");
        auto* combo = add<QComboBox>("comboKind");
        combo->addItems({"Deposit", "Withdrawal"});
        auto* indicator = add<platform::qt::ActivityIndicator>("indicatorProcess");
        indicator->setAnimating(true);

        connect(go, &QPushButton::clicked, [this] { events.push_back("go"); });
        connect(print, &QAction::triggered, [this] { events.push_back("print"); });
        connect(drawer, &QAction::triggered, [this] { events.push_back("drawer"); });
        // The label changes only when editing is finished, so reading it back shows that the
        // script completed the input and did not merely set the text.
        connect(editName, &QLineEdit::editingFinished, [this] {
            labelEcho->setText(editName->text());
            events.push_back("exit " + editName->text().toStdString());
        });
        connect(swFlag, &platform::qt::ToggleSwitch::switchedByOperator,
                [this](bool on) { events.push_back(on ? "switch on" : "switch off"); });
        // Qt emits activated for a choice by the user and not for setCurrentIndex(), so an event
        // here means that the script chose as an operator would.
        connect(combo, &QComboBox::activated,
                [this](int index) { events.push_back("kind " + std::to_string(index)); });
        connect(this, &QDialog::rejected, [this] { events.push_back("rejected"); });
        connect(modal, &QPushButton::clicked, [this] {
            // exec() keeps this handler, and so the click that caused it, from returning until the
            // inner dialog closes; the event is recorded after that.
            QDialog inner(this);
            inner.setObjectName("modalForm");
            auto* ok = new QPushButton("OK", &inner);
            ok->setObjectName("btnOk");
            connect(ok, &QPushButton::clicked, &inner, &QDialog::accept);
            events.push_back(inner.exec() == QDialog::Accepted ? "modal accepted" : "modal rejected");
        });
    }

    // Makes a child of the form under the name by which scripts find it. The form's layout must
    // already be set, since the control is added to it.
    template <typename W>
    W* add(const char* name) {
        auto* w = new W(this);
        w->setObjectName(name);
        layout()->addWidget(w);
        return w;
    }

    QLineEdit* editName;
    QLabel* labelEcho;
    platform::qt::ToggleSwitch* swFlag;
    std::vector<std::string> events;
};

class WidgetScriptTest : public testing::Test {
  protected:
    void SetUp() override {
        test_support::writeFile(ui.stdPath("script.txt"), "");
        form.show();
        form.activateWindow();
    }
    // Writes the old content again with the new lines behind it, so lines already read keep their
    // place and numbers. The text may end in the middle of a line, which a later call completes.
    void append(const std::string& lines) {
        const std::string old = test_support::readFile(ui.stdPath("script.txt"));
        test_support::writeFile(ui.stdPath("script.txt"), old + lines);
    }

    // Declared before script, whose initializer takes its path from it.
    test_support::ScriptedUi ui;
    TestForm form;
    WidgetScript script{ui.path("script.txt")};
};

TEST_F(WidgetScriptTest, DrivesTheFormAndAnswersEachLine) {
    const std::string png = ui.stdPath("form.png");
    append(
        "click\ttestForm\tbtnGo\n"
        "text\ttestForm\teditName\tJ\xC3\xA1n Nov\xC3\xA1k\n"
        "select\ttestForm\tcomboKind\tWithdrawal\n"
        "click\ttestForm\tswFlag\n"
        "read\ttestForm\tlabelEcho\n"
        "read\ttestForm\tswFlag\n"
        "click\ttestForm\tbtnOff\n"
        "click\ttestForm\tactPrint\n"
        "click\ttestForm\tactDrawer\n"
        "click\ttestForm\tnothing\n"
        "click\tnoForm\tx\n"
        "grab\ttestForm\t" +
        png +
        "\n"
        "bogus\n"
        "\n"
        "key\ttestForm\teditName\tEscape\n"
        "read\ttestForm\ttestForm\n"
        "select\ttestForm\tcomboKind\tLoan");  // no line end yet: waits
    script.poll();
    EXPECT_EQ(ui.trace(),
              "script\t1\tok\n"
              "script\t2\tok\n"
              "script\t3\tok\n"
              "script\t4\tok\n"
              "script\t5\tok\tJ\xC3\xA1n Nov\xC3\xA1k\t1\t1\t0\n"
              "script\t6\tok\tGRAPH logo\t1\t1\t1\n"
              "script\t7\terror\tdisabled\n"
              "script\t8\tok\n"
              "script\t9\terror\tdisabled\n"
              "script\t10\terror\tno control nothing\n"
              "script\t11\terror\tno form noForm\n"
              "script\t12\tok\n"
              "script\t13\terror\tunknown command bogus\n"
              "script\t15\tok\n"
              "script\t16\tok\tTest form\t1\t0\t0\n");
    EXPECT_EQ(form.events, (std::vector<std::string>{"go", "exit J\xC3\xA1n Nov\xC3\xA1k", "kind 1",
                                                     "switch on", "print", "rejected"}));
    // With KEEP_PNG set, the picture is also copied to the path it names. QFile::copy does not
    // overwrite, so an existing file there stays as it was.
    if (const char* keep = std::getenv("KEEP_PNG")) QFile::copy(QString::fromStdString(png), keep);
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(png), "PNG"));
    EXPECT_EQ(picture.size(), form.size());

    append("\n");
    script.poll();
    EXPECT_NE(ui.trace().find("script\t17\terror\tno item Loan\n"), std::string::npos);
}

// Forms that act only on a button armed by its mouse press (key preview disarms it) see the press first.
TEST_F(WidgetScriptTest, AClickPressesTheButtonWithTheMouse) {
    struct PressWatch : QObject {
        std::vector<std::string>* events;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) events->push_back("press");
            // False lets the press go on to the button; true would swallow it, and no click would
            // follow.
            return false;
        }
    } watch;
    watch.events = &form.events;
    form.findChild<QPushButton*>("btnGo")->installEventFilter(&watch);
    append("click\ttestForm\tbtnGo\n");
    script.poll();
    EXPECT_EQ(ui.trace(), "script\t1\tok\n");
    // QPushButton::click() would give "go" without a press, so this order shows that real mouse
    // events were sent.
    EXPECT_EQ(form.events, (std::vector<std::string>{"press", "go"}));
}

// A tray menu is a hidden popup until its icon is clicked: its picture is the menu as it pops up.
TEST_F(WidgetScriptTest, AHiddenMenuIsPicturedAsItPopsUp) {
    QMenu menu(&form);
    menu.setObjectName("trayMenu");
    menu.addAction(QString::fromUtf8("Otvoriť RX7100"));
    menu.addSeparator();
    menu.addAction(QString::fromUtf8("Ukončiť"));
    int shown = 0;
    // Counts the showings: a menu that is filled or updated on aboutToShow has to get that signal
    // once before its picture is taken.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++shown; });
    const std::string png = ui.stdPath("menu.png");
    append("grab\ttrayMenu\t" + png + "\n");
    script.poll();
    EXPECT_EQ(ui.trace(), "script\t1\tok\n");
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(png), "PNG"));
    // The menu was never shown by the test, so its size has to come from the grab laying it out as
    // a popup would be.
    EXPECT_EQ(picture.size(), menu.sizeHint());
    EXPECT_EQ(shown, 1);
    // Taking the picture must leave the menu as it was found, hidden.
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(WidgetScriptTest, LinesRunInsideAModalLoop) {
    append("click\ttestForm\tbtnModal\nread\tmodalForm\tbtnOk\nclick\tmodalForm\tbtnOk\n");
    script.poll();
    // The click that opened the dialog answers last, once its handler has returned.
    EXPECT_EQ(ui.trace(), "script\t2\tok\tOK\t1\t1\t0\nscript\t3\tok\nscript\t1\tok\n");
    EXPECT_EQ(form.events, (std::vector<std::string>{"modal accepted"}));
}

TEST_F(WidgetScriptTest, ItsOwnPollReachesLinesInsideAModalLoop) {
    append("click\ttestForm\tbtnModal\nclick\tmodalForm\tbtnOk\n");
    // Ends the loop below if no answer comes. It is checked only between calls of processEvents,
    // so it cannot help while the dialog's own loop is running; that is what the timer is for.
    const QDeadlineTimer deadline(10000);
    // Without the nested poll the dialog would stay open: it is closed at the deadline.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        // Closing counts as a rejection, so a rescued run ends with "modal rejected" and fails
        // instead of hanging.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    rescue.start(10000);
    while (ui.trace().find("script\t1\tok") == std::string::npos && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ui.trace(), "script\t2\tok\nscript\t1\tok\n");
    EXPECT_EQ(form.events, (std::vector<std::string>{"modal accepted"}));
}

TEST(ToggleSwitchTest, ReportsOnlyTheOperatorsClick) {
    platform::qt::ToggleSwitch sw;
    std::vector<bool> reported;
    QObject::connect(&sw, &platform::qt::ToggleSwitch::switchedByOperator,
                     [&](bool on) { reported.push_back(on); });
    // Changes made by the program, in both directions, must stay silent. They leave the switch
    // off, so the two clicks turn it on and off again: true, then false.
    sw.setChecked(true);
    sw.setChecked(false);
    sw.click();
    sw.click();
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

}  // namespace
