// What every dispatcher promises, for the headless one and the Qt one alike, seen from a worker thread;
// then what only the Qt loop adds (modal loops).
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/HeadlessDispatcher.h"
#include "platform/Timer.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/QtDispatcher.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatcherStopped;
using platform::HeadlessDispatcher;
using platform::qt::QtDispatcher;

using ErrorSink = std::function<void(std::exception_ptr)>;

// The headless dispatcher has its own thread: the test thread is the worker.
struct HeadlessSide {
    HeadlessDispatcher dispatcher;
    void asWorker(const std::function<void()>& body) { body(); }
    void onErrors(ErrorSink sink) { dispatcher.setErrorHandler(std::move(sink)); }
};

// The Qt dispatcher's thread is the test thread running its loop; the body runs on a worker meanwhile.
struct QtSide {
    QtDispatcher dispatcher;
    // The reporter is set through a free function and not on this dispatcher. The tests' sinks
    // capture their own locals by reference, so it is emptied here before another test can run
    // into one of them.
    ~QtSide() { platform::qt::setErrorReporter({}); }
    // Runs the body on a second thread while this one turns the event loop, then hands back
    // whatever the body threw. The call returns only when the outer loop has ended and the worker
    // is joined.
    void asWorker(const std::function<void()>& body) {
        QEventLoop loop;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                body();
            } catch (...) {
                // An exception that left the thread's function would end the whole process through
                // std::terminate, so it is kept for the test thread.
                failure = std::current_exception();
            }
            // Queued, so that a body that finishes before exec() has begun still ends the loop: a
            // direct quit() at that moment would have no effect. It stands after the catch, so a
            // throwing body ends the loop too.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // Joining first makes the read of failure below free of races, and keeps loop alive for as
        // long as the worker may use it.
        worker.join();
        if (failure) std::rethrow_exception(failure);
    }
    void onErrors(ErrorSink sink) { platform::qt::setErrorReporter(std::move(sink)); }
};

template <typename Side>
class DispatcherContractTest : public testing::Test {
  protected:
    Side side;
    platform::Dispatcher& ui() { return side.dispatcher; }
};

using Sides = testing::Types<HeadlessSide, QtSide>;
TYPED_TEST_SUITE(DispatcherContractTest, Sides);

TYPED_TEST(DispatcherContractTest, InvokeRunsOnTheUserInterfaceThreadAndHandsBackItsException) {
    // The fixture is a template, so its members are found only through this->.
    this->side.asWorker([&] {
        auto& ui = this->ui();
        // Plain variables are enough here: invoke returns after its task has run, so the worker
        // reads them once the writing is over.
        std::thread::id ranOn;
        bool nestedInline = false;
        ui.invoke([&] {
            ranOn = std::this_thread::get_id();
            // An invoke from the dispatcher's own thread has to run in place. Queued, it would
            // wait for the very task that is making the call, and the test would hang.
            ui.invoke([&] { nestedInline = ui.onDispatcherThread(); });
        });
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(nestedInline);
        EXPECT_FALSE(ui.onDispatcherThread());
        EXPECT_THROW(ui.invoke([] { throw std::invalid_argument("bad"); }), std::invalid_argument);
    });
}

TYPED_TEST(DispatcherContractTest, PostedTasksKeepTheirOrderAndReportWhatTheyThrow) {
    std::mutex mutex;
    std::vector<std::string> seen;
    this->side.onErrors([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            std::lock_guard lock(mutex);
            seen.push_back(std::string("error ") + error.what());
        }
    });
    this->side.asWorker([&] {
        auto& ui = this->ui();
        EXPECT_TRUE(ui.post([&] { seen.push_back("a"); }));
        // Nobody waits for a posted task, so its exception can only reach the sink; "c" must still
        // run after it.
        EXPECT_TRUE(ui.post([] { throw std::runtime_error("b"); }));
        EXPECT_TRUE(ui.post([&] { seen.push_back("c"); }));
        // An empty invoke as a barrier: queued behind the three posts, it returns when they are
        // done, so seen is complete for the comparison.
        ui.invoke([] {});
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "error b", "c"}));
}

TYPED_TEST(DispatcherContractTest, StopReleasesAWaitingWorkerAtOnceAndLaterCallsFailFast) {
    std::atomic<bool> ran{false};
    this->side.asWorker([&] {
        auto& ui = this->ui();
        std::promise<void> entered, release;
        // Keeps the dispatcher's thread busy until release is set. share() makes the captured
        // future copyable and with it the lambda; a plain std::future would leave it move-only.
        ui.post([&, gate = release.get_future().share()] {
            entered.set_value();
            gate.wait();
        });
        // Only once the blocking task is running is it certain that the next invoke has to queue
        // behind it.
        entered.get_future().wait();
        // Queued behind the busy thread when stop comes: released without its task running.
        std::promise<void> queued;
        auto waiting = std::async(std::launch::async, [&] {
            queued.set_value();
            ui.invoke([&] { ran = true; });
        });
        queued.get_future().wait();
        std::this_thread::sleep_for(10ms);  // lets the invoke reach its wait; passes either way
        // On a thread of its own, so that the test does not depend on stop() returning while the
        // gate is still shut.
        auto stopping = std::async(std::launch::async, [&] { ui.stop(); });
        // The gate is still closed here, so a ready future means that stop alone freed the waiter.
        // The 10 s are a ceiling for a failing run, not an expected delay.
        EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
        EXPECT_THROW(waiting.get(), DispatcherStopped);
        // The gate opens before stopping.get(): the other way round, a stop() that waits for the
        // running task would never return.
        release.set_value();
        stopping.get();

        EXPECT_THROW(ui.invoke([] {}), DispatcherStopped);
        EXPECT_FALSE(ui.post([] {}));
        // A refused timer is answered with the id 0, as a refused post is with false.
        EXPECT_EQ(ui.schedule(1ms, [] {}), 0u);
    });
    EXPECT_FALSE(ran);
}

