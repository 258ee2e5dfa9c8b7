// The tray menu's device, report and PPEKK commands on a scripted model: the saving guard, what each
// handler catches and where a failure goes, the printer connection's order, the CHDU text, the dated
// correction and its one retry, the support tool of the program folder, the overview.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/core/Languages.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/ui/TrayCommands.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/bridge/ui/UntranslatedFolder.h"
#include "tests/support/Calendar.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/RecordingView.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;

namespace {

using test_support::BoxCall;
using test_support::FakeModelPort;
using test_support::RecordingFormWindow;
using zelvo::forms::MainPresenter;
using zelvo::ui::TrayCommands;
using Calls = std::vector<std::string>;
using Handler = void (TrayCommands::*)();

// Calls the handlers directly on a presenter whose view, boxes, tray and shell only record, and
// whose model is a scripted port. The port notes each operation in its call list and passes the
// name to the fault hook, which may throw; that is how a test makes a chosen step fail. Tests then
// compare the call list with the recorded boxes, balloons and started programs. No guarded slot
// stands around the handlers here, so what they do not catch reaches the test. The presenter owns
// the port, and the fixture's pointer to it is valid only until a test takes the model away.
class TrayCommandsTest : public testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion leaves SetUp at once, and TearDown copes with that because resetting
        // empty pointers does nothing.
        ASSERT_TRUE(dir.isValid());
        test_support::useUntranslatedFolder(dir);
        platform::setUiDispatcher(&dispatcher);
        main = std::make_unique<MainPresenter>(view, boxes, tray, shell, nullptr);
        auto fake = std::make_unique<FakeModelPort>();
        // The plain pointer is kept before ownership moves to the presenter, as the tests still
        // have to script the port and read its calls.
        port = fake.get();
        main->setModel(std::move(fake));
        // The flag is read through the fixture at the time of a command, so a test may set it
        // after this point.
        commands = std::make_unique<TrayCommands>(*main, [this] { return saving; });
        commands->overview = &overview;
    }
    // The commands hold a reference to the presenter and go first. The dispatcher is a member of
    // the fixture, so the global pointer to it is cleared before the fixture ends, and the
    // environment variable is removed because it would outlast the test.
    void TearDown() override {
        commands.reset();
        main.reset();
        platform::setUiDispatcher(nullptr);
        unsetenv(platform::kProgramDirVariable);
    }
    // Throws `failure` from the operation of that name.
    void failOn(const std::string& operation, std::function<void()> failure) {
        // Replaces any earlier hook and keeps its own copies of the name and the action. The name
        // must match the port's text exactly, arguments included: "correctDocument " with its
        // final space is the correction with an empty text and does not match a dated one.
        port->fault = [operation, failure](const std::string& called) {
            if (called == operation) failure();
        };
    }
    // Returns a copy, and needs the model to be still in place.
    Calls calls() const { return port->calls; }

    QTemporaryDir dir;
    platform::qt::QtDispatcher dispatcher;
    test_support::RecordingView view;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    RecordingFormWindow overview;
    std::unique_ptr<MainPresenter> main;
    // Not owned; it dangles once the model has been taken out and destroyed.
    FakeModelPort* port = nullptr;
    std::unique_ptr<TrayCommands> commands;
    bool saving = false;
};

// The full box expected from a guarded command, so kind and title are checked along with the text.
const BoxCall kStillSaving{"information", "RX7100", "Please wait until saving is finished"};

struct Guarded {
    const char* name;
    Handler handler;
};
// The commands that ask the saving flag first. The others run while a save is in progress.
const Guarded kGuarded[] = {
    {"copy", &TrayCommands::Kpiaposledndoklad1Click},
    {"connect", &TrayCommands::PripojenieKV71001Click},
    {"chdu", &TrayCommands::CHDUInfo1Click},
    {"drawer", &TrayCommands::Otvoreniezsuvky1Click},
    {"print offline", &TrayCommands::mitemPrintOffClick},
    {"send offline", &TrayCommands::mitemSendOffClick},
};

