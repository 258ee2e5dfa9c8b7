// The tray commands clicked in the main window's menu, on the real model against the simulated PPEKK,
// with the form layer's trace and answer script and a recording web opener: the saving guard, the
// commands in the PPEKK's log, the printer connection, the CHDU text, the correction, the support tool
// and STOP PPEKK.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/device/PpekkProcess.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/QtServices.h"
#include "bridge/ui/TrayCommands.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/TrayHost.h"
#include "platform/qt/UiAnswers.h"
#include "platform/qt/UiTrace.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/Calendar.h"

namespace {

using namespace std::chrono_literals;
using zelvo::ui::TrayCommands;
using Lines = std::vector<std::string>;
using model_test::exists;
using model_test::readFile;
using model_test::writeFile;

// Drives the tray commands end to end: a test triggers a named menu action, the connected slot
// runs the handler, and the handler works through the main presenter and a real model on the
// simulated device. Results are read back from three places: the simulator's command log, the
// trace file that the form layer writes, and the list of addresses the shell was asked to open.
// The trace and the list grow through a whole test, so counts after a second click include the
// first one. The saving flag is shared with the commands by a callback, so a test may change it at
// any moment after the set-up.
class TrayCommandsSimTest : public model_test::ModelSimTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    // The order follows the references: the tray needs the window, the presenter needs window,
    // boxes, tray and shell, and the commands need the presenter. Trace and answer files are set
    // before the first form exists.
    void SetUp() override {
        ModelSimTest::SetUp();
        platform::setUiDispatcher(&qtDispatcher);
        platform::qt::UiTrace::setFile(QString::fromStdString(file("trace.txt")));
        writeFile(file("answers.txt"), "");
        platform::qt::UiAnswers::setFile(QString::fromStdString(file("answers.txt")));
        zelvo::ui::installErrorBoxes();
        window = std::make_unique<zelvo::ui::MainWindow>();
        tray = std::make_unique<zelvo::ui::QtTray>(window->trayHost());
        // The opener records the address and reports success, so no browser is started by a test.
        shell = std::make_unique<zelvo::ui::QtShell>(platform::qt::ShellCalls([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        }));
        main = std::make_unique<zelvo::forms::MainPresenter>(*window, boxes, *tray, *shell, nullptr);
        main->setModel(
            zelvo::forms::zelvoModelFactory(client())(settings, [](const zelvo::core::FullInfo&) {}));
        commands = std::make_unique<TrayCommands>(*main, [this] { return saving; });
        zelvo::ui::connectTrayCommands(*window, *commands);
        // Drops what the set-up itself sent to the device, so that a test sees only the commands
        // of its own clicks.
        sim.clear();
    }
    // Takes the objects down in the reverse order of their references. The model is taken out and
    // destroyed while the presenter still exists, and the base class gets its own dispatcher back
    // before its TearDown runs.
    void TearDown() override {
        commands.reset();
        // The check covers a set-up that stopped before the presenter was made.
        if (main) main->takeModel().reset();
        main.reset();
        shell.reset();
        tray.reset();
        window.reset();
        platform::qt::UiTrace::setFile({});
        platform::qt::UiAnswers::setFile({});
        platform::setUiDispatcher(&dispatcher);
        ModelSimTest::TearDown();
    }

