// The model's device lock between two threads: a holder shuts the others out, a waiter gets the lock
// as soon as the holder lets go, and the holding thread passes through its own lock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "bridge/model/DeviceLock.h"

namespace {

using namespace std::chrono_literals;
using zelvo::model::DeviceBusyError;
using zelvo::model::DeviceLock;

TEST(DeviceLockTest, AWaiterTakesTheLockOnceTheHolderLetsGo) {
    const std::pair<const char*, std::function<DeviceLock::Hold(DeviceLock&)>> waiters[] = {
        {"acquire", [](DeviceLock& lock) { return lock.acquire(); }},
        {"acquireFor", [](DeviceLock& lock) { return lock.acquireFor(10s); }},
    };
    for (const auto& [name, wait] : waiters) {
        SCOPED_TRACE(name);
        DeviceLock lock;
        auto hold = lock.acquire();
        std::promise<void> waiting;
        auto taken = std::async(std::launch::async, [&, wait = wait] {
            EXPECT_THROW(lock.tryAcquire(), DeviceBusyError);
            waiting.set_value();
            auto mine = wait(lock);
            EXPECT_TRUE(mine.holds());
            EXPECT_TRUE(lock.heldByThisThread());
        });
        waiting.get_future().wait();
        hold.release();
        ASSERT_EQ(taken.wait_for(5s), std::future_status::ready);
        taken.get();
        // Let go again by the waiter's hold: free for anyone.
        EXPECT_TRUE(lock.tryAcquire().holds());
    }
}

TEST(DeviceLockTest, ATimedWaitOnAHeldLockEndsBusy) {
    DeviceLock lock;
    auto hold = lock.acquire();
    auto other = std::async(std::launch::async, [&] {
        EXPECT_THROW(lock.acquireFor(20ms), DeviceBusyError);
        EXPECT_FALSE(lock.heldByThisThread());
    });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
    other.get();
    EXPECT_TRUE(lock.heldByThisThread());
}

TEST(DeviceLockTest, TheHoldingThreadPassesThroughAndKeepsItsHold) {
    DeviceLock lock;
    auto hold = lock.acquire();
    EXPECT_FALSE(lock.tryAcquire().holds());
    EXPECT_FALSE(lock.acquireFor(0ms).holds());
    EXPECT_FALSE(lock.acquire().holds());
    EXPECT_TRUE(lock.heldByThisThread());
    hold.release();
    EXPECT_FALSE(lock.heldByThisThread());
    auto other = std::async(std::launch::async, [&] { return lock.tryAcquire().holds(); });
    EXPECT_TRUE(other.get());
}

}  // namespace
