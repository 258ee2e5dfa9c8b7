// The bill channel: hands each received bill to its owner and carries answers back where it can.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/bill/BillLoader.h"
#include "bridge/core/FmException.h"

namespace zelvo::intake {

// A callback the owner sets by assignment from any thread while the channel may already be calling
// it from another; a call works on a copy, so a new assignment waits for no running call.
template <typename... Args>
class SharedCallback {
  public:
    using Function = std::function<void(Args...)>;

    SharedCallback& operator=(Function function) {
        std::lock_guard lock(mutex_);
        function_ = std::move(function);
        return *this;
    }
    explicit operator bool() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(function_);
    }
    // Does nothing while none is set.
    void operator()(Args... args) const {
        Function function;
        {
            std::lock_guard lock(mutex_);
            function = function_;
        }
        if (function) function(std::forward<Args>(args)...);
    }

  private:
    mutable std::mutex mutex_;
    Function function_;
};

class IBillListener {
  public:
    // Both run on the user-interface thread.
    SharedCallback<std::unique_ptr<bill::IBillLoader>> billCallback;
    SharedCallback<const core::FmException&> errorCallback;

    // The next bill, owned by the caller.
    virtual std::unique_ptr<bill::IBillLoader> nextBill() = 0;
    // Sends an answer back to the sender where the channel has a way back; whether it was handed to the
    // sender's connection whole.
    virtual bool sendResponse(const std::string& text) = 0;
    // Resume and pause intake; safe from any thread.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Stops, and returns once a bill whose reading had begun has been handed over and its callback
    // has returned; a channel that reads nothing outside its callback only stops. From the
    // callback's own thread it only stops, as the hand-over needs that thread.
    virtual void drain() { stop(); }
    // Returns only when none of the listener's handlers runs any more.
    virtual ~IBillListener() = 0;

  protected:
    IBillListener() = default;
    IBillListener(const IBillListener&) = delete;
    IBillListener& operator=(const IBillListener&) = delete;
};

inline IBillListener::~IBillListener() = default;

// Logs a failure on a listener's own thread or tick (its code, else -999) and shows it to the operator.
void reportListenerError(std::exception_ptr error);

}  // namespace zelvo::intake