// The commands that work on the model.
const Handler kModelCommands[] = {
    &TrayCommands::Kpiaposledndoklad1Click,  &TrayCommands::PripojenieKV71001Click,
    &TrayCommands::CHDUInfo1Click,           &TrayCommands::Otvoreniezsuvky1Click,
    &TrayCommands::mitemPrintOffClick,       &TrayCommands::mitemSendOffClick,
    &TrayCommands::Zruparagon1Click,         &TrayCommands::Synchronize1Click,
    &TrayCommands::OpravaDokladu1Click,      &TrayCommands::menuItemXReportClick,
    &TrayCommands::menuItemDailyReportClick, &TrayCommands::menuItemMonthlyReportClick};

TEST_F(TrayCommandsTest, WhileSavingTheDeviceCommandsShowOnlyTheGuardBoxAlsoWithoutAModel) {
    saving = true;
    for (const bool withModel : {true, false}) {
        // The model cannot be put back, so the round without it has to be the second one. It shows
        // that the guard is asked before the model is looked for.
        if (!withModel) main->takeModel().reset();
        for (const auto& g : kGuarded) {
            SCOPED_TRACE(std::string(g.name) + (withModel ? "" : " without a model"));
            // Cleared for each command, so that each must show its own box exactly once.
            boxes.calls.clear();
            ((*commands).*g.handler)();
            EXPECT_EQ(boxes.calls, std::vector<BoxCall>{kStillSaving});
            // Without the model the port no longer exists, so its calls may be read only in the
            // first round.
            if (withModel) {
                EXPECT_EQ(calls(), Calls{});
            }
        }
    }
    EXPECT_TRUE(tray.balloons.empty());
}

TEST_F(TrayCommandsTest, WhileTheLoadStillRunsNoCommandReachesTheModel) {
    // The load thread has stored the model but still uses it for its own steps.
    main->loading = true;
    // All twelve handlers have to return before their first operation, and without telling the
    // operator anything.
    for (const Handler handler : kModelCommands) ((*commands).*handler)();
    EXPECT_EQ(calls(), Calls{});
    EXPECT_TRUE(boxes.calls.empty());
    main->loading = false;
}

TEST_F(TrayCommandsTest, WhileSavingThePagesAndTheOtherCommandsStillRun) {
    saving = true;
    // The program folder holds no tool in this test, so the command falls back to the download
    // page.
    commands->Servisnpodpora1Click();
    commands->linkZelvoClick();
    commands->Overeniedokladu1Click();
    EXPECT_EQ(shell.opened, (Calls{zelvo::forms::texts::kSupportToolDownload, zelvo::forms::texts::kMakerPage,
                                   zelvo::forms::texts::kReceiptVerificationPage}));
    commands->Zruparagon1Click();
    commands->menuItemXReportClick();
    commands->OpravaDokladu1Click();
    // The first two entries show that the cancel and the report reached the model in the order of
    // the clicks. For the correction after them, only the absence of a box is checked.
    EXPECT_EQ(calls().front(), "destroyParagon");
    EXPECT_EQ(calls()[1], "printIntermediateReport");
    EXPECT_TRUE(boxes.calls.empty());
}

// Where a failure of the model goes: the window's error display (which also switches the bridge), the
// error box alone, nowhere, or out of the handler to the guarded slot.
enum class Outcome { windowError, errorBox, silent, escapes };

