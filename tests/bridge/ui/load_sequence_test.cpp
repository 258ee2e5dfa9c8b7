// The start-up load with a scripted model: each outcome's boxes in order, the calls made of the model,
// the tray and intake at the end; the failures without a model end the event loop; a second activation
// starts nothing; the window messages left by the model's hook.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <stdexcept>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/ui/MainWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/ui/UntranslatedFolder.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::FmException;
using zelvo::core::UiLocator;

namespace {

using test_support::BoxCall;
using test_support::FakeModelPort;
using zelvo::forms::MainPresenter;

const std::string kNoLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
const std::string kNoChdu = W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str();
const std::string kNoPrinter = W1250("Tlačiareň nie je pripravená").str();
const std::string kConfigure = W1250("Prosím nakonfigurujte pripojenie na QORVU").str();

// Runs the presenter's load thread against a FakeModelPort that records each operation by name.
// `port` owns the fake until the factory moves it into the presenter; after that the tests read it
// through `model`, which load() sets.
class LoadSequenceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test_support::useUntranslatedFolder(dir);
        platform::setUiDispatcher(&dispatcher);
        port->info.uid = "UID-1";
    }
    void TearDown() override {
        // The presenter is destroyed while the dispatcher is still installed. The global pointer
        // is cleared next, since the dispatcher is a member and dies with the fixture.
        presenter.reset();
        platform::setUiDispatcher(nullptr);
        // The environment belongs to the whole process, so the variable would otherwise outlive
        // this test's temporary folder.
        unsetenv(platform::kProgramDirVariable);
    }

    // Replaces the two callbacks that the presenter needs from its surroundings with counters, so
    // a test can tell a load that handed over a model from one that ended the event loop.
    void makePresenter(zelvo::forms::ModelFactory factory) {
        presenter = std::make_unique<MainPresenter>(window, boxes, tray, shell, std::move(factory));
        presenter->endEventLoop = [this] { ++loopEnded; };
        presenter->handOverModel = [this](zelvo::forms::ModelPort&) { ++handedOver; };
    }
    // The default factory gives `port` away and leaves it null, so it serves one load. A test that
    // loads several times makes a new FakeModelPort before each call.
    void makePresenter() {
        makePresenter([this](const auto& settings, auto callback) {
            madeOnTitle = settings.idApp;
            port->info.uid = "UID-1";
            // The report arrives before the factory has returned, at a moment when the presenter
            // does not have the model yet. The load has to cope with that order.
            callback(port->info);  // the model reports while it is built
            return std::move(port);
        });
    }
    // Runs the user-interface thread until the load thread has ended.
    void load() {
        // The raw pointer is taken before the activation because the factory empties `port` during
        // the load.
        FakeModelPort* fake = port.get();
        presenter->FormActivate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A load can end in the tray or, without a model, by ending the event loop. finished()
        // accepts either, so the same loop serves both kinds of test.
        while (presenter->loading || !finished()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        presenter->loadThread.join();
        // After the join the load thread can post nothing more, so this last pass delivers
        // whatever it had still queued before the test looks at the results.
        QCoreApplication::processEvents();
        // Set only once the thread has ended, so called() does not read the list of calls while
        // the load is still adding to it.
        model = fake;
    }
    bool finished() const { return tray.wentToTray > 0 || loopEnded > 0; }
    // Compares whole operation names, arguments included: "getFullInfo(force)" does not match
    // "tryGetFullInfo(force)".
    bool called(const std::string& operation) const {
        return std::count(model->calls.begin(), model->calls.end(), operation) > 0;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const BoxCall& call : boxes.calls) texts.push_back(call.text);
        return texts;
    }

    QTemporaryDir dir;
    platform::qt::QtDispatcher dispatcher;
    zelvo::ui::MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    std::unique_ptr<FakeModelPort> port = std::make_unique<FakeModelPort>();
    // Not owned. It is valid after load() and only as long as the presenter's model lives.
    FakeModelPort* model = nullptr;
    std::unique_ptr<MainPresenter> presenter;
    int loopEnded = 0;
    int handedOver = 0;
    std::string madeOnTitle;  // idApp of the settings the model was made on
};

