// The window-message protocol of point-of-sale programs: registration, bill hand-over, status,
// printer and intake questions.
#include <chrono>
#include <thread>

#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::IBillLoader;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

void ZelvoModel::attachMessageHook() {
    ApplicationWindow::instance().setMessageHook(
        [this](platform::WindowMessage& message, bool& handled) { handleWindowMessage(message, handled); });
}

void ZelvoModel::detachMessageHook() { ApplicationWindow::instance().setMessageHook({}); }

void ZelvoModel::handleWindowMessage(platform::WindowMessage& message, bool& handled) {
    handled = false;
    if (message.message == kSysCommandMessage) {
        // Closing the window only minimises it: the bridge ends through its own command.
        if (message.wParam == kScClose) message.wParam = kScMinimize;
        return;
    }
    // Read under the settings' lock: a reload on the save thread may be replacing them.
    bool listening = false;
    std::string idMessage, idApp;
    {
        std::lock_guard lock(settingsMutex);
        listening = configuration->use && configuration->listenerType == 0;
        idMessage = configuration->idMessage;
        idApp = configuration->idApp;
    }
    if (!listening) return;
    if (windowMessageId == 0) {
        auto& window = ApplicationWindow::instance();
        windowMessageId = window.registerMessage(idMessage);
        window.setTitle(idApp);
        if (windowMessageId == 0) {
            throw FmException(code::kAppNotRegistered, W1250("Nepodarilo sa zaregistrovať aplikáciu").str());
        }
    }
    if (message.message != windowMessageId) return;

    const std::uint32_t command = message.wParam;
    if (command == 0) {
        clientWindow = message.lParam;
        if (clientWindow != 0) {
            postReply(clientWindow, 0, 0);
            logWindowMessage(0, 0);
        }
    } else if (clientWindow != 0) {
        WindowHandle replyWindow = message.lParam != 0 ? message.lParam : clientWindow;
        const int signedCommand = static_cast<int>(command);
        switch (command) {
            case 1:
                if (accepting) {
                    postReply(replyWindow, 1, 2);
                    logWindowMessage(1, 2);
                } else {
                    takeBill(replyWindow);
                }
                break;
            case 2:
                replyStatus(replyWindow);
                break;
            case 3:
                replyPrinterStatus(replyWindow);
                break;
            case 4: {
                const int open = accepting ? 1 : 0;
                postReply(replyWindow, 4, static_cast<std::uint32_t>(open));
                logWindowMessage(4, open);
                break;
            }
            default:
                logWindowMessage(signedCommand, 0);
                postReply(replyWindow, command, 0);
                break;
        }
    }
    handled = true;
}

void ZelvoModel::takeBill(WindowHandle replyWindow) {
    // A bill still in work (its worker may wait for this thread, so it is never joined here) or a
    // reconfiguration replacing the listener: the point-of-sale program asks again later.
    std::unique_lock reload(reloadMutex, std::try_to_lock);
    if (!reload.owns_lock() || road.isBusy()) {
        postReply(replyWindow, 1, 2);
        logWindowMessage(1, 2);
        return;
    }
    accepting = false;
    if (billListener) billListener->stop();
    requesterWindow = replyWindow;
    accepting = true;
    try {
        // Without a listener (its rebuild failed) the worker answers the empty bill with (1, 3).
        std::unique_ptr<IBillLoader> loader = billListener ? billListener->nextBill() : nullptr;
        onBill(std::move(loader));
    } catch (...) {
        // Left open, intake would answer every later command 1 busy and hold command 2.
        accepting = false;
        if (billListener) billListener->stop();
        throw;
    }
}

void ZelvoModel::replyStatus(WindowHandle& window) {
    // Intake is open only while command 1 hands a bill over; the wait has an end all the same, as
    // it holds the user-interface thread.
    const auto deadline = std::chrono::steady_clock::now() + statusWaitLimit;
    bool waited = true;
    while (accepting) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            waited = false;
            break;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), deadline - now));
    }
    int result = 0;
    if (waited) {
        try {
            result = getFullInfo(false).hasData() ? 1 : 0;
        } catch (const FmException& e) {
            LogLocator::get().log(e.code(), e.what());
        }
    }
    postReply(window, 2, static_cast<std::uint32_t>(result));
    logWindowMessage(2, result);
}

}  // namespace zelvo::model