TEST_F(TrayCommandsTest, EachHandlerCatchesWhatItShouldAndRoutesIt) {
    // Three kinds of failure separate the handlers' catch clauses: an error with a code, a plain
    // device error, and an int that belongs to no exception class and is caught only by a
    // catch-all. The same operation can therefore end differently: a receipt copy shows the first
    // kind in the window but lets the second out.
    const auto fm = [] { throw FmException(-1120, "busy"); };
    const auto device = [] { throw zelvo::core::Error("link down"); };
    const auto foreign = [] { throw 7; };
    const struct {
        const char* name;
        // The operation in each row is the one the hook fails; those before it in the same handler
        // succeed. In the row for the offline count, for example, the record has already been read
        // when the failure comes.
        Handler handler;
        const char* operation;
        std::function<void()> failure;
        Outcome outcome;
    } cases[] = {
        {"copy fm", &TrayCommands::Kpiaposledndoklad1Click, "printLastReceiptCopy", fm, Outcome::windowError},
        {"copy device", &TrayCommands::Kpiaposledndoklad1Click, "printLastReceiptCopy", device,
         Outcome::escapes},
        {"drawer fm", &TrayCommands::Otvoreniezsuvky1Click, "openDrawer", fm, Outcome::escapes},
        {"print offline device", &TrayCommands::mitemPrintOffClick, "printOfflineReceipts", device,
         Outcome::errorBox},
        {"print offline foreign", &TrayCommands::mitemPrintOffClick, "printOfflineReceipts", foreign,
         Outcome::escapes},
        {"chdu record", &TrayCommands::CHDUInfo1Click, "getChduInfo", device, Outcome::windowError},
        {"chdu count", &TrayCommands::CHDUInfo1Click, "getOfflineReceiptCount", fm, Outcome::windowError},
        {"send offline device", &TrayCommands::mitemSendOffClick, "sendOfflineReceipts", device,
         Outcome::errorBox},
        {"cancel paragon", &TrayCommands::Zruparagon1Click, "destroyParagon", device, Outcome::escapes},
        {"synchronise check", &TrayCommands::Synchronize1Click, "hasInvalidReceiptsPending", device,
         Outcome::escapes},
        {"synchronise", &TrayCommands::Synchronize1Click, "synchronizeSales", fm, Outcome::windowError},
        {"x report", &TrayCommands::menuItemXReportClick, "printIntermediateReport", device,
         Outcome::windowError},
        {"daily report", &TrayCommands::menuItemDailyReportClick, "printDailyReport", fm,
         Outcome::windowError},
        {"monthly report", &TrayCommands::menuItemMonthlyReportClick, "printMonthlyReport", device,
         Outcome::windowError},
        {"report foreign", &TrayCommands::menuItemDailyReportClick, "printDailyReport", foreign,
         Outcome::escapes},
        {"correction", &TrayCommands::OpravaDokladu1Click, "correctDocument ", device, Outcome::silent},
        {"connect status fm", &TrayCommands::PripojenieKV71001Click, "tryGetFullInfo(force)", fm,
         Outcome::windowError},
        {"connect status device", &TrayCommands::PripojenieKV71001Click, "tryGetFullInfo(force)", device,
         Outcome::escapes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port->calls.clear();
        // A switch of the bridge left over from an earlier row would look like the work of the
        // window's error display.
        port->listening.clear();
        boxes.calls.clear();
        failOn(c.operation, c.failure);
        bool escaped = false;
        // The catch-all is needed for the rows that throw an int.
        try {
            ((*commands).*c.handler)();
        } catch (...) {
            escaped = true;
        }
        EXPECT_EQ(escaped, c.outcome == Outcome::escapes);
        // Exactly one error box with this title counts, so a failure shown twice does not pass. It
        // is also false for failures that leave the handler, as nothing here turns them into a
        // box.
        const bool boxShown = boxes.calls.size() == 1 && boxes.calls[0].kind == "error" &&
                              boxes.calls[0].title == "RX8200 Error";
        EXPECT_EQ(boxShown, c.outcome == Outcome::windowError || c.outcome == Outcome::errorBox)
            << testing::PrintToString(boxes.calls.size());
        if (c.outcome == Outcome::silent) {
            EXPECT_TRUE(boxes.calls.empty());
        }
        // Only the window's error display switches the bridge (the printer connection enables it anyway).
        if (c.handler != &TrayCommands::PripojenieKV71001Click) {
            // Tested in both directions: the window's display must switch the bridge, and the
            // error box alone, silence or an escape must not.
            EXPECT_EQ(!port->listening.empty(), c.outcome == Outcome::windowError);
        }
    }
}

TEST_F(TrayCommandsTest, PrinterConnectionShowsTheBalloonBeforeTheReadThenReopensTheDatabaseAndEnables) {
    // Starts from the other icon, so that the 0 expected below is a real change.
    tray.index = 1;
    port->info.number = "42";
    port->info.connected = 1;
    // The hook serves as a probe here and does not throw. Balloons and port calls are kept in
    // separate lists that say nothing about their relative order, so the balloon is counted at the
    // moment the read is made.
    port->fault = [this](const std::string& called) {
        if (called == "tryGetFullInfo(force)") {
            EXPECT_EQ(tray.balloons.size(), 1u);
        }
    };
    commands->PripojenieKV71001Click();
    EXPECT_EQ(calls(), (Calls{"checkQorvState", "testChduConnection", "isPrinterReady",
                              "tryGetFullInfo(force)", "openSalesDatabase", "setListening(on)"}));
    EXPECT_EQ(
        tray.balloons,
        (std::vector<std::pair<std::string, std::string>>{{"Printer Connection", "Printer Connected"}}));
    EXPECT_EQ(tray.index, 0);
    // The number from the status that was read has reached the form.
    EXPECT_EQ(view.text("editBl"), "42");
    EXPECT_TRUE(boxes.calls.empty());

    // A failing read is shown, and the bridge is still switched on after it.
    port->calls.clear();
    // Emptied so that the one balloon counted below belongs to the second run.
    tray.balloons.clear();
    failOn("tryGetFullInfo(force)", [] { throw FmException(-1120, "busy"); });
    commands->PripojenieKV71001Click();
    // The first switch comes from the window's error display and the second from the handler's own
    // last step. Between them the database is opened, so this kind of failure does not end the
    // handler. A device error at the same place leaves it instead, as the table of failures shows.
    EXPECT_EQ(calls(),
              (Calls{"checkQorvState", "testChduConnection", "isPrinterReady", "tryGetFullInfo(force)",
                     "setListening(on)", "openSalesDatabase", "setListening(on)"}));
    EXPECT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.index, 0);
}

