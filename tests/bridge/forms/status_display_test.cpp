// The status display and the stopwatch: snapshots into the thirteen controls in their order and with
// the amount format (also under a comma locale), the bridge switched on and off, and the stopwatch on
// a manual clock. The window here is a recording one on a headless user-interface thread.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "bridge/core/FmException.h"
#include "bridge/forms/MainPresenter.h"
#include "platform/HeadlessDispatcher.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/RecordingView.h"
#include "tests/support/WaitUntil.h"

namespace {

using zelvo::core::FullInfo;
using zelvo::forms::MainPresenter;
using namespace std::chrono_literals;

class StatusDisplayTest : public testing::Test {
  protected:
    // The dispatcher is installed before the presenter is built, so it is already in place during
    // construction. Replacing monotonicNow ties the measured time to clockMs alone, and the real
    // speed of the machine cannot change what the stopwatch shows.
    void SetUp() override {
        platform::setUiDispatcher(&dispatcher);
        presenter = std::make_unique<MainPresenter>(view, boxes, tray, shell, nullptr);
        presenter->monotonicNow = [this] {
            return MainPresenter::SteadyTime(std::chrono::milliseconds(clockMs.load()));
        };
    }
    // The order is fixed: the presenter goes while its dispatcher still runs, then the dispatcher
    // stops, and last the global pointer is cleared, because it would otherwise point at a member
    // of a destroyed fixture.
    void TearDown() override {
        presenter.reset();
        dispatcher.stop();
        platform::setUiDispatcher(nullptr);
    }

    // The presenter takes ownership of the port. The returned pointer is for looking at the
    // recorded calls only and is good while the presenter keeps this model.
    test_support::FakeModelPort* attachModel() {
        auto port = std::make_unique<test_support::FakeModelPort>();
        auto* raw = port.get();
        presenter->setModel(std::move(port));
        return raw;
    }
    // Moves the stopwatch's clock and the dispatcher's timers on together.
    void pass(std::chrono::milliseconds by) {
        // The clock moves before the timers. A tick set off by advance() therefore reads the time
        // at the end of the step; in the other order the first 50 ms tick would find no time
        // passed.
        clockMs += by.count();
        dispatcher.advance(by);
    }