TEST_F(LoadSequenceTest, ASuccessfulLoadShowsTheSnapshotTakesBillsAndGoesToTheTray) {
    makePresenter();
    // Set after the presenter is built and before the activation: the factory must receive the
    // settings as they stand when the load starts.
    presenter->configuration.idApp = "KV8200S-LOADED";
    load();
    EXPECT_EQ(madeOnTitle, "KV8200S-LOADED");  // the model runs on the settings the entry loaded
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(&UiLocator::get(), presenter.get());
    EXPECT_EQ(window.text("StatusBar1Panel0"), "1.2.2");
    EXPECT_EQ(window.text("labelLoading"), W1250("Načítam CHDU info").str());
    EXPECT_EQ(window.text("editUid"), "UID-1");
    EXPECT_EQ(window.text("editRezim"), "QORV");
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.index, 0);
    // The whole list is compared, so intake must have been switched exactly once, and on. A brief
    // off before it would fail here.
    EXPECT_EQ(model->listening, std::vector<bool>{true});
    EXPECT_EQ(tray.wentToTray, 1);
    EXPECT_EQ(tray.balloons.size(), 1U);
    EXPECT_EQ(handedOver, 1);
    EXPECT_TRUE(called("getCertificateExpiry"));
    EXPECT_TRUE(called("openSalesDatabase"));
    EXPECT_TRUE(called("settleAtStart"));  // before the first bill
    EXPECT_EQ(loopEnded, 0);
}