TEST_F(TrayCommandsTest, PrinterConnectionStopsAtTheReadinessCheckWithItsNotices) {
    const auto noLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
    const auto noChdu = W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str();
    const auto noPrinter = W1250("Tlačiareň nie je pripravená").str();
    // With link and CHDU both missing, two notices are expected, so the check does not stop at the
    // first thing it finds. A connect attempt that throws gives the same two and nothing more.
    const struct {
        const char* name;
        bool link, chdu, printer;
        bool connectFails;
        std::vector<std::string> notices;
    } cases[] = {
        {"link down", false, false, true, false, {noLink, noChdu}},
        {"connect throws", false, false, true, true, {noLink, noChdu}},
        {"no printer", true, true, false, false, {noPrinter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port->calls.clear();
        boxes.calls.clear();
        // Set before each case; finding 1 again afterwards shows that the icon was left alone.
        tray.index = 1;
        port->qorvState = c.link;
        port->chduConnected = c.chdu;
        port->printerReady = c.printer;
        if (c.connectFails)
            failOn("connectQorv", [] { throw zelvo::core::BatError("no bat"); });
        else
            port->fault = nullptr;
        commands->PripojenieKV71001Click();
        std::vector<std::string> notices;
        for (const auto& box : boxes.calls) notices.push_back(box.kind + " " + box.text);
        std::vector<std::string> expected;
        for (const auto& n : c.notices) expected.push_back("notice " + n);
        EXPECT_EQ(notices, expected);
        EXPECT_TRUE(tray.balloons.empty());
        EXPECT_EQ(tray.index, 1);
        // One copy is kept because calls() returns a new vector each time, and the begin and end
        // given to the count must belong to the same one.
        const Calls made = calls();
        for (const char* never : {"tryGetFullInfo(force)", "openSalesDatabase", "setListening(on)"})
            EXPECT_EQ(std::count(made.begin(), made.end(), never), 0) << never;
    }
}

TEST_F(TrayCommandsTest, ChduInformationShowsFiveLabelledLinesAndTheOfflineCount) {
    // Eleven different values make a wrong position visible. Those shown are at 0, 1, 2, 5 and 6
    // counted from zero; "4", "5" and everything after "900" must not appear in the text.
    port->chduInfo = {"CHDU-1", "2.0", "17", "4", "5", "1000", "900", "8", "9", "10", "11"};
    port->offlineCount = 12;
    commands->CHDUInfo1Click();
    EXPECT_EQ(boxes.calls,
              (std::vector<BoxCall>{{"message", "",
                                     "name:\t\tCHDU-1\r\nversion:\t\t2.0\r\nlast receipt:\t17\r\n"
                                     "capacity:\t\t1000\r\nfree capacity:\t900\r\n"
                                     "Offline count: 12"}}));
    EXPECT_EQ(calls(), (Calls{"getChduInfo", "getOfflineReceiptCount"}));

    // Fields the PPEKK did not send stay empty under their labels.
    std::ostringstream text;
    // Two values for five labels: the positions past the end give an empty text and are not read.
    // There is no line break after the last label, so the dialog adds one before its offline
    // count.
    TrayCommands::chduInfoText(text, {"CHDU-1", "2.0"});
    EXPECT_EQ(text.str(),
              "name:\t\tCHDU-1\r\nversion:\t\t2.0\r\nlast receipt:\t\r\ncapacity:\t\t\r\nfree capacity:\t");
}

TEST_F(TrayCommandsTest, SynchronisationRefusesWhileReceiptsNeedACorrection) {
    port->invalidReceiptsPending = true;
    commands->Synchronize1Click();
    EXPECT_EQ(boxes.calls,
              (std::vector<BoxCall>{
                  {"message", "", W1250("Vykonajte opravu dokladu pred synchronizáciou").str()}}));
    // The question is the only call, so nothing was synchronised before the refusal.
    EXPECT_EQ(calls(), Calls{"hasInvalidReceiptsPending"});

    boxes.calls.clear();
    port->invalidReceiptsPending = false;
    commands->Synchronize1Click();
    EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"message", "", W1250("Synchronizácia dokončená").str()}}));
    // The list was not cleared between the clicks: the first entry belongs to the refused attempt,
    // the other two to the one that went through.
    EXPECT_EQ(calls(), (Calls{"hasInvalidReceiptsPending", "hasInvalidReceiptsPending", "synchronizeSales"}));
}

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    return std::chrono::system_clock::from_time_t(
        test_support::localTime(year, month, day, hour, minute, second));
}