    platform::HeadlessDispatcher dispatcher{platform::HeadlessDispatcher::Clock::manual};
    test_support::RecordingView view;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    std::unique_ptr<MainPresenter> presenter;
    // Atomic because the presenter may read the clock on the dispatcher's thread while the test
    // moves it. The start is not zero, so a stopwatch showing the absolute time would give 1000:0
    // where 0:0 is expected.
    std::atomic<long long> clockMs{1000000};
};

// `amounts` must hold at least seven values, since the indexing is unchecked. Their order is the
// order of the assignments below, and expectedWrites() uses the same positions.
FullInfo snapshot(std::vector<double> amounts, int connected) {
    FullInfo info;
    info.uid = "U-1";
    info.number = "00042";
    info.uniqueNumber = "00000000042";
    info.turnoverBasic = amounts[0];
    info.turnoverReduced = amounts[1];
    info.turnoverZero = amounts[2];
    info.returnables = amounts[3];
    info.invoicePayments = amounts[4];
    info.vatBasic = amounts[5];
    info.vatReduced = amounts[6];
    info.date = "01.02.2026";
    info.time = "09:30";
    info.connected = connected;
    return info;
}

using Writes = std::vector<std::pair<std::string, std::string>>;

// The amounts come in as finished text, so the expectation does not repeat the formatting under
// test. The list is compared as a whole, which makes the order of the writes part of the check.
Writes expectedWrites(const FullInfo& info, std::vector<std::string> amounts, const char* panel) {
    return {{"editUid", info.uid},      {"editBl", info.number},    {"editDoklNum", info.uniqueNumber},
            {"editObrat1", amounts[0]}, {"editObrat2", amounts[1]}, {"editOsl", amounts[2]},
            {"editVo", amounts[3]},     {"editFa", amounts[4]},     {"editDph1", amounts[5]},
            {"editDph2", amounts[6]},   {"Edit_datum", info.date},  {"Edit_cas", info.time},
            {"StatusBar1Panel1", panel}};
}

void expectSnapshots(StatusDisplayTest& test, test_support::RecordingView& view, MainPresenter& presenter) {
    (void)test;
    struct Case {
        FullInfo info;
        std::vector<std::string> amounts;
        const char* panel;
    };
    const FullInfo fresh;
    // Only a `connected` of 1 shows as connected here; 2 gives the same panel text as a fresh
    // snapshot. The amount 0.005 becomes 0.01 because the nearest double lies slightly above
    // 0.005.
    const std::vector<Case> cases{
        {fresh, {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "NO PRINTER"},
        {snapshot({0, 12.5, -3, 0.005, 1234.567, 99999999.99, 0.1}, 1),
         {"0.00", "12.50", "-3.00", "0.01", "1234.57", "99999999.99", "0.10"},
         "Connected"},
        // Beyond eight integer digits the amount is still written out in full.
        {snapshot({123456789.5, 1e12, 0, 0, 0, 0, 0}, 2),
         {"123456789.50", "1000000000000.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
         "NO PRINTER"},
    };
    for (const auto& c : cases) {
        // Without this the writes of the previous case would stand in front of the new ones and
        // the whole-list comparison would fail.
        view.clearWrites();
        // From a worker: the controls are written when the call returns.
        std::thread worker([&] { presenter.infoCallback(c.info); });
        worker.join();
        EXPECT_EQ(view.writes(), expectedWrites(c.info, c.amounts, c.panel)) << c.info.uid;
    }
    EXPECT_EQ(view.text("editUid"), "U-1");
}

TEST_F(StatusDisplayTest, ASnapshotFillsTheThirteenControlsInOrder) {
    expectSnapshots(*this, view, *presenter);
    // expectedWrites() copies the uid from the snapshot itself, so the literal default has to be
    // pinned separately.
    EXPECT_EQ(FullInfo().uid, "NONE");
}

TEST_F(StatusDisplayTest, AmountsKeepTheirPointUnderACommaLocale) {
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start("localedef", {"-i", "sk_SK", "-f", "UTF-8", locales.filePath("sk_SK.UTF-8")});
    // The existence of the result decides, not the exit code of localedef. The wait is stretched
    // by waitScale() for slow runs, and a machine without the tool or the locale sources skips the
    // test.
    if (!localedef.waitForFinished(60000 * test_support::waitScale()) ||
        !QFile::exists(locales.filePath("sk_SK.UTF-8")))
        GTEST_SKIP() << "no comma locale can be built here";
    // glibc looks at LOCPATH when it loads a locale, so it has to be set before setlocale().
    setenv("LOCPATH", locales.path().toUtf8().constData(), 1);
    // Copied into a string at once, because a later setlocale() call may overwrite the buffer the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    {
#if defined(__SANITIZE_ADDRESS__)
        // glibc keeps a few bytes of a locale loaded through LOCPATH for good.
        __lsan::ScopedDisabler keptByGlibc;
#endif
        ASSERT_NE(std::setlocale(LC_ALL, "sk_SK.UTF-8"), nullptr);
    }
    char probe[16];
    // Proves that the comma is really in force. Otherwise the snapshots below would pass without
    // having tested anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    expectSnapshots(*this, view, *presenter);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
}

TEST_F(StatusDisplayTest, SwitchingTheBridgeSetsTheIconAndIntake) {
    // Without a model the switch still moves the icon: 0 stands for on and 1 for off.
    presenter->setEnabled(true);
    EXPECT_EQ(tray.index, 0);
    presenter->setEnabled(false);
    EXPECT_EQ(tray.index, 1);

    auto* model = attachModel();
    presenter->setEnabled(true);
    EXPECT_EQ(tray.index, 0);
    presenter->setEnabled(false);
    EXPECT_EQ(tray.index, 1);
    // Exactly two entries: attaching the model does not itself switch the intake, and the two
    // earlier switches are not replayed to it.
    EXPECT_EQ(model->listening, (std::vector<bool>{true, false}));
}

TEST_F(StatusDisplayTest, TheStopwatchShowsSecondsAndMillisecondsEvery50Ms) {
    presenter->startTimer();
    // The zero is written at the start, without waiting for the first tick.
    EXPECT_EQ(view.writesTo("labelTimer"), std::vector<std::string>{"0:0"});
    pass(50ms);
    pass(50ms);
    // The milliseconds are not padded, so 50 ms reads 0:50 and not 0:050.
    EXPECT_EQ(view.writesTo("labelTimer"), (std::vector<std::string>{"0:0", "0:50", "0:100"}));
    // A slow user-interface thread: the tick shows the time that has passed.
    clockMs += 900;
    pass(50ms);
    // 100 ms shown before, 900 ms of delay and a 50 ms step make 1050 ms, that is 1:50. Counting
    // ticks would give 0:150.
    EXPECT_EQ(view.text("labelTimer"), "1:50");
    clockMs += 61200;
    pass(50ms);
    // 1050 + 61200 + 50 = 62300 ms. The seconds run on past 59, with no minutes.
    EXPECT_EQ(view.text("labelTimer"), "62:300");

    // Stopped: the last value stays, no tick comes again.
    presenter->stopTimer();
    const auto shown = view.writesTo("labelTimer").size();
    pass(500ms);
    EXPECT_EQ(view.writesTo("labelTimer").size(), shown);
    EXPECT_EQ(view.text("labelTimer"), "62:300");
}

TEST_F(StatusDisplayTest, ARestartWithinOneTickShowsOnlyTheNewRun) {
    // On a time line from here: the first run's tick is due at 50 ms, the run ends at 20, the
    // second starts at 30 and its first tick is due at 80.
    presenter->start();
    pass(20ms);
    presenter->end();
    pass(10ms);
    presenter->start();
    // Also drops the zero that the second start has written.
    view.clearWrites();
    pass(40ms);  // the first run's tick would have fallen here
    EXPECT_TRUE(view.writesTo("labelTimer").empty());
    pass(10ms);
    EXPECT_EQ(view.writesTo("labelTimer"), std::vector<std::string>{"0:50"});
    presenter->end();
    pass(200ms);
    EXPECT_EQ(view.writesTo("labelTimer"), std::vector<std::string>{"0:50"});
}

TEST_F(StatusDisplayTest, AFailureOfAnotherTypeOnlyStopsTheStopwatch) {
    auto* model = attachModel();
    presenter->startTimer();
    // The exception carries a plain int, which no handler for an exception class can take, so it
    // comes back out of error(). The stopwatch must be stopped all the same: after 200 ms only the
    // initial zero is there.
    EXPECT_THROW(presenter->error(std::make_exception_ptr(7)), int);
    pass(200ms);
    EXPECT_EQ(view.writesTo("labelTimer"), std::vector<std::string>{"0:0"});
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(model->calls.empty());
    EXPECT_EQ(tray.index, 0);
}

}  // namespace
