// A bus in a fresh temporary folder, and an inbox that collects what an endpoint receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBus.h"
#include "tests/bridge/core/ScratchDir.h"

class Inbox {
  public:
    platform::WindowEndpoint::Handler handler() {
        return [this](const platform::WindowMessage& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
            arrived_.notify_all();
        };
    }
    // Waits until at least n records arrived (a few seconds at most, so a lost record fails the test).
    std::vector<platform::WindowMessage> waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return records_.size() >= n; });
        return records_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::WindowMessage> records_;
};

class BusTest : public ::testing::Test {
  protected:
    std::string busFolder() const { return scratch_.file("bus"); }

    ScratchDir scratch_;
    platform::MessageBus bus_{busFolder()};
};
