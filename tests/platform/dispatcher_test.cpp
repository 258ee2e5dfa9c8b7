/*
 * Runs tasks and timers on a dispatcher's own thread and checks their order, their errors and what
 * happens on stop, then does the same for the repeating timer built on top. Tests with the manual
 * clock move time only through advance, so they can name the exact millisecond of a tick. Tests
 * with the steady clock meet the dispatcher's thread through promises and futures, with long
 * limits that only a failure reaches. Variables shared with tasks carry no lock: the test reads
 * them after invoke, drain, advance or a future has made sure that the writing is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/HeadlessDispatcher.h"
#include "platform/Timer.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatcherStopped;
using platform::HeadlessDispatcher;

TEST(HeadlessDispatcherTest, InvokeRunsOnItsThreadAndWaits) {
    HeadlessDispatcher ui;
    std::thread::id ranOn;
    bool nestedInline = false;
    ui.invoke([&] {
        ranOn = std::this_thread::get_id();
        // Already on the thread: runs at once instead of waiting for itself.
        ui.invoke([&] { nestedInline = ui.onDispatcherThread(); });
    });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(nestedInline);
    EXPECT_FALSE(ui.onDispatcherThread());
    // An exception in an invoked task comes back to the caller, while one in a posted task goes to
    // the error handler.
    EXPECT_THROW(ui.invoke([] { throw std::invalid_argument("bad"); }), std::invalid_argument);
}

TEST(HeadlessDispatcherTest, PostedTasksRunInOrderAndErrorsGoToTheHandler) {
    HeadlessDispatcher ui;
    std::vector<std::string> seen;
    ui.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            seen.push_back(std::string("error ") + error.what());
        }
    });
    EXPECT_TRUE(ui.post([&] { seen.push_back("a"); }));
    EXPECT_TRUE(ui.post([] { throw std::runtime_error("b"); }));
    EXPECT_TRUE(ui.post([&] { seen.push_back("c"); }));
    ui.drain();
    // The error stands between a and c, so the handler ran in the failed task's place and the loop
    // carried on.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "error b", "c"}));
}

TEST(HeadlessDispatcherTest, AfterStopEverythingFailsFast) {
    HeadlessDispatcher ui;
    std::promise<void> release;
    // This task holds the dispatcher's thread until release is set, so nothing queued behind it
    // can run. The shared future keeps the lambda copyable.
    ui.post([gate = release.get_future().share()] { gate.wait(); });
    std::atomic<bool> ran{false};
    // Waiting behind a busy thread when stop comes: released at once, its task never runs.
    auto waiting = std::async(std::launch::async, [&] { ui.invoke([&] { ran = true; }); });
    auto stopping = std::async(std::launch::async, [&] { ui.stop(); });
    // This has to throw while the thread is still blocked, since release is set only afterwards.
    // It holds whichever of the two async calls comes first: a waiting invoke is let go, and a
    // late one is refused.
    EXPECT_THROW(waiting.get(), DispatcherStopped);
    release.set_value();
    stopping.get();

    EXPECT_FALSE(ran);
    EXPECT_THROW(ui.invoke([] {}), DispatcherStopped);
    EXPECT_FALSE(ui.post([] {}));
    // A refused timer gets the id 0.
    EXPECT_EQ(ui.schedule(1ms, [] {}), 0u);
}

TEST(HeadlessDispatcherTest, StopFromATaskEndsTheLoop) {
    HeadlessDispatcher ui;
    // Here stop runs on the very thread it ends, so it cannot wait for that thread to finish, and
    // invoke must still return.
    ui.invoke([&] { ui.stop(); });
    EXPECT_FALSE(ui.post([] {}));
}

TEST(HeadlessDispatcherTest, ManualClockFiresTimersInTimeOrder) {
    HeadlessDispatcher ui(HeadlessDispatcher::Clock::manual);
    std::vector<int> fired;
    ui.schedule(100ms, [&] { fired.push_back(100); });
    ui.schedule(50ms, [&] {
        fired.push_back(50);
        // Scheduled at the time it fired, not at the end of the advance.
        ui.schedule(30ms, [&] { fired.push_back(80); });
    });
    const auto dropped = ui.schedule(60ms, [&] { fired.push_back(60); });
    ui.schedule(200ms, [&] { fired.push_back(200); });
    // The first cancel removes the pending timer and says so. The second finds nothing and returns
    // false.
    EXPECT_TRUE(ui.cancel(dropped));
    EXPECT_FALSE(ui.cancel(dropped));

    // The timer at 50 adds one for 50 + 30 = 80, which falls inside this advance and must run
    // before the one at 100. The one at 60 was cancelled. The clock then goes to 199, where
    // nothing is due, and to 200, where a timer due at exactly that time fires.
    ui.advance(150ms);
    EXPECT_EQ(fired, (std::vector<int>{50, 80, 100}));
    ui.advance(49ms);
    EXPECT_EQ(fired.size(), 3u);
    ui.advance(1ms);
    EXPECT_EQ(fired.back(), 200);
}

TEST(HeadlessDispatcherTest, SteadyClockFiresTimers) {
    HeadlessDispatcher ui;
    std::promise<bool> fired;
    ui.schedule(1ms, [&] { fired.set_value(ui.onDispatcherThread()); });
    EXPECT_TRUE(fired.get_future().get());
}

// Each row puts the thread into a different sleep and then adds a timer due in 1 ms. A missed
// wake-up shows as the first future running out after ten seconds, or as the wrong order in the
// last row.
TEST(HeadlessDispatcherTest, SteadyClockWakesForATimerDueBeforeItsSleepEnds) {
    // The thread wakes for a new timer only when it would otherwise sleep past it.
    struct Case {
        const char* what;
        std::chrono::milliseconds asleepUntil;  // zero: no timer before, it waits for work
    };
    const Case cases[] = {
        {"waiting for work", 0ms},
        {"asleep until a later timer", std::chrono::hours(1)},
        {"asleep until a timer just behind", 200ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> fired;
        std::promise<void> both, first;
        HeadlessDispatcher d;  // ends before what its timers touch
        if (c.asleepUntil > 0ms)
            d.schedule(c.asleepUntil, [&] {
                fired.push_back(2);
                if (fired.size() == 2) both.set_value();
            });
        d.drain();  // the thread is asleep, or about to be
        d.schedule(1ms, [&] {
            fired.push_back(1);
            first.set_value();
            // Both timers make this check, so whichever runs second sets the promise, and it is
            // set just once.
            if (fired.size() == 2) both.set_value();
        });
        ASSERT_EQ(first.get_future().wait_for(10s), std::future_status::ready);
        // Only the 200 ms timer is worth waiting for. It shows that the thread, once woken early,
        // goes back to sleep for the older timer and still fires it.
        if (c.asleepUntil == 200ms) {
            ASSERT_EQ(both.get_future().wait_for(10s), std::future_status::ready);
            EXPECT_EQ(fired, (std::vector<int>{1, 2}));
        }
        d.stop();
    }
}

TEST(HeadlessDispatcherTest, CancellingTheTimerItWaitsForLeavesItWaitingSafely) {
    // The dispatcher's thread sleeps until the only timer falls due; the timer goes while it sleeps.
    HeadlessDispatcher d;
    const auto id = d.schedule(std::chrono::hours(1), [] {});
    d.drain();
    EXPECT_TRUE(d.cancel(id));
    std::promise<void> ran;
    // The thread may still be asleep until the cancelled timer's time, an hour away, so the post
    // has to wake it.
    d.post([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TimerTest, TicksAtItsIntervalWhileEnabled) {
    HeadlessDispatcher ui(HeadlessDispatcher::Clock::manual);
    platform::Timer timer(ui);
    int ticks = 0;
    timer.setInterval(200ms);
    timer.setHandler([&] { ++ticks; });
    timer.setEnabled(true);
    timer.setEnabled(true);  // no second schedule
    // Ticks fall at 200, 400, 600, 800 and 1000, the last one exactly at the end of the advance. A
    // second schedule from the repeated setEnabled would show up as extra ticks.
    ui.advance(1000ms);
    EXPECT_EQ(ticks, 5);
    timer.setEnabled(false);
    ui.advance(1000ms);
    EXPECT_EQ(ticks, 5);
}

TEST(TimerTest, HandlerSwitchingItselfOffAndOnAgain) {
    HeadlessDispatcher ui(HeadlessDispatcher::Clock::manual);
    platform::Timer timer(ui);
    int ticks = 0;
    bool resume = true;
    timer.setInterval(100ms);
    timer.setHandler([&] {
        // Switching off and on inside the handler must leave one pending tick, 100 ms later. With
        // resume set, ticks come at 100, 200 and 300. Without it, the tick at 400 is the last
        // until the timer is switched on again at 600, which gives the tick at 700.
        timer.setEnabled(false);
        ++ticks;
        if (resume) timer.setEnabled(true);
    });
    timer.setEnabled(true);
    ui.advance(300ms);
    EXPECT_EQ(ticks, 3);
    resume = false;
    ui.advance(300ms);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(timer.enabled());
    // Switched on from another thread, as the bill worker does.
    std::thread([&] { timer.setEnabled(true); }).join();
    ui.advance(100ms);
    EXPECT_EQ(ticks, 5);
}

TEST(TimerTest, FireSoonTicksAtOnceThenAtTheInterval) {
    HeadlessDispatcher ui(HeadlessDispatcher::Clock::manual);
    platform::Timer timer(ui);
    int ticks = 0;
    timer.setInterval(200ms);
    timer.setHandler([&] { ++ticks; });
    // The first pass starts from a timer that is off, so fireSoon has to switch it on. In the
    // second pass a tick is already pending 100 ms ahead. It must be replaced, or it would be
    // counted within the 199 ms checked below.
    for (bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore);
        ticks = 0;
        timer.setEnabled(enabledBefore);
        ui.advance(100ms);
        std::thread([&] { timer.fireSoon(); }).join();  // from the bill worker
        // Advancing by zero runs what is due now without moving the clock.
        ui.advance(0ms);
        EXPECT_EQ(ticks, 1);
        ui.advance(199ms);
        EXPECT_EQ(ticks, 1);
        ui.advance(1ms);
        EXPECT_EQ(ticks, 2);
    }
}

TEST(TimerTest, HurryBringsTheTickForwardOnlyWhileOn) {
    HeadlessDispatcher ui(HeadlessDispatcher::Clock::manual);
    platform::Timer timer(ui);
    int ticks = 0;
    std::function<void()> during;
    timer.setInterval(200ms);
    timer.setHandler([&] {
        ++ticks;
        if (during) during();
    });
    timer.hurry();  // off: nothing
    ui.advance(1000ms);
    EXPECT_EQ(ticks, 0);

    timer.setEnabled(true);
    ui.advance(50ms);
    std::thread([&] { timer.hurry(); }).join();  // from the watching thread
    ui.advance(0ms);
    EXPECT_EQ(ticks, 1);
    // The timer was switched on at 1000 and hurried at 1050. The tick first planned for 1200 must
    // be gone, and the next one comes at 1250, a full interval after the hurried one.
    ui.advance(199ms);
    EXPECT_EQ(ticks, 1);
    ui.advance(1ms);
    EXPECT_EQ(ticks, 2);

    // Hurried during a tick that switches the timer off and on again: the next tick comes at once.
    during = [&] {
        during = nullptr;
        timer.setEnabled(false);
        timer.hurry();
        timer.setEnabled(true);
    };
    // The third tick, at 1450, runs the hook, and the hurry made while the timer was off takes
    // effect once it is on again. The fourth tick therefore comes at 1450 too, and the fifth at
    // 1650.
    ui.advance(200ms);
    ui.advance(0ms);
    EXPECT_EQ(ticks, 4);
    ui.advance(199ms);
    EXPECT_EQ(ticks, 4);
    ui.advance(1ms);
    EXPECT_EQ(ticks, 5);

    // Hurried during a tick that leaves the timer off: it stays off.
    during = [&] {
        during = nullptr;
        timer.setEnabled(false);
        timer.hurry();
    };
    ui.advance(200ms);
    // The sixth tick, at 1850, leaves the timer off, and the hurry inside it must not leave a tick
    // behind that comes later.
    EXPECT_EQ(ticks, 6);
    ui.advance(1000ms);
    EXPECT_EQ(ticks, 6);
    EXPECT_FALSE(timer.enabled());
}

TEST(TimerTest, DetachWaitsForARunningTick) {
    HeadlessDispatcher ui;
    auto timer = std::make_unique<platform::Timer>(ui);
    std::promise<void> entered, release;
    auto gate = release.get_future().share();
    timer->setInterval(1ms);
    timer->setHandler([&, gate] {
        // A promise can be set only once, so a second tick would throw here.
        entered.set_value();
        gate.wait();
    });
    timer->setEnabled(true);
    // The tick must be inside its handler before the timer is destroyed. Otherwise the destructor
    // could finish at once and the check for waiting below would fail.
    entered.get_future().wait();

    auto destroying = std::async(std::launch::async, [&] { timer.reset(); });
    // The handler is still held at the gate, so the destructor must not have returned yet. If it
    // had, the handler could go on running after its timer was gone.
    EXPECT_EQ(destroying.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    destroying.get();
    ui.drain();  // no tick after the timer is gone
}

}  // namespace
