// The main window as the model's user interface, driven from worker threads on the Qt dispatcher: the
// error table with its boxes, the retry question, the start-up record, the start and end of a bill with
// the forms, the tray menu and the certificate check, and what happens once the dispatcher stopped.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/ui/MainWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/bridge/ui/UntranslatedFolder.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/RecordingView.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;

namespace {

using test_support::BoxCall;
using zelvo::forms::ErrorUi;
using zelvo::forms::MainPresenter;
using namespace std::chrono_literals;

// Runs the main presenter against a real MainWindow from a worker thread while the test thread
// pumps the Qt event loop, then compares what reached the recording boxes, tray, forms, log and
// fake model with the expected lists. SetUp registers the dispatcher and the log globally before
// the presenter is built and given its forms and model. A call enters through fromWorker, and its
// effects are read only after the worker was joined, so the plain recorders need no locks. The
// clock is the member now, and the end of the event loop is a counter, so tests control both.
// Table-driven tests clear the recordings at the top of each row.
class MainWindowUiTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test_support::useUntranslatedFolder(dir);
        platform::setUiDispatcher(&dispatcher);
        LogLocator::set(&log);
        presenter = std::make_unique<MainPresenter>(window, boxes, tray, shell, nullptr);
        presenter->setOperatorWindows({&mincovka, &info, &operations, &config, &location, nullptr});
        presenter->endEventLoop = [this] { ++loopEnded; };
        presenter->systemNow = [this] { return now; };
        auto port = std::make_unique<test_support::FakeModelPort>();
        // The raw pointer is taken before the port is moved into the presenter. The tests read and
        // steer the fake through it, so it may be used only until TearDown resets the presenter.
        model = port.get();
        presenter->setModel(std::move(port));
    }
    // The presenter goes first, while the log and the dispatcher are still registered for whatever
    // its destruction runs. The globals are then cleared because they point at members of this
    // fixture, which die with it.
    void TearDown() override {
        presenter.reset();
        LogLocator::set(nullptr);
        platform::setUiDispatcher(nullptr);
        unsetenv(platform::kProgramDirVariable);
    }

    // Runs `call` on a worker thread and the event loop until it returns; what it throws comes back.
    std::exception_ptr fromWorker(const std::function<void()>& call) {
        // Only the flag has to be atomic, as both threads use it while the worker runs. The
        // exception pointer is written before the flag is set and read after the join, which
        // orders the two accesses.
        std::atomic<bool> done{false};
        std::exception_ptr thrown;
        std::thread worker([&] {
            try {
                call();
            } catch (...) {
                // An exception that left the thread function would end the whole process through
                // std::terminate, so it is carried over to the test thread as a pointer; null
                // means that nothing was thrown.
                thrown = std::current_exception();
            }
            done = true;
        });
        // The wait has to run the event loop: a worker call waiting for the UI thread would never
        // return if this thread went straight to join.
        const bool returned = test_support::spinUntil([&] { return done.load(); });
        if (!returned) dispatcher.stop();  // a stuck worker fails fast instead of hanging the suite
        worker.join();
        EXPECT_TRUE(returned) << "the worker did not return";
        return thrown;
    }
    // The failure is taken by value with its static type E, which is the type the presenter gets
    // to see; passing a base class reference would slice it. The pointer from fromWorker is
    // dropped, so tests that care whether the caller sees an exception use fromWorker directly.
    template <typename E>
    void reportFromWorker(E failure) {
        fromWorker([&] { presenter->error(std::make_exception_ptr(failure)); });
    }

    // Looks for a label first and then for a line edit, so the name has to belong to one of the
    // two kinds; the second lookup is dereferenced without a check.
    QString text(const char* name) const {
        if (auto* label = window.findChild<QLabel*>(name)) return label->text();
        return window.findChild<QLineEdit*>(name)->text();
    }
    bool topMenuEnabled() const {
        for (QAction* item : window.trayMenu()->actions())
            if (!item->isEnabled()) return false;
        return true;
    }
    // Takes the expected state because the two questions differ: formsEnabled(false) demands that
    // all five recorders and the window are disabled, while !formsEnabled(true) would already hold
    // with a single one disabled.
    bool formsEnabled(bool expected) const {
        for (const auto* form : {&mincovka, &info, &operations, &config, &location})
            if (form->enabled != expected) return false;
        return window.isEnabled() == expected;
    }
    platform::qt::ActivityIndicator* indicator() const {
        return window.findChild<platform::qt::ActivityIndicator*>("indicatorProcess");
    }

    QTemporaryDir dir;
    platform::qt::QtDispatcher dispatcher;
    test_support::RecordingLog log;
    zelvo::ui::MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    test_support::RecordingFormWindow mincovka, info, operations, config, location;
    test_support::FakeModelPort* model = nullptr;
    std::unique_ptr<MainPresenter> presenter;
    int loopEnded = 0;
    // A fixed starting point, moved only by the tests, so the time between two checks is exactly
    // the sum of what a test added.
    MainPresenter::CheckTime now{std::chrono::hours(500000)};
};