TYPED_TEST(DispatcherContractTest, TimersFireInTimeOrderAndACancelledOneNever) {
    std::mutex mutex;
    std::vector<std::string> fired;
    bool allOnThread = true;
    this->side.asWorker([&] {
        auto& ui = this->ui();
        std::promise<void> last;
        auto record = [&](const char* name) {
            std::lock_guard lock(mutex);
            fired.push_back(name);
            allOnThread = allOnThread && ui.onDispatcherThread();
        };
        // Scheduled first but due last, so the expected order can only come from the due times. At
        // 30 ms it also falls after the cancelled timer's 5 ms, which would have left its mark by
        // then.
        ui.schedule(30ms, [&] {
            record("late");
            last.set_value();
        });
        ui.schedule(1ms, [&] { record("early"); });
        const auto dropped = ui.schedule(5ms, [&] { record("cancelled"); });
        EXPECT_TRUE(ui.cancel(dropped));
        EXPECT_FALSE(ui.cancel(dropped));
        EXPECT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
        // The future becomes ready while the late task is still inside set_value; this round trip
        // lets the task return before last goes out of scope.
        ui.invoke([] {});
    });
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
    EXPECT_TRUE(allOnThread);
}

TYPED_TEST(DispatcherContractTest, TimerTicksOnTheDispatcher) {
    this->side.asWorker([&] {
        platform::Timer timer(this->ui());
        std::promise<void> third;
        int ticks = 0;
        timer.setInterval(1ms);
        timer.setHandler([&] {
            // The handler switches its own timer off from within the third tick. A fourth would
            // make the count below 4.
            if (++ticks == 3) {
                timer.setEnabled(false);
                third.set_value();
            }
        });
        timer.setEnabled(true);
        EXPECT_EQ(third.get_future().wait_for(10s), std::future_status::ready);
        // Lets the third handler finish before ticks, a plain int written on the dispatcher's
        // thread, is read here.
        this->ui().invoke([] {});
        EXPECT_EQ(ticks, 3);
    });
}

TYPED_TEST(DispatcherContractTest, StopFromATaskEndsTheHandOvers) {
    this->side.asWorker([&] {
        auto& ui = this->ui();
        // Stop comes from the dispatcher's own thread, so it cannot wait for the running task to
        // end. The invoke around it must return normally: an exception would leave the body and
        // fail the test.
        ui.invoke([&] { ui.stop(); });
        EXPECT_FALSE(ui.post([] {}));
        EXPECT_THROW(ui.invoke([] {}), DispatcherStopped);
    });
}

// A task that opens a modal dialog: hand-overs go on inside its loop, in order, and a worker's invoke
// is served there instead of waiting for the dialog.
TEST(QtDispatcherTest, ModalLoopServesInvokesInOrder) {
    QtSide side;
    std::vector<std::string> seen;  // touched on the user-interface thread only
    QDialog* open = nullptr;
    side.asWorker([&] {
        auto& ui = side.dispatcher;
        // Posted and not invoked: the task lasts as long as the dialog, and the worker has to go
        // on meanwhile to close it.
        ui.post([&] {
            seen.push_back("modal opens");
            QDialog dialog;
            dialog.setObjectName("modalForm");
            open = &dialog;
            dialog.exec();
            open = nullptr;
            seen.push_back("modal closed");
        });
        // open is set only while the dialog's task is in progress, so the text tells whether this
        // ran inside the modal loop.
        ui.invoke([&] { seen.push_back(open ? "invoke inside" : "invoke outside"); });
        ui.post([&] { seen.push_back("b"); });
        ui.post([&] { seen.push_back("c"); });
        ui.invoke([&] { open->accept(); });
        ui.invoke([] {});
    });
    // The dialog's task runs on top of the outer loop, which cannot return before it. So "modal
    // closed" is in the list by the time asWorker is back.
    EXPECT_EQ(seen, (std::vector<std::string>{"modal opens", "invoke inside", "b", "c", "modal closed"}));
}

TEST(QtDispatcherTest, ScheduledTaskErrorsGoToTheReporter) {
    QtSide side;
    std::promise<std::string> reported;
    side.onErrors([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            reported.set_value(error.what());
        }
    });
    side.asWorker([&] {
        side.dispatcher.schedule(1ms, [] { throw std::runtime_error("tick failed"); });
        auto f = reported.get_future();
        // ASSERT leaves only this lambda, which is enough to skip the get() that would block
        // without a report.
        ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(f.get(), "tick failed");
    });
}

}  // namespace
