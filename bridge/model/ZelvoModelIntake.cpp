// ZelvoModel's intake: the listener's switch and re-arming, the hand-over of each bill to the bill road,
// the bills the bridge composes itself, and the window-message replies of a bill.
#include <ctime>

#include "bridge/bill/BillLoader.h"
#include "bridge/core/Utils.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/LocationBill.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/outputs/Streams.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::IBillLoader;

using zelvo::core::FmException;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

// ---- intake ----

bool ZelvoModel::intakeRule() const { return !configuration->use || configuration->listenerType == 1; }

void ZelvoModel::rearm() {
    std::lock_guard intake(intakeMutex);
    // The listener is about to be replaced: started now, it would read a bill that onBill can only
    // drop, or leave one in a connection the reconfiguration then closes.
    if (reloading) return;
    accepting = intakeRule();
    if (billListener) {
        if (accepting) {
            billListener->start();
        } else {
            billListener->stop();
        }
    }
}

void ZelvoModel::setListening(bool on) {
    // A reconfiguration is replacing the listener; it leaves intake closed for its caller to switch.
    std::unique_lock reload(reloadMutex, std::try_to_lock);
    if (!reload.owns_lock()) return;
    if (on && configuration->use && configuration->listenerType != 1) on = false;
    // The worker re-arms by the same rule when it ends; opened now, the listener would hand over a
    // bill that onBill can only refuse.
    road.setListenAfterBill(on);
    if (on && road.isBusy()) return;
    // A reconfiguration draining the listener before it takes its lock leaves intake as it is.
    std::lock_guard intake(intakeMutex);
    if (reloading) return;
    accepting = on;
    if (billListener) {
        if (on) {
            billListener->start();
        } else {
            billListener->stop();
        }
    }
}

bool ZelvoModel::onBill(std::unique_ptr<IBillLoader> loader) {
    if (!accepting) return false;
    // A reconfiguration joins the worker and replaces the listener meanwhile: the bill is dropped
    // as with closed intake.
    std::unique_lock reload(reloadMutex, std::try_to_lock);
    if (!reload.owns_lock()) return false;
    if (road.isBusy()) {
        // Only window-message command 1 gets here: the worker may still wait for this thread, so it
        // is never joined now. The bill stays where it is and intake follows the worker.
        accepting = false;
        if (configuration->use) {
            postReply(requesterWindow, 1, 2);
            logWindowMessage(1, 2);
        }
        return false;
    }
    accepting = false;
    // The TCP channel would otherwise read the next bill while this one starts, and it would be lost.
    if (billListener) billListener->stop();
    road.handOver(std::move(loader));
    return true;
}

void ZelvoModel::closeIntake() {
    accepting = false;
    if (billListener) billListener->stop();
}

bool ZelvoModel::sendChannelAnswer(const std::string& answer) {
    return billListener && billListener->sendResponse(answer);
}

void ZelvoModel::onListenerError(const FmException& error) {
    UiLocator::get().error(std::make_exception_ptr(FmException(code::kTerminated, error.what())));
}

bool ZelvoModel::saveLocation(const zelvo::bill::Location* location) {
    return onBill(std::make_unique<BufferBillLoader>(locationBillText(location)));
}

bool ZelvoModel::submitTextBill(std::string text) {
    return onBill(std::make_unique<BufferBillLoader>(std::move(text)));
}

// ---- window-message replies ----

void ZelvoModel::replyRequester(std::uint32_t wParam, std::uint32_t lParam) {
    postReply(requesterWindow, wParam, lParam);
}

void ZelvoModel::postReply(WindowHandle window, std::uint32_t wParam, std::uint32_t lParam) {
    ApplicationWindow::instance().post(window, windowMessageId, wParam, lParam);
}

void ZelvoModel::replyPrinterStatus(WindowHandle& window) {
    int flag = 0;
    {
        auto hold = deviceLock.tryAcquire();
        if (!client->isConnected()) client->open();
        flag = client->getStatusFlags()[3] ? 1 : 0;
    }
    postReply(window, 3, static_cast<std::uint32_t>(flag));
    logWindowMessage(3, flag);
}

void ZelvoModel::logWindowMessage(int wParam, int lParam) {
    // Also on the user-interface thread, while a reload may be replacing the settings.
    config::PathsConfig paths;
    {
        std::lock_guard lock(settingsMutex);
        if (!configuration->debug) return;
        paths = configuration->pathsConfig;
    }
    auto file = outputs::Streams::openDebugMessageFile(paths);
    file << "H:" << ApplicationWindow::instance().handle() << " A:" << clientWindow
         << " R:" << windowMessageId << " MSG_RE " << wParam << ", " << lParam
         << core::localTimeNow("(%d.%m.%Y %H:%M:%S)");
}

}  // namespace zelvo::model