TEST_F(TrayCommandsTest, CorrectionSendsTheEmptyTextThenTheDatedOneRetriedOnceWithANewStamp) {
    // Day, month, four-digit year, hour, minute and second, each padded to full width and in local
    // time: 12 12 2026 09 38 05.
    EXPECT_EQ(TrayCommands::correctionStamp(localTime(2026, 12, 12, 9, 38, 5)), "12122026093805");
    // Two readings are enough for the longest case. The times lie two seconds apart, so the retry
    // can be told from the first attempt by its stamp.
    std::deque<std::chrono::system_clock::time_point> times{localTime(2026, 12, 12, 9, 38, 5),
                                                            localTime(2026, 12, 12, 9, 38, 7)};
    // A failure of the empty text does not stop the dated one and uses up no retry. After two
    // failed dated texts there is no third attempt.
    const struct {
        const char* name;
        std::vector<bool> fails;  // per correction sent, in order
        Calls sent;
    } cases[] = {
        {"all succeed", {}, {"correctDocument ", "correctDocument 12122026093805"}},
        {"empty fails", {true}, {"correctDocument ", "correctDocument 12122026093805"}},
        {"dated retried",
         {false, true},
         {"correctDocument ", "correctDocument 12122026093805", "correctDocument 12122026093807"}},
        {"both dated fail",
         {true, true, true},
         {"correctDocument ", "correctDocument 12122026093805", "correctDocument 12122026093807"}},
    };
    test_support::RecordingLog log;
    // The locator is global, so the log here receives what the handlers write until it is taken
    // out again at the end.
    LogLocator::set(&log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows over all cases, so only the lines added by this one are compared.
        const std::size_t logged = log.lines().size();
        // Each case takes its own copy of the times, because the clock consumes them. There is no
        // third time to hand out, so a handler may read the clock at most twice, and sending the
        // empty text must not read it at all.
        auto clock = times;
        commands->now = [&clock] {
            const auto next = clock.front();
            clock.pop_front();
            return next;
        };
        port->calls.clear();
        std::size_t sent = 0;
        // Failures are chosen by position and not by name: {false, true} lets the empty text pass
        // and refuses the first dated one. The hook refers to variables of this pass of the loop
        // and is replaced in the next.
        port->fault = [&](const std::string&) {
            const std::size_t n = sent++;
            if (n < c.fails.size() && c.fails[n]) throw zelvo::core::Error("refused");
        };
        commands->OpravaDokladu1Click();
        EXPECT_EQ(calls(), c.sent);
        EXPECT_TRUE(boxes.calls.empty());
        // Each failure is logged, though the operator sees none.
        EXPECT_EQ(log.lines().size() - logged,
                  static_cast<std::size_t>(std::count(c.fails.begin(), c.fails.end(), true)));
    }
    // The log is a local variable, so the global pointer must be cleared before it goes out of
    // scope.
    LogLocator::set(nullptr);
}