// Each case breaks one step and expects the load to stop there, yet still to open the sales
// database, hand the model over and go to the tray.
TEST_F(LoadSequenceTest, EachFailedStepShowsItsBoxesAndLeavesIntakeOff) {
    const struct {
        const char* name;
        std::function<void(FakeModelPort&)> arrange;
        std::vector<std::string> boxes;  // empty: one box from the error display
        // An operation that lies beyond the failing step. Finding it among the calls would mean
        // that the load went on after the failure.
        const char* notCalled;
    } cases[] = {
        {"not configured", [](FakeModelPort& p) { p.configured = false; }, {kConfigure}, "checkQorvState"},
        {"PPEKK down",
         [](FakeModelPort& p) { p.qorvState = false, p.chduConnected = false; },
         {kNoLink, kNoChdu},
         "getFullInfo(force)"},
        {"link refused",
         [](FakeModelPort& p) {
             // A refused connection must look to the user just like a PPEKK that is down: the same
             // two boxes, and no third one from the exception.
             p.qorvState = false, p.chduConnected = false;
             p.fault = [](const std::string& op) {
                 if (op == "connectQorv") throw zelvo::core::TcpError("refused");
             };
         },
         {kNoLink, kNoChdu},
         "getFullInfo(force)"},
        {"CHDU not ready", [](FakeModelPort& p) { p.chduConnected = false; }, {kNoChdu}, "isPrinterReady"},
        {"printer flags",
         [](FakeModelPort& p) { p.printerReady = false; },
         {kNoPrinter},
         "getFullInfo(force)"},
        {"start-up check",
         [](FakeModelPort& p) { p.initResult = std::make_exception_ptr(FmException(-1104, "no directory")); },
         {},
         "qorvConfigured"},
        {"first read",
         [](FakeModelPort& p) {
             // The fake passes the hook the name of the operation, so the exception strikes this
             // one read and the steps before it run normally.
             p.fault = [](const std::string& op) {
                 if (op == "getFullInfo(force)") throw FmException(-1010, "device error");
             };
         },
         {},
         "tryGetFullInfo(force)"},
        {"printer query throws",
         [](FakeModelPort& p) {
             // This exception is not of the program's own types. It must still end in one error
             // box instead of escaping from the load thread.
             p.fault = [](const std::string& op) {
                 if (op == "isPrinterReady") throw std::runtime_error("printer query");
             };
         },
         {},
         "getFullInfo(force)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so records and counters start again from zero. The fake is
        // new as well, because the previous one was moved into the previous presenter.
        boxes.calls.clear();
        tray = {};
        loopEnded = handedOver = 0;
        port = std::make_unique<FakeModelPort>();
        c.arrange(*port);
        makePresenter();
        load();
        if (c.boxes.empty()) {
            ASSERT_EQ(boxes.calls.size(), 1U);
            EXPECT_EQ(boxes.calls[0].kind, "error");
        } else {
            EXPECT_EQ(boxTexts(), c.boxes);
        }
        EXPECT_FALSE(called(c.notCalled));
        EXPECT_FALSE(called("getCertificateExpiry"));
        EXPECT_TRUE(called("openSalesDatabase"));
        EXPECT_FALSE(called("settleAtStart"));  // no PPEKK to settle against
        // Only the last setting counts here, so intake may have been switched before, as long as
        // it ends off.
        EXPECT_EQ(model->listening.back(), false);
        EXPECT_EQ(tray.index, 1);
        EXPECT_TRUE(tray.visible);
        EXPECT_EQ(tray.wentToTray, 1);
        // A failed device step does not cost the program its model: it is handed over just as
        // after a successful load, and the event loop goes on.
        EXPECT_EQ(handedOver, 1);
        EXPECT_EQ(window.text("editRezim"), "QORV");
        EXPECT_EQ(loopEnded, 0);
        // Without this, the assignment in makePresenter would construct the next presenter while
        // the old one was still alive, and the presenter is also what UiLocator returns.
        presenter.reset();
    }
}

// Covers a factory that throws and one that returns null. In both situations there is nothing to
// hand over, so the load must show one box, end the loop once and leave the tray icon hidden.
TEST_F(LoadSequenceTest, WithoutAModelTheFailureIsShownAndTheLoopEnds) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<zelvo::forms::ModelPort>()> make;
        // An empty title or text is not compared. For the foreign failure, therefore, only the
        // kind of box is checked.
        BoxCall box;
    } cases[] = {
        {"another instance",
         []() -> std::unique_ptr<zelvo::forms::ModelPort> { throw FmException(-1101, "already running"); },
         {"error", "RX7100 Error", "already running"}},
        {"foreign failure",
         []() -> std::unique_ptr<zelvo::forms::ModelPort> { throw std::runtime_error("cannot build"); },
         {"error", "", ""}},
        {"no model, nothing stored",
         [] { return std::unique_ptr<zelvo::forms::ModelPort>(); },
         {"notice", "RX7100",
          W1250("RX7100 sa nepodarilo inicializovať(UNKNOWN ERROR)").str() + " closing RX7100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        loopEnded = handedOver = 0;
        // The factory holds `c` by reference, which is enough because load() joins the thread
        // before the loop moves on to the next case.
        makePresenter([&c](const auto&, auto) { return c.make(); });
        load();
        ASSERT_EQ(boxes.calls.size(), 1U);
        EXPECT_EQ(boxes.calls[0].kind, c.box.kind);
        if (!c.box.title.empty()) {
            EXPECT_EQ(boxes.calls[0].title, c.box.title);
        }
        if (!c.box.text.empty()) {
            EXPECT_EQ(boxes.calls[0].text, c.box.text);
        }
        EXPECT_EQ(loopEnded, 1);
        EXPECT_TRUE(presenter->fatalEnd);
        EXPECT_EQ(handedOver, 0);
        EXPECT_FALSE(tray.visible);
        presenter.reset();
    }
}

// Does not use load(), which would make its own activation and wait for the end; here the
// activations must fall at chosen moments.
TEST_F(LoadSequenceTest, AnActivationDuringTheLoadStartsNothing) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int built = 0;
    makePresenter([&](const auto&, auto) {
        // Counted inside the factory, on the load's side, and read only after the join, so a plain
        // int is enough.
        ++built;
        // Holds the first load inside the factory until the test releases it, so the second
        // activation is certain to come while the load is under way.
        released.wait();
        return std::move(port);
    });
    presenter->FormActivate();
    presenter->FormActivate();
    // Must come before the wait below, since the load cannot end while the factory is blocked.
    release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (presenter->loading || !finished()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not end";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    presenter->loadThread.join();
    presenter->FormActivate();  // loaded: the model exists
    EXPECT_EQ(built, 1);
    // The join above left the thread object without a thread. If the third activation had started
    // another load, it would be joinable again.
    EXPECT_FALSE(presenter->loadThread.joinable());
}

TEST_F(LoadSequenceTest, WindowMessagesLeftByTheHookReachTheirCommands) {
    using namespace zelvo::model;
    int closeQueries = 0;
    makePresenter();
    presenter->closeQuery = [&] { ++closeQueries; };
    platform::WindowMessage minimise{kSysCommandMessage, kScMinimize, 0, 0};
    // No model has been made yet, so the same message that later sends the window to the tray must
    // have no effect here.
    presenter->appEventsMessage(minimise);  // before the model: nothing
    EXPECT_EQ(tray.wentToTray, 0);
    load();
    // The load itself ends with one trip to the tray, which would otherwise be added to the count
    // expected below.
    tray = {};
    presenter->appEventsMessage(minimise);
    presenter->appEventsMessage({kSysCommandMessage, kScClose, 0, 0});
    presenter->appEventsMessage({0x0010, 0, 0, 0});
    presenter->appEventsMessage({platform::kActivateMessage, 0, 0, 0});
    presenter->appEventsMessage({0x0401, 0, 0, 0});
    // Five messages come to four counted effects: one trip to the tray, two close queries and one
    // restore.
    EXPECT_EQ(tray.wentToTray, 1);
    EXPECT_EQ(closeQueries, 2);
    EXPECT_EQ(tray.restored, 1);
}

}  // namespace

