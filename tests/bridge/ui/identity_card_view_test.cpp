// The E-Kasa card's two pages on Qt's offscreen platform: their controls by name, the read-only
// switches, the masked password, paths as the file system spells them and the load button's click.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <chrono>
#include <filesystem>

#include "bridge/forms/ErrorUi.h"
#include "bridge/ui/QtServices.h"
#include "bridge/ui/SettingsWindow.h"
#include "platform/qt/ToggleSwitch.h"
#include "tests/bridge/forms/IdentityCardFixture.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace Lang = zelvo::core::Lang;

namespace {

using namespace identity_card_test;
using platform::qt::ToggleSwitch;
using zelvo::forms::ErrorUi;
using zelvo::ui::SettingsWindow;

// Runs the real settings window under its real presenter, with recorders in place of boxes, file
// dialogs and the main window. There are two box recorders: `boxes` is handed to the presenter and
// `errors` is the owner behind ErrorUi, so a test can tell which way a message went.
class IdentityCardWindowTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        platform::setUiDispatcher(&qt);
        zelvo::ui::installErrorBoxes();
        ErrorUi::setOwner(&errors);
        // A language file without texts, written before the language is selected, keeps captions
        // and messages at the built-in defaults the tests compare with.
        test_support::writeFile(file("exe") + "/NONE.lang", "[OTHER]\n");
        Lang::setLanguage("NONE");
        model = makeModel();
        auto made = std::make_unique<SettingsWindow>();
        // Taken before ownership moves to the presenter. The pointer is valid only until
        // presenter.reset() in TearDown.
        window = made.get();
        presenter =
            std::make_unique<zelvo::forms::SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&client());
    }
    void TearDown() override {
        // The presenter goes before the model, because some tests have given it a plain pointer to
        // that model.
        presenter.reset();
        model.reset();
        // `errors` is destroyed together with the fixture, so ErrorUi must not keep pointing at
        // it.
        ErrorUi::setOwner(nullptr);
        ModelSimTest::TearDown();
    }
    // Finds a control by name and type at any depth. The result is null when the name is missing
    // or the control is of another type, and most callers use it unchecked.
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return window->findChild<T*>(name);
    }
    // Writes the identity files into `folder` and names them in the page's fields.
    void fillPage(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        test_support::writeFile((folder / "auth.xml").string(), authXml("winter.p12"));
        test_support::writeFile((folder / "id.xml").string(), standardPayerXml());
        widget<QLineEdit>("editAuthPath")->setText(QString::fromStdString((folder / "auth.xml").string()));
        widget<QLineEdit>("editIdPath")->setText(QString::fromStdString((folder / "id.xml").string()));
        widget<QLineEdit>("editCertPass")->setText(QString::fromStdString(kPassword));
    }

    platform::qt::QtDispatcher qt;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingBoxes errors;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    SettingsWindow* window = nullptr;
    std::unique_ptr<zelvo::forms::SettingsPresenter> presenter;
};

