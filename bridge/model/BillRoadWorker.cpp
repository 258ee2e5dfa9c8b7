// ZelvoModel's bill intake and bill worker: the hand-over of each bill as a Bill value, its loading and
// dispatch to the kind handlers, its answer, and the window-message replies of a bill.
#include <cmath>
#include <ctime>
#include <system_error>

#include "bridge/core/Utils.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/outputs/Streams.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillKind;
using zelvo::bill::BillRefusal;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::IBillLoader;
using zelvo::bill::ParsedBill;

using zelvo::core::doubleToString;
using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::UiLocator;
using zelvo::core::UserInterface;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

std::string localTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, length);
}

// A step of a failure branch: its own failure is logged and the branch goes on.
template <typename Step>
void bestEffort(Step&& step) noexcept {
    try {
        step();
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, e.what());
    } catch (...) {
        LogLocator::get().log(code::kOther, "Unknown error");
    }
}

}  // namespace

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
    listenAfterBill = on;
    if (on && workerBusy) return;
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
    if (workerBusy) {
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
    joinWorker();
    {
        auto bill = std::make_shared<Bill>(std::move(loader));
        std::lock_guard lock(lastBillMutex);
        lastBill.swap(bill);
    }
    workerBusy = true;
    try {
        std::lock_guard lock(workerMutex);
        if (!worker.joinable()) {
            worker = std::thread(&ZelvoModel::workerLoop, this);
            workerId = worker.get_id();
        }
        billWaiting = true;
        billInWork = true;
    } catch (...) {
        // No worker: later bills must not be answered busy for ever.
        workerBusy = false;
        throw;
    }
    workerWake.notify_one();
    return true;
}

void ZelvoModel::joinWorker() {
    std::unique_lock lock(workerMutex);
    // The worker waiting for its own bill would never wake.
    if (billInWork && std::this_thread::get_id() == workerId) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    workerDone.wait(lock, [this] { return !billInWork; });
}

void ZelvoModel::workerLoop() {
    std::unique_lock lock(workerMutex);
    for (;;) {
        // A bill handed over before the stop is still handled, as a started thread would have.
        workerWake.wait(lock, [this] { return billWaiting || workerStopping; });
        if (!billWaiting) return;
        billWaiting = false;
        lock.unlock();
        billWorker(*lastBill);
        lock.lock();
        billInWork = false;
        // Told once the lock is free: a waiter woken under it would only block on it again, one more
        // switch of threads per bill on a busy CPU.
        lock.unlock();
        workerDone.notify_all();
        lock.lock();
    }
}

void ZelvoModel::stopWorker() {
    {
        std::lock_guard lock(workerMutex);
        workerStopping = true;
    }
    workerWake.notify_one();
    if (worker.joinable()) worker.join();
}

