// The settings dialog's background tasks: postings on the user-interface thread, failures, the
// refusals while a slot is busy, a close during a save, the shutdown at exit and the device lock's
// waiting acquire; test tasks on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "bridge/core/Languages.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/DeviceLock.h"
#include "platform/Dispatcher.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/ProgramDevice.h"
#include "tests/support/RecordingUi.h"

namespace Lang = zelvo::core::Lang;

namespace {

using namespace std::chrono_literals;
using zelvo::forms::ErrorUi;
using zelvo::forms::GuardedAction;
using zelvo::forms::SettingsPresenter;
using zelvo::forms::TaskSlot;
using zelvo::model::DeviceLock;

// Lets a test task go on when the test says so; a task never waits past the bound.
class Gate {
  public:
    // May be called once per gate, since a second set_value() throws. Opening before the task
    // arrives is fine: the future stays ready and wait() returns at once.
    void open() { promise_.set_value(); }
    // The exception turns a forgotten open() into a failing task instead of a test that hangs.
    void wait() const {
        if (future_.wait_for(5s) != std::future_status::ready) throw std::logic_error("gate never opened");
    }

  private:
    // Has to stay above future_, which is made from it; members are initialised in the order of
    // their declaration.
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Fixture that runs small test tasks through the presenter's two slots. The test's thread is the
// user-interface thread: postings and completions run only while serveUntil() or processEvents()
// serves it, so a test decides when they happen. Failures of tasks land in errors, the presenter's
// own message boxes in boxes.
class ConfigTaskTest : public testing::Test {
  protected:
    // The dispatcher and the owner of the error boxes are set before the presenter exists, so both
    // are in place for its first task.
    ConfigTaskTest() {
        platform::setUiDispatcher(&dispatcher);
        ErrorUi::setOwner(&errors);
        // The presenter takes ownership of the view, so the plain pointer has to be fetched before
        // the move.
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&device.client);
    }
    // The presenter goes first: it was given references to members of this fixture, and the
    // dispatcher and the error owner should still be set while it ends.
    ~ConfigTaskTest() override {
        presenter.reset();
        ErrorUi::setOwner(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    // Serves the user-interface thread until `done` holds; false when it never does.
    static bool serveUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Serves events for up to 5 ms and then looks at the condition again, so the 5 s bound
            // is noticed even when no event comes.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // The slot already reads as free inside the completion. The condition is only looked at
    // between rounds of events, so the completion has run to its end when this returns true.
    bool idle(TaskSlot slot) {
        return serveUntil([&] { return !presenter->slotBusy(slot); });
    }
    std::string stillSaving() const {
        return Lang::tr("stillSaving", "Please wait until saving is finished");
    }
    // The end steps most tasks have: the indicator stopped, the control enabled again.
    std::function<void()> endEnabling(const std::string& control) {
        // The control's name is captured by value, because the returned function runs long after
        // the argument is gone.
        return [this, control] {
            progress.stopAnimation();
            view->setEnabled(control, true);
        };
    }

    platform::qt::QtDispatcher dispatcher;
    test_support::ProgramDevice device;
    test_support::RecordingBoxes boxes;
    test_support::RecordingBoxes errors;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    // Owned by the presenter and valid only as long as it lives.
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

// Runs the same task in both slots. The gate keeps the thread still while the start steps are
// checked; after that three postings and the completion have to arrive in order.
TEST_F(ConfigTaskTest, PostingsRunOnTheUserInterfaceThreadInOrderThenTheCompletion) {
    for (const TaskSlot slot : {TaskSlot::Save, TaskSlot::Task}) {
        SCOPED_TRACE(slot == TaskSlot::Save ? "save" : "task");
        progress.calls.clear();
        const auto ui = std::this_thread::get_id();
        std::vector<std::string> steps;
        bool savingSeen = false;
        Gate gate;
        ASSERT_TRUE(presenter->startTask(
            slot, "Working", {"btnTestSerial"},
            [&] {
                gate.wait();
                // Each posting copies its step, while the rest is captured by reference and lives
                // until the slot is idle.
                for (const char* step : {"one", "two", "three"})
                    presenter->post([&, step] {
                        EXPECT_EQ(std::this_thread::get_id(), ui);
                        steps.push_back(step);
                    });
            },
            [&] {
                // The slot is given free before the completion runs, not after it.
                EXPECT_FALSE(presenter->slotBusy(slot));
                steps.push_back("end");
                progress.stopAnimation();
                view->setEnabled("btnTestSerial", true);
            }));
        // The start steps ran before the thread could do anything.
        EXPECT_EQ(progress.calls, std::vector<std::string>{"animate Working"});
        EXPECT_FALSE(view->enabled("btnTestSerial"));
        EXPECT_TRUE(presenter->slotBusy(slot));
        // Read while the gate is still closed, since isSaving() is false again once the task has
        // ended. Only the save slot counts as saving.
        savingSeen = presenter->isSaving();
        gate.open();
        ASSERT_TRUE(idle(slot));
        EXPECT_EQ(savingSeen, slot == TaskSlot::Save);
        EXPECT_FALSE(presenter->isSaving());
        // The completion's "end" comes after the last posting, never between two of them.
        EXPECT_EQ(steps, (std::vector<std::string>{"one", "two", "three", "end"}));
        EXPECT_EQ(progress.calls, (std::vector<std::string>{"animate Working", "stop"}));
        EXPECT_TRUE(view->enabled("btnTestSerial"));
        EXPECT_TRUE(errors.calls.empty());
    }
}

TEST_F(ConfigTaskTest, AFailingTaskShowsOneErrorBoxAndEndsAsUsual) {
    // The exception leaves the task's thread function and comes back as a box with its text. The
    // completion runs all the same, which is what stops the indicator and enables the switch
    // again.
    ASSERT_TRUE(presenter->startTask(
        TaskSlot::Task, "Setting Exception", {"swException"}, [] { throw std::runtime_error("link lost"); },
        endEnabling("swException")));
    ASSERT_TRUE(idle(TaskSlot::Task));
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].kind, "error");
    EXPECT_EQ(errors.calls[0].text, "link lost");
    EXPECT_TRUE(view->enabled("swException"));
    EXPECT_EQ(progress.calls.back(), "stop");
    // The slot takes the next task.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {}, [] {}, {}));
    EXPECT_TRUE(idle(TaskSlot::Task));
}

// Goes through the presenter's own refusal table, so a new action is covered as soon as it has a
// row. Three rounds are played: save busy, task busy and nothing busy.
TEST_F(ConfigTaskTest, EachRefusalShowsTheStillSavingBoxAndStartsNothing) {
    struct Busy {
        const char* name;
        bool save, task;
    };
    for (const Busy busy :
         {Busy{"save", true, false}, Busy{"task", false, true}, Busy{"none", false, false}}) {
        SCOPED_TRACE(busy.name);
        Gate gate;
        if (busy.save) {
            ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {}, [&] { gate.wait(); }, {}));
        }
        if (busy.task) {
            ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {}, [&] { gate.wait(); }, {}));
        }
        for (const auto& row : SettingsPresenter::refusalTable()) {
            SCOPED_TRACE(static_cast<int>(row.action));
            // Asking refuses() can itself show a box, so the list is emptied for each row.
            boxes.calls.clear();
            // A row that refuses only while saving is refused in the first round and let through
            // in the other two.
            const bool refused = (row.whileSaving && busy.save) || (row.whileTask && busy.task);
            EXPECT_EQ(presenter->refuses(row.action), refused);
            // Some rows may refuse silently; for those, and for every action let through, no box
            // may appear.
            if (refused && row.showsBox) {
                EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", stillSaving()}}));
            } else {
                EXPECT_TRUE(boxes.calls.empty());
            }
        }
        // A busy slot takes no second thread; the two tasks may run at once.
        std::atomic<bool> ran{false};
        // In the first round the save slot is taken and returns false, while the task slot
        // accepts. In the third round both accept.
        EXPECT_EQ(presenter->startTask(TaskSlot::Save, "", {}, [&] { ran = true; }, {}), !busy.save);
        EXPECT_EQ(presenter->startTask(TaskSlot::Task, "", {}, [&] { ran = true; }, {}), !busy.task);
        gate.open();
        ASSERT_TRUE(idle(TaskSlot::Save) && idle(TaskSlot::Task));
        // At least one of the two starts is accepted in each round, so the flag ends up true. It
        // is atomic because the tasks set it on their own threads, possibly both at once.
        EXPECT_EQ(ran, !(busy.save && busy.task));
    }
}