    // Triggers the action itself, so the connection made by connectTrayCommands is tested too. The
    // name must be the object name of an action in the menu, because the result of the search is
    // used unchecked.
    void click(const char* item) { window->trayMenu()->findChild<QAction*>(item)->trigger(); }
    // The trace's lines of this kind ("box", "balloon", "open", "tray"), without the kind.
    Lines traced(const std::string& kind) const {
        std::istringstream in(readFile(file("trace.txt")));
        Lines found;
        // Only lines that begin with the kind and a tab count: "box\terror\tTitle" is returned for
        // "box" as "error\tTitle".
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kind + "\t", 0) == 0) found.push_back(line.substr(kind.size() + 1));
        return found;
    }
    // Codes of the commands the PPEKK received, variable reads as "read <name>".
    Lines received() const {
        Lines codes;
        for (const auto& c : sim.commands()) {
            std::ostringstream code;
            // A variable read is shortened to its name and any other code is written in
            // hexadecimal, so 0x50 with the fields X and 4 becomes "50 X 4".
            if (c.code == 0x92 && !c.fields.empty())
                code << "read " << c.fields[0];
            else
                code << std::hex << int(c.code);
            // The condition on the code keeps this loop from running for reads, whose name is
            // already written.
            for (std::size_t i = c.code == 0x92 ? 1 : 0; c.code != 0x92 && i < c.fields.size(); ++i)
                code << " " << c.fields[i];
            codes.push_back(code.str());
        }
        return codes;
    }

    platform::qt::QtDispatcher qtDispatcher;
    zelvo::ui::QtBoxes boxes;
    // Later members are built on earlier ones, so they are reset from the last to the first.
    std::unique_ptr<zelvo::ui::MainWindow> window;
    std::unique_ptr<zelvo::ui::QtTray> tray;
    std::unique_ptr<zelvo::ui::QtShell> shell;
    std::unique_ptr<zelvo::forms::MainPresenter> main;
    std::unique_ptr<TrayCommands> commands;
    std::vector<std::string> opened;
    bool saving = false;
};

TEST_F(TrayCommandsSimTest, WhileSavingTheGuardedCommandsReachNothingButThePagesStillOpen) {
    saving = true;
    for (const char* item : {"Kpiaposledndoklad1", "PripojenieKV71001", "CHDUInfo1", "Otvoreniezsuvky1",
                             "mitemPrintOff", "mitemSendOff"})
        click(item);
    // The parentheses matter: this is six copies of one line, one for each guarded item clicked.
    EXPECT_EQ(traced("box"), Lines(6, "information\tRX7100\tPlease wait until saving is finished\tok"));
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(traced("balloon").empty());

    for (const char* item : {"Servisnpodpora1", "Overeniedokladu1"}) click(item);
    // Called on the commands directly, unlike the two menu items before it.
    commands->linkZelvoClick();
    EXPECT_EQ(opened,
              (Lines{zelvo::forms::texts::kSupportToolDownload, zelvo::forms::texts::kReceiptVerificationPage,
                     zelvo::forms::texts::kMakerPage}));
    // Still the six boxes from the guarded clicks, so opening the pages added none.
    EXPECT_EQ(traced("box").size(), 6u);
}