void ZelvoModel::billWorker(Bill& bill) {
    UserInterface& ui = UiLocator::get();
    accepting = false;
    if (billListener) billListener->stop();
    auto device = deviceLock.acquire();
    listenAfterBill = false;
    try {
        ui.start();
        if (!answeredFromCachedRecord(bill) && !testChduConnection()) {
            throw FmException(code::kChduTestFailed, "Chdu connection test failed at paragon start");
        }
        processBill(bill);
        markBillAnswered(bill);
        device.release();
        if (bill.channelAnswer && billListener) billListener->sendResponse(*bill.channelAnswer);
        ui.end();
        workerBusy = false;
        rearm();
        if (configuration->use && bill.loader() && bill.loader()->valid()) {
            postReply(requesterWindow, 1, 0);
            logWindowMessage(1, 0);
        }
    } catch (const FmException& e) {
        // The error display may read the device again (the status read's retry) and the end of the bill
        // checks the certificate: both come from other threads.
        device.release();
        const std::exception_ptr caught = std::current_exception();
        LogLocator::get().log(e.code(), e.what());
        bestEffort([&] { writeResult(e.code(), &bill); });
        // Only a final outcome is an answer: after "not known" or a registration the bytes sent again
        // are answered from their sale.
        if (e.code() != zelvo::core::kOutcomeUnknown && !bill.registered)
            bestEffort([&] { markBillAnswered(bill); });
        bestEffort([&] { ui.error(caught); });
        bestEffort([&] { bill.release(configuration->deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
        if (!e.isBlocking() || listenAfterBill) bestEffort([&] { rearm(); });
        if (configuration->use) bestEffort([&] { replyPrinterStatus(requesterWindow); });
    } catch (const std::exception& e) {
        device.release();
        const std::exception_ptr caught = std::current_exception();
        LogLocator::get().log(code::kOther, e.what());
        bestEffort([&] { writeResult(code::kOther, &bill); });
        if (!bill.registered) bestEffort([&] { markBillAnswered(bill); });
        bestEffort([&] { ui.error(caught); });
        bestEffort([&] { bill.release(configuration->deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
        if (listenAfterBill) bestEffort([&] { rearm(); });
    } catch (...) {
        // Nothing of the bridge throws other types; still, nothing may leave the thread.
        device.release();
        const std::string text = "Unknown error";
        LogLocator::get().log(code::kOther, text);
        bestEffort([&] { writeResult(code::kOther, &bill); });
        bestEffort([&] { ui.error(std::make_exception_ptr(FmException(code::kOther, text))); });
        bestEffort([&] { bill.release(configuration->deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
    }
}

void ZelvoModel::onListenerError(const FmException& error) {
    UiLocator::get().error(std::make_exception_ptr(FmException(code::kTerminated, error.what())));
}

void ZelvoModel::onBillError(const std::exception& error) {
    if (!lastBill || !lastBill->loader()) return;
    {
        auto file = outputs::Streams::openErrorFile(configuration->pathsConfig);
        file << localTime("%d.%m.%Y %H:%M:%S") << "\r\n"
             << error.what() << "\r\n"
             << lastBill->loader()->data();
    }
    lastBill->release(configuration->deleteControl);
    listenAfterBill = false;
    accepting = false;
    if (billListener) billListener->stop();
}

// ---- loading and dispatch ----

void ZelvoModel::processBill(Bill& bill) {
    if (!loadBill(bill)) return;
    bill.isQuery = bill.parsed->kind() == BillKind::Command && bill.parsed->command().isQuery();
    switch (bill.parsed->kind()) {
        case BillKind::Receipt:
            processReceiptBill(bill);
            break;
        case BillKind::Location:
            processLocationBill(bill);
            break;
        default:
            processCommandBill(bill);
            break;
    }
    noteReceiptSent(bill, false);
    if (!configuration->billRelease) bill.release(configuration->deleteControl);
}

bool ZelvoModel::loadBill(Bill& bill) {
    const IBillLoader* billLoader = bill.loader();
    if (billLoader && billLoader->refusal()) {
        // Refused as it arrived (too large, cut off, not Windows-1250): answered like a bill the
        // grammar refuses, so that the sender never waits for it.
        const BillRefusal why = *billLoader->refusal();
        {
            auto file = outputs::Streams::openErrorFile(configuration->pathsConfig);
            file << why.text << "\r\n" << billLoader->data();
        }
        throw FmException(why.code, why.text);
    }
    if (!billLoader || !billLoader->valid()) {
        if (configuration->use) postReply(requesterWindow, 1, 3);
        bill.release(false);
        return false;
    }
    if (configuration->debug) {
        auto file = outputs::Streams::openDebugFile(configuration->pathsConfig);
        if (file) file << localTime("%d.%m.%Y %H:%M:%S") << "\r\n" << billLoader->data();
    }
    std::unique_ptr<ParsedBill> parsed;
    try {
        parsed = billLoader->parse(printerSequences);
    } catch (const FmException& e) {
        auto file = outputs::Streams::openErrorFile(configuration->pathsConfig);
        file << e.what() << billLoader->data();
        file.close();
        throw;
    }
    bill.parsed = std::move(parsed);
    ParsedBill* const parsedBill = bill.parsed.get();

    if (const EKasaReceipt* receipt = parsedBill->receipt.get()) {
        // Rounded to a millionth, so that a difference written with three decimals meets the band
        // edge as written (0.511 - 0.5 is a little over 0.011 in doubles).
        const double difference = std::round(receipt->sumDifference() * 1e6) / 1e6;
        if (difference > 0.001) {
            if (difference <= 0.011 || configuration->calcSum) {
                parsedBill->setTotalAmount(receipt->total());
            } else {
                const std::string text = W1250("Nezhoda SUM v doklade: súčet položiek ").str() +
                                         doubleToString(receipt->total(), 2) + ", suma ESC k " +
                                         doubleToString(receipt->declaredTotal, 2);
                {
                    // A point of sale recognises the record by this first line alone; the sums go to
                    // the log and the notice.
                    auto file = outputs::Streams::openErrorFile(configuration->pathsConfig);
                    file << "Nezhoda SUM v doklade\r\n" << parsedBill->text;
                    file.close();
                }
                LogLocator::get().log(code::kTotalMismatch, text);
                writeResult(code::kTotalMismatch, &bill);
                UiLocator::get().notify(text);
                bill.release(configuration->deleteControl);
                return false;
            }
        }
    }
    if (configuration->billRelease || !parsedBill->hasCommand()) {
        bill.release(configuration->deleteControl);
    }
    return parsedBill->hasCommand();
}

// ---- window-message replies ----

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
         << localTime("(%d.%m.%Y %H:%M:%S)");
}

}  // namespace zelvo::model
