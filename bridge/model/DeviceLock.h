// The model's device lock: the bill worker holds it while it handles a bill, so that device work
// started elsewhere never lands inside an open receipt or a day closing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge/core/Codes.h"
#include "bridge/core/FmException.h"

namespace zelvo::model {

// Code and text of the refusal while a bill holds the device.
inline constexpr std::int16_t kDeviceBusyCode = core::code::kDeviceBusy;

class DeviceBusyError : public core::FmException {
  public:
    DeviceBusyError();
};

class DeviceLock {
  public:
    // Scope of one holder; it does nothing when the thread already held the lock.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { release(); }
        void release();
        bool holds() const { return lock_ != nullptr; }

      private:
        friend class DeviceLock;
        explicit Hold(DeviceLock* lock) : lock_(lock) {}
        DeviceLock* lock_ = nullptr;
    };

    // Waits for the lock (the bill worker).
    Hold acquire();
    // Takes the lock when it is free, passes when this thread holds it already, else throws
    // DeviceBusyError.
    Hold tryAcquire();
    // Waits up to `timeout` for the lock (tasks of the settings dialog), then throws DeviceBusyError;
    // passes when this thread holds it already.
    Hold acquireFor(std::chrono::milliseconds timeout);
    bool heldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

  private:
    void unlock();

    // A flag under a plain mutex rather than a timed mutex: the timed mutex's wait locks through
    // pthread_mutex_clocklock, which the thread checker does not see, so every holder would look
    // unsynchronised to it.
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;
    std::atomic<std::thread::id> owner_{};
};

}  // namespace zelvo::model