// Each row reports one failure and checks four effects together. In the table, icon 1 goes with
// listening switched off and icon 0 with listening switched on, while the fatal rows leave both
// alone, set fatalEnd and end the event loop once.
TEST_F(MainWindowUiTest, EachFailureKindGoesToItsBoxAndSwitchesTheBridge) {
    const FmException blocking(-1007, "blocking failure");
    const FmException passing(-1120, "device busy");
    const zelvo::core::TcpError link("link down");
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool localhost;
        std::vector<BoxCall> boxes;
        int icon;                     // -1: untouched
        std::vector<bool> listening;  // what setListening got
        bool fatal;
    };
    // Where the expected text comes from ErrorUi::exceptionText, the row checks which box is used
    // and that the text is passed through, not its wording. The two bat rows carry the same
    // failure and differ only in localhost, which alone selects the message.
    const std::vector<Case> cases{
        {"bat, local",
         std::make_exception_ptr(zelvo::core::BatError("no batch")),
         true,
         {{"notice", "RX7100", "PPEKK bat not found on local machine"}},
         1,
         {false},
         false},
        {"bat, remote",
         std::make_exception_ptr(zelvo::core::BatError("no batch")),
         false,
         {{"notice", "RX7100", "Please run EKasaPPEKK_2.bat on remote machine"}},
         1,
         {false},
         false},
        {"blocking",
         std::make_exception_ptr(blocking),
         true,
         {{"error", ErrorUi::kTitle, "blocking failure"}},
         1,
         {false},
         false},
        {"not blocking",
         std::make_exception_ptr(passing),
         true,
         {{"error", ErrorUi::kTitle, ErrorUi::exceptionText(std::make_exception_ptr(passing))}},
         0,
         {true},
         false},
        {"another instance",
         std::make_exception_ptr(FmException(-1101, "already running")),
         true,
         {{"error", "RX7100 Error", "already running"}},
         -1,
         {},
         true},
        {"library",
         std::make_exception_ptr(FmException(-1102, "library missing")),
         true,
         {{"error", "RX7100 Error", "library missing"}},
         -1,
         {},
         true},
        {"terminate file", std::make_exception_ptr(FmException(-1103, "stop")), true, {}, -1, {}, true},
        {"standard",
         std::make_exception_ptr(std::runtime_error("disk full")),
         true,
         {{"error", ErrorUi::kTitle, "disk full"}},
         0,
         {true},
         false},
        {"device client",
         std::make_exception_ptr(link),
         true,
         {{"error", ErrorUi::kTitle, ErrorUi::exceptionText(std::make_exception_ptr(link))}},
         0,
         {true},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        model->listening.clear();
        model->localhost = c.localhost;
        // No row expects 7, so an icon that was never set can be told from one that was set to 0
        // or 1.
        tray.index = 7;
        // All rows share one presenter, so the flag a fatal row left behind would make the next
        // row fail.
        presenter->fatalEnd = false;
        loopEnded = 0;
        EXPECT_FALSE(fromWorker([&] { presenter->error(c.failure); }));
        EXPECT_EQ(boxes.calls, c.boxes);
        EXPECT_EQ(tray.index, c.icon == -1 ? 7 : c.icon);
        EXPECT_EQ(model->listening, c.listening);
        EXPECT_EQ(presenter->fatalEnd.load(), c.fatal);
        EXPECT_EQ(loopEnded, c.fatal ? 1 : 0);
    }
}