TEST_F(TrayCommandsSimTest, EachDeviceCommandReachesThePpekk) {
    // The whole list of received codes is compared, so an additional read or a repeated command
    // fails the case as well as a missing one.
    const struct {
        const char* item;
        Lines sent;
    } cases[] = {
        {"Kpiaposledndoklad1", {"2a"}},
        {"Otvoreniezsuvky1", {"c7 ~1B~70~00~20~80", "c7 ~1B~70~01~20~80"}},
        {"mitemPrintOff", {"a8"}},
        {"mitemSendOff", {"a2"}},
        {"menuItemXReport", {"50 X 4"}},
        {"menuItemDailyReport", {"50 Z 4"}},
        // Without the bridge's sales database there is no monthly report at all.
        {"menuItemMonthlyReport", {}},
        {"Zruparagon1", {"2b 0 Ukoncenie blocku"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        sim.clear();
        click(c.item);
        EXPECT_EQ(received(), c.sent);
    }
    EXPECT_TRUE(traced("box").empty());
}

TEST_F(TrayCommandsSimTest, CancelOfTheParagonWaitsForNoBillHoldingTheDevice) {
    // The first promise tells the test that the device is taken, the second tells the thread to
    // let it go. Without the first, the click could come before the thread holds the device.
    std::promise<void> held, release;
    std::thread bill([&] {
        const auto device = main->modelPort()->model()->tryDeviceUse();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The device is released only after this call returns. A handler that waited for the device
    // would therefore hang here instead of failing an expectation.
    click("Zruparagon1");
    release.set_value();
    // The thread uses both promises by reference, so it must end before they do.
    bill.join();
    EXPECT_TRUE(sim.commands().empty());
    const Lines boxes = traced("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("error\tRX8200 Error\tPokladnica pr", 0), 0u) << boxes[0];
}

TEST_F(TrayCommandsSimTest, PrinterConnectionWithThePpekkDownShowsOnlyTheReadinessNotices) {
    disconnect();
    click("PripojenieKV71001");
    EXPECT_EQ(traced("box"), (Lines{"notice\tRX7100\tRX7100 nemá TCP pripojenia na QORV PPEKK\tok",
                                    "notice\tRX7100\tCHDU nie je pripojené/nastavené k QORV PPEKK\tok"}));
    EXPECT_TRUE(traced("balloon").empty());
    // Index 1 is what remains when the connection is not made; a successful one sets 0, as the
    // next test shows.
    EXPECT_EQ(window->trayHost().iconIndex(), 1);
    EXPECT_FALSE(exists(file("exe") + "/Sales/sales.db"));
}

TEST_F(TrayCommandsSimTest, PrinterConnectionReadsTheStatusAfterItsBalloonAndEnables) {
    sim.readyForReceipts();
    click("PripojenieKV71001");
    EXPECT_EQ(traced("balloon"), Lines{"Printer Connection\tPrinter Connected"});
    EXPECT_TRUE(traced("box").empty());
    EXPECT_EQ(window->trayHost().iconIndex(), 0);
    EXPECT_TRUE(exists(file("exe") + "/Sales/sales.db"));
    EXPECT_EQ(window->text("StatusBar1Panel1"), "Connected");
    // Not into info.txt: a bill handed over while the PPEKK was down waits for its own answer there.
    EXPECT_FALSE(exists(file("info") + "/info.txt"));

    // A refused status read leaves the handler after the balloon, which set the normal icon: the
    // database is not re-opened.
    std::filesystem::remove_all(file("exe") + "/Sales");
    // Puts the other icon back by hand, so that finding 0 afterwards proves the second click set
    // it.
    window->trayHost().setIconIndex(1);
    sim.refuseVariable("E21", 30);
    click("PripojenieKV71001");
    // One balloon from each click, since the trace is not cleared in between.
    EXPECT_EQ(traced("balloon").size(), 2u);
    EXPECT_EQ(window->trayHost().iconIndex(), 0);
    // The device client's error went on to the guarded slot, which shows it in the error box.
    const Lines boxes = traced("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("error\tRX8200 Error\t", 0), 0u) << boxes[0];
    EXPECT_FALSE(exists(file("exe") + "/Sales/sales.db"));
}

TEST_F(TrayCommandsSimTest, ChduInformationWithFewerFieldsAndNoDialogWhenTheCountFails) {
    // The answer carries only three values after its name. They fill name, version and last
    // receipt, and the two capacity lines keep their labels with nothing behind them.
    sim.variable("B11", "B11;CHDU-1;2.0;17");
    sim.variable("B21", "B21;3");
    click("CHDUInfo1");
    EXPECT_EQ(traced("box"), Lines{"message\tbridge_ui_tests\tname:\\t\\tCHDU-1\\r\\nversion:\\t\\t2.0\\r\\n"
                                   "last receipt:\\t17\\r\\ncapacity:\\t\\t\\r\\nfree capacity:\\t\\r\\n"
                                   "Offline count: 3\tok"});

    sim.refuseVariable("B21", 30);
    click("CHDUInfo1");
    const Lines boxes = traced("box");
    // The first box is the dialog of the earlier click. The failed count adds only the error, so
    // the record that was read before it is not shown on its own.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("error\tRX8200 Error\t", 0), 0u) << boxes[1];
}

TEST_F(TrayCommandsSimTest, CorrectionSendsTheEmptyThenTheDatedTextRetriedOnce) {
    auto time = std::chrono::system_clock::from_time_t(test_support::localTime(2026, 12, 12, 9, 38, 5));
    // The clock moves on before it answers: set to 9:38:05, it gives 9:38:06 on the first reading
    // and 9:38:07 on the second. A retry that reused the first stamp would be noticed.
    commands->now = [&time] { return time += 1s; };
    sim.refuse(0x95, 3);
    click("OpravaDokladu1");
    Lines texts;
    for (const auto& c : sim.commands())
        if (c.code == 0x95) texts.push_back(c.fields.empty() ? "" : c.fields[0]);
    // Only neighbouring equal texts are merged, so resent commands collapse into one while two
    // different stamps both stay.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());  // the client's own rerun
    EXPECT_EQ(texts, (Lines{"", "12122026093806", "12122026093807"}));
    EXPECT_TRUE(traced("box").empty());
}

TEST_F(TrayCommandsSimTest, SupportToolStartsFromTheProgramFolderOnly) {
    const std::string marker = file("started");
    // The script leaves a file behind as proof that it really ran. The path is in single quotes so
    // that spaces in it do no harm.
    const std::string script = "#!/bin/sh\ntouch '" + marker + "'\n";
    // In the current folder only: the download address.
    writeFile(dir + "/remsup", script);
    ::chmod((dir + "/remsup").c_str(), 0755);
    click("Servisnpodpora1");
    EXPECT_EQ(opened, Lines{zelvo::forms::texts::kSupportToolDownload});

    writeFile(file("exe") + "/remsup", script);
    ::chmod((file("exe") + "/remsup").c_str(), 0755);
    click("Servisnpodpora1");
    // The one address is from the first click; this time the tool was started instead.
    EXPECT_EQ(opened.size(), 1u);
    // The tool runs as a process of its own, so its mark is awaited for up to 500 times 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && !exists(marker); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(exists(marker));
}

// Running: alive and not a zombie.
bool running(pid_t pid) {
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain some, hence the search for the last one. In "4711 (sleep) S" the parenthesis is at
    // 11 and the letter at 13.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    // A killed process that its parent has not yet waited for still has an entry with state Z, and
    // counts as ended here. Text without a parenthesis or too short also gives false.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST_F(TrayCommandsSimTest, StopPpekkEndsTheGroupOfItsPidFileAndShowsNothing) {
    const std::string ppekk = file("exe") + "/PPEKK";
    std::filesystem::create_directories(ppekk);
    // The shell writes its own number and then becomes sleep through exec, so the number read
    // below is that of the process that must end.
    writeFile(ppekk + "/EKasaPPEKK_2.sh", "echo $$ > \"" + ppekk + "/started.pid\"\nexec sleep 60\n");
    zelvo::device::PpekkStartOptions options;
    options.settleDelay = 0ms;
    zelvo::device::startPpekk(zelvo::device::DeviceClock::system(), options);
    pid_t pid = 0;
    // The script writes its file some time after the start, so the test polls until a positive
    // number can be read.
    for (int i = 0; i < 500 && pid <= 0; ++i) {
        std::istringstream(readFile(ppekk + "/started.pid")) >> pid;
        if (pid <= 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(running(pid));

    click("STOPPPEKK1");
    // The end of the process may be seen only a little after the click, so it too is awaited for
    // up to about five seconds.
    for (int i = 0; i < 500 && running(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running(pid));
    EXPECT_FALSE(exists(ppekk + "/ppekk.pid"));
    EXPECT_TRUE(traced("box").empty());
    // Again, with nothing running: nothing happens.
    click("STOPPPEKK1");
    EXPECT_TRUE(traced("box").empty());
}

}  // namespace
