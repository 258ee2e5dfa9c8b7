/*
 * Lets one thread at a time own the device, with re-entry for the owner. The acquire variants set
 * held_ and owner_ under mutex_ and differ only in how they treat a taken lock: wait, refuse, or
 * wait up to a limit. The Hold they return calls unlock when released or destroyed, which wakes
 * one waiter through freed_.
 */
#include "bridge/model/DeviceLock.h"

#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;

namespace zelvo::model {

DeviceBusyError::DeviceBusyError()
    : FmException(kDeviceBusyCode, W1250("Pokladnica práve spracúva doklad, skúste to neskôr").str()) {}

DeviceLock::Hold& DeviceLock::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // Frees the lock this Hold may already have; overwriting the pointer alone would leave
        // that lock taken for good.
        release();
        lock_ = other.lock_;
        other.lock_ = nullptr;
    }
    return *this;
}

void DeviceLock::Hold::release() {
    if (lock_ != nullptr) {
        lock_->unlock();
        lock_ = nullptr;
    }
}

DeviceLock::Hold DeviceLock::acquire() {
    // Nested use gets an empty Hold, so the end of the inner scope does not free what the outer
    // Hold still needs.
    if (heldByThisThread()) return Hold();
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !held_; });
    held_ = true;
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

DeviceLock::Hold DeviceLock::tryAcquire() {
    if (heldByThisThread()) return Hold();
    std::lock_guard lock(mutex_);
    if (held_) throw DeviceBusyError();
    held_ = true;
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

DeviceLock::Hold DeviceLock::acquireFor(std::chrono::milliseconds timeout) {
    if (heldByThisThread()) return Hold();
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, timeout, [this] { return !held_; })) throw DeviceBusyError();
    held_ = true;
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

void DeviceLock::unlock() {
    {
        std::lock_guard lock(mutex_);
        owner_.store(std::thread::id());
        held_ = false;
    }
    freed_.notify_one();
}

}  // namespace zelvo::model
