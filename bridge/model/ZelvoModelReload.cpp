// Reconfiguration: the running model takes over the settings the operator saved.
#include "bridge/intake/Email.h"
#include "bridge/model/ZelvoModel.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

void ZelvoModel::reloadConfiguration(config::Configuration next,
                                     const std::function<void(device::QorvConfig&)>& deviceSettings) {
    std::lock_guard serial(reloadSerial);
    {
        // From here a worker that ends, or the operator, leaves intake as it is.
        std::lock_guard intake(intakeMutex);
        reloading = true;
    }
    // Intake stays closed on every way out; the caller switches listening on.
    struct ReloadEnd {
        ZelvoModel& model;
        ~ReloadEnd() {
            std::lock_guard intake(model.intakeMutex);
            model.reloading = false;
        }
    } reloadEnd{*this};
    // A bill the listener has begun to read is read whole and taken as if no reload had begun; one it
    // has not begun stays unread in its connection. The user-interface thread hands it over, so the
    // reload's lock is not held yet.
    if (billListener) billListener->drain();

    // The user-interface thread only tries this lock: while it is held, window-message command 1 is
    // answered busy and onBill drops its bill, so neither touches the listener or the worker.
    std::lock_guard reload(reloadMutex);
    {
        std::lock_guard intake(intakeMutex);
        accepting = false;
        if (billListener) billListener->stop();
    }
    joinWorker();
    {
        std::lock_guard lock(settingsMutex);
        next.testMode = configuration->testMode;
        next.vatRates = configuration->vatRates;
        next.identHeader = configuration->identHeader;
        *configuration = std::move(next);
    }
    if (deviceSettings) deviceSettings(client->settings());

    if (!configuration->save())
        throw FmException(code::kOther, "Settings could not be written to config.ini");
    if (!client->settings().save()) {
        throw FmException(code::kOther, "Settings could not be written to qorvcfg.ini");
    }

    billListener.reset();
    applyPrinterSequences();
    // Built stopped and wired to this model; it runs once listening is switched on. A failure is
    // logged and shown, and leaves no listener.
    buildListener();
    if (!billListener) return;
    try {
        mailer = intake::createEmail(configuration->emailConfig);
        openSalesDatabase();
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
        UiLocator::get().error(std::current_exception());
    }
}

}  // namespace zelvo::model