// The close asked for during a save is kept and carried out after the completion. A task in the
// other slot does not delay it.
TEST_F(ConfigTaskTest, ACloseDuringASaveTakesEffectAfterItsCompletion) {
    view->showModal();
    ASSERT_TRUE(idle(TaskSlot::Task));  // the first showing's loader
    Gate gate;
    bool completed = false;
    ASSERT_TRUE(presenter->startTask(
        TaskSlot::Save, "", {"btnSaveConfig"},
        [&] {
            gate.wait();
            presenter->post([] {});
        },
        [&] { completed = true; }));
    // The hidden panel serves as a marker: a close that takes effect shows it again, so it stays
    // hidden while the save runs.
    view->setVisible("panelLogin", false);
    view->close();
    EXPECT_TRUE(view->shown);
    EXPECT_FALSE(view->visible("panelLogin"));
    gate.open();
    ASSERT_TRUE(idle(TaskSlot::Save));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(view->shown);
    EXPECT_TRUE(view->visible("panelLogin"));
    // Two calls: the one made above, which had no effect yet, and the one that followed the save.
    EXPECT_EQ(view->closes, 2);
    // A task in the other slot does not hold the close.
    view->showModal();
    ASSERT_TRUE(idle(TaskSlot::Task));  // the showing's identity-card fill
    Gate other;
    ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {}, [&] { other.wait(); }, {}));
    view->close();
    EXPECT_FALSE(view->shown);
    // The task refers to the gate, a local of this test, so it has to end before the test returns.
    other.open();
    EXPECT_TRUE(idle(TaskSlot::Task));
}