TEST_F(TrayCommandsTest, SupportToolRunsOnlyAsTheProgramFoldersExecutable) {
    const std::string tool = dir.filePath("remsup").toStdString();
    // The order of the cases matters, as the file is not removed between them: the missing one
    // must come first. The last two differ only in the permission bits.
    const struct {
        const char* name;
        bool present;
        mode_t mode;
        bool started;
    } cases[] = {
        {"missing", false, 0, false},
        {"not executable", true, 0644, false},
        {"executable", true, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.opened.clear();
        shell.started.clear();
        if (c.present) {
            test_support::writeFile(tool, "#!/bin/sh\n");
            ::chmod(tool.c_str(), c.mode);
        }
        commands->Servisnpodpora1Click();
        if (c.started) {
            // One start, with the tool's full path as the whole command and no arguments.
            EXPECT_EQ(shell.started, std::vector<Calls>{{tool}});
            EXPECT_TRUE(shell.opened.empty());
        } else {
            EXPECT_TRUE(shell.started.empty());
            EXPECT_EQ(shell.opened, Calls{zelvo::forms::texts::kSupportToolDownload});
        }
    }
}

TEST_F(TrayCommandsTest, OverviewOpensModallyOrComesBackAndWaitsForTheLoad) {
    main->loading = true;
    commands->menuItemPrehladyClick();
    // The sum is zero only if the window was neither opened nor brought back.
    EXPECT_EQ(overview.shownModal + overview.restored, 0);
    main->loading = false;
    commands->menuItemPrehladyClick();
    EXPECT_EQ(overview.shownModal, 1);
    // The test sets this itself to stand for a window that is still open. The next command must
    // then restore it instead of opening it modally a second time.
    overview.visible = true;
    commands->menuItemPrehladyClick();
    EXPECT_EQ(overview.shownModal, 1);
    EXPECT_EQ(overview.restored, 1);
}

TEST_F(TrayCommandsTest, WithoutAModelTheModelCommandsDoNothing) {
    main->takeModel().reset();
    // The saving flag is off, so the guard is not what stops the first six. Each handler has to
    // find out for itself that there is no model.
    for (const Handler handler : kModelCommands) EXPECT_NO_THROW(((*commands).*handler)());
    // Stopping the PPEKK is not in the list of model commands, so it gets its own check here.
    EXPECT_NO_THROW(commands->STOPPPEKK1Click());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(tray.balloons.empty());
}

}  // namespace
