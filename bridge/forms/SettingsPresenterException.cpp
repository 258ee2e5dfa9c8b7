// The E-Kasa card's exception-mode switch: the PPEKK's exception mode follows the operator's click on
// the dialog's task slot.
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "bridge/core/Languages.h"
#include "bridge/device/QorvClient.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/Dispatcher.h"

namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {
constexpr const char* kSwitch = "swException";
}

void SettingsPresenter::swExceptionClick() {
    // Read at the click: the task sends this state, whatever the switch shows later.
    const bool on = view_->checked(kSwitch);
    if (refuses(GuardedAction::ExceptionSwitch)) {
        view_->setChecked(kSwitch, !on);
        return;
    }
    // The slot is emptied before the switch is enabled again, so a click meanwhile cannot find it busy.
    const bool started = startTask(
        TaskSlot::Task, Lang::tr("settingException", "Setting Exception"), {kSwitch},
        [this, on] { runExceptionSwitch(on); },
        [this] {
            mainWindow_.stopAnimation();
            view_->setEnabled(kSwitch, true);
        });
    // A thread that could not start has had its error box, the indicator stopped and the switch enabled.
    if (!started) view_->setChecked(kSwitch, !on);
}

void SettingsPresenter::runExceptionSwitch(bool on) {
    bool ok = true;
    try {
        if (!model_) throw std::runtime_error(W1250("Aplikácia nie je inicializovaná").str());
        // Like the dialog's other tasks, it waits for a bill that holds the device, up to the link's
        // read time-out.
        const auto wait = std::chrono::milliseconds(std::max(0, device().settings().readTimeout.load()));
        const auto held = model_->waitDeviceUse(wait);
        model_->setExceptionMode(on);
    } catch (const TaskStopped&) {
        throw;
    } catch (const platform::DispatcherStopped&) {
        throw;
    } catch (...) {
        // Every failure, not only the device client's, must reach the operator and put the switch back.
        ok = false;
        std::string text;
        try {
            text = ErrorUi::exceptionText(std::current_exception());
        } catch (...) {
            text = "Error";
        }
        post([text] { ErrorUi::show(ErrorUi::owner(), text); });
    }
    finishExceptionSwitch(on, ok);
}

void SettingsPresenter::finishExceptionSwitch(bool on, bool ok) {
    // The slot, the indicator and the switch's enabling follow in the task's end.
    post([this, on, ok] { showExceptionSwitchResult(on, ok); });
}

void SettingsPresenter::showExceptionSwitchResult(bool on, bool ok) {
    if (!ok) view_->setChecked(kSwitch, !on);
}

}  // namespace zelvo::forms
