// The file channel: polls a bill file, or the files of a folder that begin with a prefix, and the
// terminate marker in the program folder, on the user-interface thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "bridge/intake/BillListener.h"
#include "platform/Dispatcher.h"
#include "platform/Timer.h"

namespace zelvo::lm8200::dal {

class TimerBillListener final : public IBillListener {
  public:
    // An empty prefix watches `billPath` itself; otherwise the folder of `billPath`. Polling runs
    // from construction, every `interval` milliseconds.
    TimerBillListener(const std::string& billPath, int interval, std::string prefix,
                      platform::Dispatcher& dispatcher = platform::uiDispatcher());
    ~TimerBillListener() override;

    // A loader on the first queued path, else on the bill file, whether or not it exists.
    std::unique_ptr<IBillLoader> nextBill() override;
    // A file channel has no way back: answers go into the interface files.
    void sendResponse(const std::string&) override {}
    void start() override;
    void stop() override;

  private:
    bool hasBill();
    bool frontIsBill();  // queueMutex_ held
    void onTimer();

    std::deque<std::string> queue;
    std::string prefix;
    std::string billPath;
    std::mutex queueMutex_;
    platform::Timer timer_;
};

}  // namespace zelvo::lm8200::dal
