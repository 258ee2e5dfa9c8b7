// A point-of-sale window on the bridge's message bus.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/model/ApplicationWindow.h"
#include "platform/MessageBus.h"

namespace model_test {

// A point-of-sale window: posts commands to the bridge and keeps the replies it receives.
class PosWindow {
  public:
    PosWindow() : endpoint_(zelvo::model::ApplicationWindow::instance().bus()) {
        endpoint_.start([this](const platform::WindowMessage& m) {
            std::lock_guard lock(mutex_);
            received_.push_back(m);
            arrived_.notify_all();
        });
    }
    ~PosWindow() { endpoint_.stop(); }
    std::uint32_t handle() const { return endpoint_.handle(); }

    void send(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
        ASSERT_TRUE(
            endpoint_.post(zelvo::model::ApplicationWindow::instance().handle(), message, wParam, lParam));
    }
    // The (wParam, lParam) pairs once `count` have arrived (fewer after a time-out).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replies(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= count; });
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (const auto& m : received_) pairs.emplace_back(m.wParam, m.lParam);
        return pairs;
    }
    std::vector<platform::WindowMessage> messages() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    platform::WindowEndpoint endpoint_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::WindowMessage> received_;
};

}  // namespace model_test
