#include "bridge/model/DeviceLock.h"

#include "platform/Cp1250Literal.h"

namespace zelvo::lm8200::bll {

DeviceBusyError::DeviceBusyError()
    : FmException(kDeviceBusyCode, W1250("Pokladnica práve spracúva doklad, skúste to neskôr").str()) {}

DeviceLock::Hold& DeviceLock::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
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
    if (heldByThisThread()) return Hold();
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

DeviceLock::Hold DeviceLock::tryAcquire() {
    if (heldByThisThread()) return Hold();
    if (!mutex_.try_lock()) throw DeviceBusyError();
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

DeviceLock::Hold DeviceLock::acquireFor(std::chrono::milliseconds timeout) {
    if (heldByThisThread()) return Hold();
    if (!mutex_.try_lock_for(timeout)) throw DeviceBusyError();
    owner_.store(std::this_thread::get_id());
    return Hold(this);
}

void DeviceLock::unlock() {
    owner_.store(std::thread::id());
    mutex_.unlock();
}

}  // namespace zelvo::lm8200::bll