TEST_F(ConfigTaskTest, ShutdownWaitsForTheThreadsAndTheirPostingsBecomeNoOps) {
    // One task blocked in a posting the user-interface thread never serves, one still in device work
    // that ends after its time-out.
    bool posted = false;
    bool ended = false;
    // Nothing serves events between here and the shutdown, so this posting stays unserved and its
    // thread waits in it.
    ASSERT_TRUE(presenter->startTask(
        TaskSlot::Save, "", {}, [&] { presenter->post([&] { posted = true; }); }, [&] { ended = true; }));
    ASSERT_TRUE(presenter->startTask(
        TaskSlot::Task, "", {},
        [&] {
            std::this_thread::sleep_for(50ms);  // the link's time-out of a silent PPEKK
            presenter->post([&] { posted = true; });
        },
        [&] { ended = true; }));
    // Runs on the very thread the postings need, so merely joining would wait for ever on the
    // first task. The waiting posting has to be let go without running.
    presenter->shutdown();
    EXPECT_FALSE(presenter->slotBusy(TaskSlot::Save));
    EXPECT_FALSE(presenter->slotBusy(TaskSlot::Task));
    EXPECT_FALSE(presenter->isSaving());
    // Whatever was queued before the shutdown runs now and finds nothing to do.
    QCoreApplication::processEvents();
    // Neither the postings nor the completions may run after the shutdown, as they would act on a
    // dialog that is ending.
    EXPECT_FALSE(posted);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(errors.calls.empty());
    // The shutdown is final: the slots read as free, and still no new task is taken.
    EXPECT_FALSE(presenter->startTask(TaskSlot::Task, "", {}, [] {}, {}));
}

TEST_F(ConfigTaskTest, AStoppedDispatcherEndsATaskQuietly) {
    // Stopped before the task starts, so its posting can never be served. The task has to end all
    // the same, and without an error box.
    dispatcher.stop();
    ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {}, [&] { presenter->post([] {}); }, {}));
    presenter->shutdown();
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(ConfigTaskTest, ATaskWaitsForTheDeviceLockThenFailsAsBusy) {
    // A lock of the test's own, held by a second thread in place of the bill worker.
    DeviceLock lock;
    Gate receiptDone;
    std::promise<void> held;
    // A receipt holds the device on the bill worker.
    std::thread receipt([&] {
        auto hold = lock.acquire();
        // Signalled only after the lock is taken. Without the wait for it below, the task could
        // get the lock first and never see it busy.
        held.set_value();
        receiptDone.wait();
    });
    held.get_future().wait();
    // The wait is bounded at 30 ms while the receipt holds on much longer, so it runs out and
    // throws.
    ASSERT_TRUE(presenter->startTask(
        TaskSlot::Task, "", {"btnTestSerial"}, [&] { auto hold = lock.acquireFor(30ms); },
        endEnabling("btnTestSerial")));
    ASSERT_TRUE(idle(TaskSlot::Task));
    ASSERT_EQ(errors.calls.size(), 1u);
    // The expected text is asked from ErrorUi and not spelled out, so the test does not depend on
    // the wording or the language.
    EXPECT_EQ(errors.calls[0].text,
              ErrorUi::exceptionText(std::make_exception_ptr(zelvo::model::DeviceBusyError())));
    EXPECT_TRUE(view->enabled("btnTestSerial"));
    // Freed within the wait, the lock is taken.
    bool took = false;
    // Started while the receipt still holds the lock; only then is the gate opened, so the lock
    // comes free during the 5 s wait.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {},
                                     [&] {
                                         auto hold = lock.acquireFor(5s);
                                         took = hold.holds();
                                     },
                                     {}));
    receiptDone.open();
    receipt.join();
    ASSERT_TRUE(idle(TaskSlot::Task));
    EXPECT_TRUE(took);
    // Still the one box from the first task: the second one got the lock and reported nothing.
    EXPECT_EQ(errors.calls.size(), 1u);
    // Device actions on the user-interface thread only try it.
    auto mine = lock.acquire();
    // Tried from another thread while this one holds the lock, and joined at once, so the lock is
    // surely held during the try.
    std::thread([&] { EXPECT_THROW(lock.tryAcquire(), zelvo::model::DeviceBusyError); }).join();
}

}  // namespace