// An int is neither an FmException nor a std::exception, so no branch of the error table takes it.
// It has to come back to the worker with its type kept, and neither a box nor a listening switch
// may have happened on the way.
TEST_F(MainWindowUiTest, AFailureOfAnotherTypePassesThroughUnshown) {
    const auto thrown = fromWorker([&] { presenter->error(std::make_exception_ptr(42)); });
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), int);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(model->listening.empty());
}

// Code -1006 leads to a question instead of an error box. Yes forces a new read, and another -1006
// asks again; no ends in onBillError. A re-read failing with a different code falls back to the
// ordinary table: with -1007 that means an error box, listening off and icon 1.
TEST_F(MainWindowUiTest, TheInfoReadRetryQuestion) {
    const BoxCall question{"question", "RX7100", "Info read has failed,try again?"};
    struct Case {
        const char* name;
        std::deque<bool> answers;
        int failuresAgain;       // re-reads failing with -1006 before one that works
        std::int16_t otherCode;  // 0: the re-read that follows them works
        std::vector<BoxCall> boxes;
        std::vector<std::string> calls;
        int icon;
    };
    const std::vector<Case> cases{
        {"no", {false}, 0, 0, {question}, {"onBillError -1006"}, 1},
        {"yes, read works", {true}, 0, 0, {question}, {"tryGetFullInfo(force)", "setListening(on)"}, 0},
        {"yes, fails again, no",
         {true, false},
         1,
         0,
         {question, question},
         {"tryGetFullInfo(force)", "onBillError -1006"},
         1},
        {"yes, fails again, yes, works",
         {true, true},
         1,
         0,
         {question, question},
         {"tryGetFullInfo(force)", "tryGetFullInfo(force)", "setListening(on)"},
         0},
        {"yes, fails otherwise",
         {true},
         0,
         -1007,
         {question, {"error", ErrorUi::kTitle, "read failed"}},
         {"tryGetFullInfo(force)", "setListening(off)"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        boxes.answers = c.answers;
        model->calls.clear();
        // Counts down across the re-reads of one row. With failuresAgain 1, the first forced read
        // sees 1 and throws -1006, the second sees 0 and goes on to otherCode, where 0 lets the
        // read succeed.
        int again = c.failuresAgain;
        model->fault = [&](const std::string& op) {
            if (op != "tryGetFullInfo(force)") return;
            if (again-- > 0) throw FmException(-1006, "still unreadable");
            if (c.otherCode) throw FmException(c.otherCode, "read failed");
        };
        model->info.uid = "UID-AFTER";
        // Emptied so that the UID of an earlier successful row cannot pass for this one's.
        // UID-AFTER may appear only where the re-read worked, which the rows mark with icon 0.
        window.setText("editUid", "");
        reportFromWorker(FmException(-1006, "Cannot read CHDU serial number"));
        EXPECT_EQ(boxes.calls, c.boxes);
        EXPECT_EQ(model->calls, c.calls);
        EXPECT_EQ(tray.index, c.icon);
        EXPECT_EQ(text("editUid"), c.icon == 0 ? "UID-AFTER" : "");
    }
}

// While loading is set, a report neither shows a box nor touches the model; it only replaces the
// stored failure. Of the two reports here, -1104 is lost and the runtime_error remains for
// pendingStartError.
TEST_F(MainWindowUiTest, WhileTheLoadRunsOnlyTheLastFailureIsKept) {
    presenter->loading = true;
    reportFromWorker(FmException(-1104, "first"));
    reportFromWorker(std::runtime_error("second"));
    presenter->loading = false;
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(model->calls.empty());
    // The inner catch checks the message and throws again, so that the macro can check the type as
    // well.
    EXPECT_THROW(
        try { std::rethrow_exception(presenter->pendingStartError()); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "second");
            throw;
        },
        std::runtime_error);
}

TEST_F(MainWindowUiTest, ABillDisablesEveryFormAndTopMenuItemAndEnablesThemAllAgain) {
    // Disabled before the bill: enabled after it all the same.
    mincovka.enabled = false;
    window.findChild<QAction*>("Info1")->setEnabled(false);
    // Set to 0 so that the 2 after start, and the 0 after end, are both changes made by the
    // presenter.
    tray.index = 0;

    fromWorker([&] { presenter->start(); });
    EXPECT_EQ(tray.index, 2);
    EXPECT_TRUE(formsEnabled(false));
    // Checks item by item, since topMenuEnabled returning false would prove only that one of them
    // is disabled.
    for (QAction* item : window.trayMenu()->actions())
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_EQ(text("labelProcess"), "Receipt is being proccessed");
    EXPECT_FALSE(indicator()->isHidden());
    EXPECT_TRUE(indicator()->isAnimating());
    // The settings dialog's activity replaces the bill's label until the bill ends.
    presenter->animate("Loading configuration");
    EXPECT_EQ(text("labelProcess"), "Loading configuration");

    fromWorker([&] { presenter->end(); });
    EXPECT_EQ(tray.index, 0);
    EXPECT_TRUE(formsEnabled(true));
    EXPECT_TRUE(topMenuEnabled());
    EXPECT_EQ(text("labelProcess"), "");
    EXPECT_TRUE(indicator()->isHidden());
    EXPECT_FALSE(indicator()->isAnimating());
    EXPECT_EQ(location.controls, (std::vector<std::pair<std::string, bool>>{{"btnSave", true}}));

    // A blocking failure during the bill keeps the disabled picture after its end.
    fromWorker([&] {
        presenter->start();
        presenter->error(std::make_exception_ptr(FmException(-1007, "blocked")));
        presenter->end();
    });
    EXPECT_EQ(tray.index, 1);
    EXPECT_TRUE(formsEnabled(true));
}

// The limit is inclusive. Each row sets the last check to now: a bill ending 24 h 59 min later
// must not query, and one more minute makes exactly 25 h, at which the query runs. The time is
// stamped even when no box results, as for 32 days or an unreadable date.
TEST_F(MainWindowUiTest, TheCertificateIsCheckedAfterABillOnce25HoursHavePassed) {
    const std::string expired = W1250("Platnosť certifikátu sa skončila").str();
    struct Case {
        const char* name;
        // The first number is the days left as they appear in the notice. Of the second, the rows
        // show 1 with the countdown, 2 with the expired text, and 0 and 3 with no box.
        zelvo::forms::ModelPort::CertificateExpiry expiry;
        std::vector<BoxCall> boxes;
    };
    const std::vector<Case> cases{
        {"5 days", {5, 1}, {{"notice", "RX7100", W1250("Platnosť certifikátu vyprší o 5 dní").str()}}},
        {"31 days", {31, 1}, {{"notice", "RX7100", W1250("Platnosť certifikátu vyprší o 31 dní").str()}}},
        {"32 days", {32, 0}, {}},
        {"expired", {0, 2}, {{"notice", "RX7100", expired}}},
        {"unreadable date", {0, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        model->calls.clear();
        model->expiry = c.expiry;
        presenter->lastCertificateCheck = now;
        now += 24h + 59min;
        fromWorker([&] { presenter->end(); });
        EXPECT_TRUE(model->calls.empty());
        now += 1min;
        fromWorker([&] { presenter->end(); });
        EXPECT_EQ(model->calls, std::vector<std::string>{"getCertificateExpiry"});
        EXPECT_EQ(boxes.calls, c.boxes);
        EXPECT_EQ(presenter->lastCertificateCheck, now);
    }

    // A failing query is logged, never reaches the worker and is tried again after the next bill.
    model->calls.clear();
    model->fault = [](const std::string& op) {
        if (op == "getCertificateExpiry") throw std::invalid_argument("stoi");
    };
    // Kept to prove that a failed query does not stamp the time. The clock then stands still for
    // the second bill, so that bill queries again only because the old stamp is still 30 h back.
    const auto before = presenter->lastCertificateCheck;
    now += 30h;
    EXPECT_FALSE(fromWorker([&] { presenter->end(); }));
    EXPECT_EQ(presenter->lastCertificateCheck, before);
    // A standard exception carries no code of its own and is logged under -999 with its what()
    // text.
    EXPECT_EQ(log.lines(), (std::vector<std::pair<std::int16_t, std::string>>{{-999, "stoi"}}));
    model->fault = nullptr;
    fromWorker([&] { presenter->end(); });
    EXPECT_EQ(model->calls, (std::vector<std::string>{"getCertificateExpiry", "getCertificateExpiry"}));
    EXPECT_EQ(presenter->lastCertificateCheck, now);
}

TEST_F(MainWindowUiTest, NoticesQuestionsAndTheBalloonFromAWorker) {
    boxes.answers = {true, false};
    // Each variable starts as the opposite of the expected answer, so a call that returned nothing
    // useful could not pass unnoticed.
    bool first = false, second = true, third = true;
    fromWorker([&] {
        presenter->notify("Nezhoda SUM v doklade");
        first = presenter->ask("wait?");
        second = presenter->ask("wait again?");
        third = presenter->ask("cancelled?");  // no answer left: Cancel or the box closed
        presenter->asyncNotify("email sa nepodarilo odoslat");
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
    EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"notice", "RX7100", "Nezhoda SUM v doklade"},
                                                 {"question", "RX7100", "wait?"},
                                                 {"question", "RX7100", "wait again?"},
                                                 {"question", "RX7100", "cancelled?"}}));
    // The asynchronous notice goes to the tray as a balloon with its own title; the list of boxes
    // above shows that it opened none.
    EXPECT_EQ(tray.balloons, (std::vector<std::pair<std::string, std::string>>{
                                 {"RX7100 Notification", "email sa nepodarilo odoslat"}}));
}

// The worker is joined without running the event loop, so a presenter call that still waited for
// the UI thread would hang here. The calls have to return without effect on the widgets, and a
// question counts as answered no.
TEST_F(MainWindowUiTest, OnceTheDispatcherStoppedNothingFailsItsCaller) {
    dispatcher.stop();
    zelvo::core::FullInfo snapshot;
    snapshot.uid = "LATE";
    bool answer = true;
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            presenter->start();
            presenter->infoCallback(snapshot);
            presenter->notify("late notice");
            answer = presenter->ask("late question");
            presenter->error(std::make_exception_ptr(FmException(-1007, "late failure")));
            presenter->setEnabled(false);
            presenter->end();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    worker.join();
    EXPECT_FALSE(thrown);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(text("editUid"), "");
    EXPECT_TRUE(model->listening.empty());
    // What the operator could no longer be shown ends up in the log instead: the notice and the
    // question under -999, the failure under its own code. The start, the snapshot, setEnabled and
    // the end leave no line.
    EXPECT_EQ(log.lines(), (std::vector<std::pair<std::int16_t, std::string>>{
                               {-999, "late notice"}, {-999, "late question"}, {-1007, "late failure"}}));
}

}  // namespace
