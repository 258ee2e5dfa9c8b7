// The bill road's worker: the hand-over of each bill as a Bill value, its loading and dispatch to the kind
// handlers, and its answer.
#include <cmath>
#include <ctime>
#include <system_error>

#include "bridge/core/Utils.h"
#include "bridge/model/BillRoad.h"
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

void BillRoad::handOver(std::unique_ptr<IBillLoader> loader) {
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
            worker = std::thread(&BillRoad::workerLoop, this);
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
}

void BillRoad::joinWorker() {
    std::unique_lock lock(workerMutex);
    // The worker waiting for its own bill would never wake.
    if (billInWork && std::this_thread::get_id() == workerId) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    workerDone.wait(lock, [this] { return !billInWork; });
}

void BillRoad::workerLoop() {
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

BillRoad::~BillRoad() { stopWorker(); }

void BillRoad::stopWorker() {
    {
        std::lock_guard lock(workerMutex);
        workerStopping = true;
    }
    workerWake.notify_one();
    if (worker.joinable()) worker.join();
}

void BillRoad::billWorker(Bill& bill) {
    UserInterface& ui = UiLocator::get();
    host.closeIntake();
    auto device = host.sharedDeviceLock().acquire();
    listenAfterBill = false;
    try {
        ui.start();
        if (!answeredFromCachedRecord(bill) && !host.testChduConnection()) {
            throw FmException(code::kChduTestFailed, "Chdu connection test failed at paragon start");
        }
        processBill(bill);
        markBillAnswered(bill);
        device.release();
        // A TCP client learns that its command bill is done from the answer of the query it sends after
        // it: until that answer reached it, the same bytes sent again are still that bill.
        if (bill.channelAnswer && host.sendChannelAnswer(*bill.channelAnswer)) book.markRecordsAnswered();
        ui.end();
        workerBusy = false;
        host.rearm();
        if (settings().use && bill.loader() && bill.loader()->valid()) {
            host.replyRequester(1, 0);
            host.logWindowMessage(1, 0);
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
        bestEffort([&] { bill.release(settings().deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
        if (!e.isBlocking() || listenAfterBill) bestEffort([&] { host.rearm(); });
        if (settings().use) bestEffort([&] { host.replyRequesterPrinterStatus(); });
    } catch (const std::exception& e) {
        device.release();
        const std::exception_ptr caught = std::current_exception();
        LogLocator::get().log(code::kOther, e.what());
        bestEffort([&] { writeResult(code::kOther, &bill); });
        if (!bill.registered) bestEffort([&] { markBillAnswered(bill); });
        bestEffort([&] { ui.error(caught); });
        bestEffort([&] { bill.release(settings().deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
        if (listenAfterBill) bestEffort([&] { host.rearm(); });
    } catch (...) {
        // Nothing of the bridge throws other types; still, nothing may leave the thread.
        device.release();
        const std::string text = "Unknown error";
        LogLocator::get().log(code::kOther, text);
        bestEffort([&] { writeResult(code::kOther, &bill); });
        bestEffort([&] { ui.error(std::make_exception_ptr(FmException(code::kOther, text))); });
        bestEffort([&] { bill.release(settings().deleteControl); });
        bestEffort([&] { ui.end(); });
        workerBusy = false;
    }
}

void BillRoad::onBillError(const std::exception& error) {
    if (!lastBill || !lastBill->loader()) return;
    {
        auto file = outputs::Streams::openErrorFile(settings().pathsConfig);
        file << core::localTimeNow("%d.%m.%Y %H:%M:%S") << "\r\n"
             << error.what() << "\r\n"
             << lastBill->loader()->data();
    }
    lastBill->release(settings().deleteControl);
    listenAfterBill = false;
    host.closeIntake();
}

// ---- loading and dispatch ----

void BillRoad::processBill(Bill& bill) {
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
    if (!settings().billRelease) bill.release(settings().deleteControl);
}

bool BillRoad::loadBill(Bill& bill) {
    const IBillLoader* billLoader = bill.loader();
    if (billLoader && billLoader->refusal()) {
        // Refused as it arrived (too large, cut off, not Windows-1250): answered like a bill the
        // grammar refuses, so that the sender never waits for it.
        const BillRefusal why = *billLoader->refusal();
        {
            auto file = outputs::Streams::openErrorFile(settings().pathsConfig);
            file << why.text << "\r\n" << billLoader->data();
        }
        throw FmException(why.code, why.text);
    }
    if (!billLoader || !billLoader->valid()) {
        if (settings().use) host.replyRequester(1, 3);
        bill.release(false);
        return false;
    }
    if (settings().debug) {
        auto file = outputs::Streams::openDebugFile(settings().pathsConfig);
        if (file) file << core::localTimeNow("%d.%m.%Y %H:%M:%S") << "\r\n" << billLoader->data();
    }
    std::unique_ptr<ParsedBill> parsed;
    try {
        parsed = billLoader->parse(host.getPrinterSequences());
    } catch (const FmException& e) {
        auto file = outputs::Streams::openErrorFile(settings().pathsConfig);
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
            if (difference <= 0.011 || settings().calcSum) {
                parsedBill->setTotalAmount(receipt->total());
            } else {
                const std::string text = W1250("Nezhoda SUM v doklade: súčet položiek ").str() +
                                         doubleToString(receipt->total(), 2) + ", suma ESC k " +
                                         doubleToString(receipt->declaredTotal, 2);
                {
                    // A point of sale recognises the record by this first line alone; the sums go to
                    // the log and the notice.
                    auto file = outputs::Streams::openErrorFile(settings().pathsConfig);
                    file << "Nezhoda SUM v doklade\r\n" << parsedBill->text;
                    file.close();
                }
                LogLocator::get().log(code::kTotalMismatch, text);
                writeResult(code::kTotalMismatch, &bill);
                UiLocator::get().notify(text);
                bill.release(settings().deleteControl);
                return false;
            }
        }
    }
    if (settings().billRelease || !parsedBill->hasCommand()) {
        bill.release(settings().deleteControl);
    }
    return parsedBill->hasCommand();
}

}  // namespace zelvo::model
