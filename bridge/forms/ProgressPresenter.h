// The progress window without its widgets: a batch job's title, state, step count and bar, and the
// operator's request to stop it.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "bridge/core/ProgressNotifier.h"
#include "bridge/forms/ProgressView.h"

namespace zelvo::forms {

class ProgressPresenter final : public core::ProgressNotifier {
  public:
    explicit ProgressPresenter(ProgressView& view);
    ProgressPresenter(const ProgressPresenter&) = delete;
    ProgressPresenter& operator=(const ProgressPresenter&) = delete;

    // From the reporting thread; each waits for its closure on the user-interface thread. A start while
    // a job runs, or progress and end while none runs, is ignored.
    void start(const std::string& title, const std::string& state, int steps) override;
    // A step of 0 or more updates the count; one above 0 advances the bar once.
    void progressMade(const std::string& state, int step) override;
    // The text is not shown.
    void end(const std::string& text) override;
    bool isSuspended() override { return suspended.load(); }
    // User-interface thread.
    void btnSuspendClick();

    // Disables the main window's commands while a job runs; unset, nothing is called.
    std::function<void(bool)> enableFormsCallback;
    std::atomic<int> stepCount{0};
    std::atomic<bool> running{false};
    std::atomic<bool> suspended{false};

  private:
    ProgressView& view_;
};

}  // namespace zelvo::forms
