// The settings dialog's expert card: the test mode, the drawer test, the visual style, the receipt
// repair and the read of the PPEKK's error variable. All on the user-interface thread.
#include <exception>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

void SettingsPresenter::loadTestMode() {
    if (refuses(GuardedAction::LoadTestMode) || !model_) return;
    const bool mode = platform::waitForDevice([this] { return model_->isTestMode(); });
    view_->setText("btnSetTest", mode ? Lang::tr("cancelTestMode", "Cancel test mode")
                                      : Lang::tr("btnSetTest", "Set test mode"));
    view_->setChecked("swTest", mode);
}

void SettingsPresenter::btnSetTestClick(const std::string& /*sender*/) {
    if (refuses(GuardedAction::SetTest) || !model_) return;
    try {
        // The model's state decides, not the caption: a translated caption would ask for the wrong one.
        const bool want = !platform::waitForDevice([this] { return model_->isTestMode(); });
        platform::waitForDevice([this, want] { model_->setTestMode(want); });
        if (platform::waitForDevice([this] { return model_->isTestMode(); }) != want)
            boxes_.message(W1250("Nepodarilo sa nastaviť test mód"));
        else
            loadTestMode();
    } catch (const FmException&) {
        ErrorUi::showException(std::current_exception());
    }
    view_->clearFocus();
}

void SettingsPresenter::btnTestDrawerClick(const std::string& /*sender*/) {
    if (refuses(GuardedAction::TestDrawer) || !model_) return;
    try {
        platform::waitForDevice([this] { model_->openDrawer(); });
    } catch (...) {
        ErrorUi::showException(std::current_exception());
    }
    view_->clearFocus();
}

void SettingsPresenter::comboStyleChange(const std::string& /*sender*/) {
    try {
        // Taken before the close: a box that loses the focus drops a name typed but not confirmed.
        const std::string name = view_->text("comboStyle");
        view_->close();
        // An unknown name gets the style manager's own box; the result is not needed.
        view_->trySetStyle(name);
    } catch (const std::exception&) {
        boxes_.message(W1250("Style sa nepodarilo zmeniť"));
    }
}

void SettingsPresenter::btnFixReceiptClick(const std::string& /*sender*/) {
    if (refuses(GuardedAction::FixReceipt) || !model_) return;
    try {
        const std::string text = view_->text("editFixReceipt");
        platform::waitForDevice([this, &text] { model_->correctDocument(text); });
    } catch (const std::exception& e) {
        boxes_.message(e.what());
    }
}

void SettingsPresenter::btnGetErrCodeClick(const std::string& /*sender*/) {
    if (refuses(GuardedAction::GetErrCode)) return;
    try {
        // A bill in work keeps the device: the read fails as busy instead of landing inside it.
        const std::string answer = platform::waitForDevice([this] {
            auto hold = model_ ? model_->tryDeviceUse() : model::DeviceLock::Hold();
            return device().getVarWrapper().getVariableResultObj("B51");
        });
        view_->setText("editFixReceipt", answer);
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, e.what());
        boxes_.message(W1250("Nepodarilo sa vyčítať Error Code"));
    }
}

}  // namespace zelvo::forms
