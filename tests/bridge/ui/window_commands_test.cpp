// The window commands of the tray menu with recording forms: modal open, refocus of an open form,
// nothing while the load runs, the money operations by Tag, the main window to the tray and back.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <cstdlib>

#include "bridge/core/Languages.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/ShellMain.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/TrayHost.h"
#include "tests/bridge/ui/UntranslatedFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/RecordingView.h"

namespace {

using test_support::RecordingFormWindow;
using zelvo::forms::MainPresenter;

// The presenter is built in SetUp on the members declared above it, so it comes last here and is
// destroyed before them.
class WindowCommandsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test_support::useUntranslatedFolder(dir);
        platform::setUiDispatcher(&dispatcher);
        presenter = std::make_unique<MainPresenter>(window, boxes, tray, shell, nullptr);
        // The five forms are told apart only by their position in this list. The last entry opens
        // the money operations in a given mode; here it just notes the mode and leaves the form's
        // visible flag alone.
        presenter->setOperatorWindows(
            {&mincovka, &info, &operations, &config, &location, [this](int mode) { modes.push_back(mode); }});
        zelvo::ui::connectWindowCommands(window, *presenter);
    }
    void TearDown() override {
        // The presenter goes while the dispatcher is still installed; the global pointer is
        // cleared next, before the dispatcher member dies, and the variable is removed so that no
        // later test inherits this folder.
        presenter.reset();
        platform::setUiDispatcher(nullptr);
        unsetenv(platform::kProgramDirVariable);
    }
    // The name must be that of an action under the tray menu: findChild gives null for any other,
    // and the trigger would then run on null.
    void click(const char* name) { window.trayMenu()->findChild<QAction*>(name)->trigger(); }

    QTemporaryDir dir;
    platform::qt::QtDispatcher dispatcher;
    zelvo::ui::MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    RecordingFormWindow mincovka, info, operations, config, location;
    std::vector<int> modes;
    std::unique_ptr<MainPresenter> presenter;
};

TEST_F(WindowCommandsTest, EachItemOpensItsFormModallyOrBringsItBack) {
    const struct {
        const char* item;
        RecordingFormWindow* form;
        // How often one click brings the main window back: 1 for Konfigurcia1, so its two clicks
        // below give 2, and 0 for the others.
        int restoresMain;
    } cases[] = {{"Poloha1", &location, 0},
                 {"Mincovka1", &mincovka, 0},
                 {"Info1", &info, 0},
                 {"Konfigurcia1", &config, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The tray is shared by the cases and starts again from zero; each form belongs to one
        // case, so its counters need no reset.
        tray.restored = 0;
        click(c.item);
        EXPECT_EQ(c.form->shownModal, 1);
        EXPECT_EQ(c.form->restored, 0);
        c.form->visible = true;
        click(c.item);
        EXPECT_EQ(c.form->shownModal, 1);
        EXPECT_EQ(c.form->restored, 1);
        EXPECT_EQ(tray.restored, 2 * c.restoresMain);

        // While the load runs: nothing opens.
        c.form->visible = false;
        // The form is marked closed first, so without the flag this third click would open it
        // again and shownModal would reach 2.
        presenter->loading = true;
        click(c.item);
        presenter->loading = false;
        EXPECT_EQ(c.form->shownModal, 1);
        EXPECT_EQ(c.form->restored, 1);
    }
}

TEST_F(WindowCommandsTest, TheMoneyOperationItemsOpenTheFormInTheOperationOfTheirTag) {
    for (const char* item : {"Vklad1", "Vber1", "hradafaktry1", "Stornofaktry1"}) click(item);
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3}));
    // Open already: back to the front in its current operation, whichever item.
    operations.visible = true;
    // The last recorded mode is 3, and Vklad1 stands for 0: its click adds no mode, so it cannot
    // switch a form that is already open.
    click("Stornofaktry1");
    click("Vklad1");
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(operations.restored, 2);
}

TEST_F(WindowCommandsTest, MinimisingGoesToTheTrayWithItsBalloonAndADoubleClickBringsItBack) {
    window.show();
    // No event loop runs in this test, so the change of state must reach the tray within this very
    // call.
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(tray.wentToTray, 1);
    EXPECT_EQ(tray.balloons,
              (std::vector<std::pair<std::string, std::string>>{{"RX 7100", "App runs in background"}}));
    emit window.trayHost().doubleClicked();
    EXPECT_EQ(tray.restored, 1);
}

}  // namespace