TEST_F(IdentityCardWindowTest, EveryControlOfBothPagesIsThere) {
    const struct {
        const char* card;
        std::vector<const char*> controls;
    } pages[] = {{"cardIdId",
                  {"panelConf", "Panel2", "btnRefreshAuth", "memoHead", "labelPayer", "swPayer",
                   "labelPortable", "swPortable", "labelPayerLoad", "labelException", "swException",
                   "labelOfflineMsg", "swOfflineMsgs", "Label74", "editHttpResTime"}},
                 {"cardIdImport",
                  {"panelIdImport", "editAuthPath", "btnListAuth", "editIdPath", "btnListIdentify",
                   "editCertPass", "btnLoadImport", "memoAuth", "btnWriteImport"}}};
    for (const auto& page : pages) {
        // widget() searches the whole window, so finding a control does not show which page it is
        // on; the isAncestorOf check below does.
        auto* card = widget(page.card);
        ASSERT_NE(card, nullptr) << page.card;
        for (const char* name : page.controls) {
            auto* control = widget(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(card->isAncestorOf(control)) << name << " lies outside " << page.card;
        }
    }
    for (const char* memo : {"memoHead", "memoAuth"})
        EXPECT_TRUE(widget<QPlainTextEdit>(memo)->isReadOnly()) << memo;
    EXPECT_EQ(widget<QPlainTextEdit>("memoAuth")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window->lines("memoAuth"), std::vector<std::u16string>{u"Vyčítané údaje"});
    EXPECT_TRUE(window->lines("memoHead").empty());
    EXPECT_EQ(widget("memoHead")->toolTip(), QString::fromUtf8("Hlavička dokladu"));
    // Besides being read-only, the memo is left out of the Tab order.
    EXPECT_FALSE(widget("memoHead")->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(window->visible("labelPayerLoad"));
    EXPECT_EQ(widget<QLineEdit>("editHttpResTime")->text(), "2000");
}

TEST_F(IdentityCardWindowTest, TheOperatorCanNeitherToggleNorFocusTheIdentitySwitches) {
    window->show();
    QApplication::setActiveWindow(window);
    // The first showing's loader keeps the cards disabled until it ends.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The test runs on the thread that owns the widgets, so it has to process events itself while
    // it waits. The deadline turns a loader that never ends into a failure instead of a hang.
    while (presenter->slotBusy(zelvo::forms::TaskSlot::Task) && std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(presenter->slotBusy(zelvo::forms::TaskSlot::Task));
    // Logged in, on the identity page.
    window->setVisible("panelLogin", false);
    window->setActiveCard("cpanelConfig", 2);
    window->setActiveCard("cpanelId", 0);
    // Both events go straight to the widget, so the position of the window does not matter. The
    // release carries NoButton as its pressed buttons, because the left one is already up by then.
    const auto click = [](QWidget* target) {
        const QPointF at = QRectF(target->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
    const auto space = [](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
    // The same click turns an ordinary switch, whose change then runs as a task with the switch disabled.
    presenter->setModel(model.get());
    // This is the control for the checks below: if the made-up click did not work at all, the
    // identity switches would stay unchanged for the wrong reason.
    auto* exception = widget<ToggleSwitch>("swException");
    click(exception);
    EXPECT_TRUE(exception->isChecked());
    // Checked before any events are processed, while the task started by the click still holds the
    // switch disabled.
    EXPECT_FALSE(exception->isEnabled());
    const auto taskEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (presenter->slotBusy(zelvo::forms::TaskSlot::Task) && std::chrono::steady_clock::now() < taskEnd)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(exception->isEnabled());
    EXPECT_TRUE(exception->isChecked());
    EXPECT_TRUE(errors.calls.empty());
    for (const char* name : {"swPayer", "swPortable"}) {
        auto* sw = widget<ToggleSwitch>(name);
        ASSERT_NE(sw, nullptr) << name;
        // The state alone is not enough: if the click and the space bar both toggled the switch,
        // it would end up where it began. The counter would show 2.
        int operatorSwitches = 0;
        QObject::connect(sw, &ToggleSwitch::switchedByOperator, [&] { ++operatorSwitches; });
        // The loader may have set it either way.
        const bool before = sw->isChecked();
        click(sw);
        space(sw);
        EXPECT_EQ(sw->isChecked(), before) << name;
        EXPECT_EQ(operatorSwitches, 0) << name;
        EXPECT_EQ(sw->focusPolicy(), Qt::NoFocus) << name;
        // The program sets them.
        window->setChecked(name, !before);
        EXPECT_EQ(window->checked(name), !before) << name;
    }
    // Tabbing through the whole dialog never lands on them.
    widget("editHttpResTime")->setFocus();
    QStringList reached;
    // Each Tab goes to the control that has the focus at that moment, so the walk follows the
    // dialog's own order and may go round several times.
    for (int i = 0; i < 200; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
        if (QWidget* next = QApplication::focusWidget()) reached.append(next->objectName());
    }
    // Shows that the walk did pass through the identity page; without it, the absence of the other
    // two switches would prove nothing.
    EXPECT_TRUE(reached.contains("swException")) << reached.join(' ').toStdString();
    EXPECT_FALSE(reached.contains("swPayer"));
    EXPECT_FALSE(reached.contains("swPortable"));
}

TEST_F(IdentityCardWindowTest, ThePasswordIsMaskedAndNeverTraced) {
    test_support::ScriptedUi ui;
    EXPECT_EQ(widget<QLineEdit>("editCertPass")->echoMode(), QLineEdit::Password);
    window->setText("editCertPass", "tajne");
    EXPECT_EQ(window->text("editCertPass"), "tajne");
    const std::string trace = ui.trace();
    // "tajne" has five letters and the trace shows asterisks in their place. The second search
    // makes sure that the text does not appear anywhere else in the trace either.
    EXPECT_NE(trace.find("editCertPass\t*****"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("tajne"), std::string::npos) << trace;
}

TEST_F(IdentityCardWindowTest, PathsReachTheImportAsTheFileSystemSpellsThem) {
    // The name has a space and accented letters on purpose: "á" is two bytes in UTF-8 but one in
    // Windows-1250, so a path sent through that codec would name a different folder.
    const std::filesystem::path folder = std::filesystem::path(dir) / "Účty á";
    fillPage(folder);
    EXPECT_EQ(window->filePath("editAuthPath"), (folder / "auth.xml").string());
    // A path edit gives its path as bytes both ways, never through the Windows-1250 codec.
    EXPECT_EQ(window->text("editAuthPath"), window->filePath("editAuthPath"));
    // Opening the files is the real proof, as it works only when both paths still match the names
    // on disk.
    EXPECT_NE(presenter->identityCard().openImportFiles(), nullptr);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(IdentityCardWindowTest, TheLoadButtonShowsTheImportAndReportsOtherFailures) {
    presenter->setModel(model.get());
    fillPage(std::filesystem::path(dir) / "files");
    widget<QAbstractButton>("btnLoadImport")->click();
    const auto report = window->lines("memoAuth");
    // Fatal, because front() on an empty report would be undefined.
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), u"Vstupné údaje sú platné");
    EXPECT_EQ(window->lines("memoHead").front(), u"Predajňa Žilina");
    EXPECT_TRUE(window->checked("swPayer"));
    EXPECT_FALSE(window->checked("swPortable"));
    EXPECT_TRUE(errors.calls.empty());
    // A failure outside the runtime-error family leaves the handler for the error box.
    delete widget("memoHead");
    widget<QAbstractButton>("btnLoadImport")->click();
    // The failure has to arrive at the ErrorUi owner exactly once, while the presenter's own boxes
    // stay unused.
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].kind, "error");
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