namespace {

// No load runs here, so the close query is tested without a model. Only a permitted close reaches
// closePath; a refused one sends the window to the tray.
TEST_F(LoadSequenceTest, TheCloseQueryAsksUnlessTheExitCommandWasGiven) {
    const std::string question =
        W1250("Ukončiť aplikáciu RX7100N?\r\n!!! bločky nebude možné ďalej tlačiť !!!").str();
    const struct {
        const char* name;
        bool exitCommand;
        std::deque<bool> answers;  // none: the dialog dismissed, as No
        bool closes;
        std::size_t questions;
    } cases[] = {
        {"exit command", true, {}, true, 0},
        {"Yes", false, {true}, true, 1},
        {"No", false, {false}, false, 1},
        {"dismissed", false, {}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        boxes.answers = c.answers;
        tray = {};
        makePresenter();
        int closePaths = 0, windowCloses = 0;
        bool canClose = false;
        presenter->closePath = [&] { ++closePaths; };
        // The window's close runs the close query, as the entry routine wires it.
        presenter->closeQuery = [&] {
            ++windowCloses;
            canClose = presenter->FormCloseQuery();
        };
        // The exit command is expected to run the window's close query itself, so windowCloses is
        // 1 on both branches, although only the other one calls closeQuery directly.
        if (c.exitCommand)
            presenter->Ukon1Click();
        else
            presenter->closeQuery();
        EXPECT_EQ(windowCloses, 1);
        EXPECT_EQ(canClose, c.closes);
        EXPECT_EQ(closePaths, c.closes ? 1 : 0);
        ASSERT_EQ(boxes.calls.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(boxes.calls[0], (BoxCall{"confirmation", "Confirm", question}));
        }
        // Not closing sends the window to the tray with its balloon; the exit command stays unset.
        EXPECT_EQ(tray.wentToTray, c.closes ? 0 : 1);
        EXPECT_EQ(tray.balloons.size(), c.closes ? 0U : 1U);
        // The flag lets FormCloseQuery skip the question. Answering Yes closes the window without
        // setting it.
        EXPECT_EQ(presenter->closeRequested, c.exitCommand);
        presenter.reset();
    }
}

// A refusal must leave nothing behind that blocks or repeats the question: the single box is the
// one answered No, and the exit command then closes without another.
TEST_F(LoadSequenceTest, AfterANoTheExitCommandStillClosesAtOnce) {
    makePresenter();
    int closePaths = 0;
    presenter->closePath = [&] { ++closePaths; };
    presenter->closeQuery = [&] { presenter->FormCloseQuery(); };
    boxes.answers = {false};
    presenter->closeQuery();
    presenter->Ukon1Click();
    EXPECT_EQ(boxes.calls.size(), 1U);
    EXPECT_EQ(closePaths, 1);
}

}  // namespace

namespace {

// The close path sets `closing` while the load waits in a call of the model; here the call itself sets it.
TEST_F(LoadSequenceTest, ACloseDuringTheLoadStopsItAfterTheCallUnderWay) {
    const struct {
        const char* step;  // the call during which the close comes
        bool qorvState;
        std::vector<std::string> after;  // the calls that may follow it: none that waits for the device
    } cases[] = {
        {"init", true, {"qorvConfigured"}}, {"checkQorvState", true, {}},     {"checkQorvState", false, {}},
        {"connectQorv", false, {}},         {"testChduConnection", true, {}}, {"isPrinterReady", true, {}},
        {"getFullInfo(force)", true, {}},
    };
    for (const auto& c : cases) {
        // checkQorvState appears twice, once with the PPEKK up and once down, so the trace needs
        // the state as well to tell the cases apart.
        SCOPED_TRACE(std::string(c.step) + (c.qorvState ? "" : ", PPEKK down"));
        boxes.calls.clear();
        tray = {};
        loopEnded = handedOver = 0;
        port = std::make_unique<FakeModelPort>();
        port->qorvState = c.qorvState;
        FakeModelPort* fake = port.get();
        makePresenter();
        // The hook only sets the flag and returns, so the operation under way completes normally
        // and the load has to notice the close by itself afterwards.
        fake->fault = [this, &c](const std::string& operation) {
            if (operation == c.step) presenter->closing = true;
        };
        presenter->FormActivate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // finished() must not be part of this condition: a stopped load neither goes to the tray
        // nor ends the loop, so the wait would run into its deadline.
        while (presenter->loading) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        presenter->loadThread.join();
        // Delivers anything still queued, so that a box or tray step posted despite the close
        // would show up in the checks below.
        QCoreApplication::processEvents();
        // Nothing after the call under way: no further device step, no hand-over, no box, no tray.
        const auto step = std::find(fake->calls.begin(), fake->calls.end(), c.step);
        // Has to stop the test on failure, because the next line steps one past this position,
        // which is not allowed from the end.
        ASSERT_NE(step, fake->calls.end());
        // The comparison is exact. With the PPEKK down, for example, the load would go on from
        // checkQorvState to connectQorv, and that call alone would fail the case.
        EXPECT_EQ(std::vector<std::string>(step + 1, fake->calls.end()), c.after);
        EXPECT_EQ(handedOver, 0);
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_FALSE(tray.visible);
        EXPECT_EQ(tray.wentToTray, 0);
        EXPECT_EQ(loopEnded, 0);
        presenter.reset();
    }
}

}  // namespace
