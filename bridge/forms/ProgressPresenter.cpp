/*
 * Carries a job's reports from its own thread to the window's controls, which change only in
 * closures run by onUi() or in the button's handler. The running flag is raised by start() and
 * cleared by end(), so a report outside that span changes nothing. A press of the button only
 * raises suspended; the window stays until end() hides it.
 */
#include "bridge/forms/ProgressPresenter.h"

#include "platform/Cp1250Literal.h"
#include "platform/Dispatcher.h"

namespace zelvo::forms {

namespace {

// The update is skipped once the user-interface thread has stopped; the job goes on.
void onUi(const std::function<void()>& task) {
    try {
        platform::uiDispatcher().invoke(task);
    } catch (const platform::DispatcherStopped&) {
    }
}

}  // namespace

ProgressPresenter::ProgressPresenter(ProgressView& view) : view_(view) {
    view_.setSuspendHandler([this] { btnSuspendClick(); });
}

void ProgressPresenter::start(const std::string& title, const std::string& state, int steps) {
    // Test and set in one step: of two starts arriving together just one gets past, and the other
    // leaves the first job's counters alone.
    if (running.exchange(true)) return;
    stepCount = steps;
    suspended = false;
    onUi([&] {
        view_.bringToFront();
        view_.setButtonEnabled(true);
        view_.setText("btnSuspend", W1250("Prerušiť").str());
        view_.setText("labelName", title);
        view_.setText("labelState", state);
        view_.setText("labelCount", "0/" + std::to_string(steps));
        view_.setBar(0, steps, 0);
        view_.setAnimating(true);
        view_.showCentredOnTop();
        view_.focusButton();
        if (enableFormsCallback) enableFormsCallback(false);
    });
}

void ProgressPresenter::progressMade(const std::string& state, int step) {
    if (!running.load()) return;
    const int steps = stepCount.load();
    onUi([&] {
        view_.setText("labelState", state);
        // A negative step changes the state text alone; of 12 steps, step 0 writes "0/12" without
        // moving the bar.
        if (step >= 0) view_.setText("labelCount", std::to_string(step) + "/" + std::to_string(steps));
        if (step > 0) view_.stepBar();
    });
}

void ProgressPresenter::end(const std::string&) {
    if (!running.exchange(false)) return;
    onUi([this] {
        view_.setAnimating(false);
        if (enableFormsCallback) enableFormsCallback(true);
        view_.hideWindow();
    });
}

void ProgressPresenter::btnSuspendClick() {
    suspended = true;
    view_.setText("btnSuspend", W1250("Ruším...").str());
    view_.setButtonEnabled(false);
}

}  // namespace zelvo::forms
