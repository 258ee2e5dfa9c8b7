// The daily, intermediate, monthly and interval reports: the bridge's own summary slips from the sales
// database, or the device's own reports without one.
#include "bridge/core/QorvException.h"
#include "bridge/model/BillRoad.h"

using zelvo::core::Interval;
using zelvo::core::isNullValue;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;
using zelvo::device::QorvClient;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

constexpr std::int16_t kReportFailure = code::kOther;

// The CHDU serial a summary is read for; nothing is read or printed without one.
std::string summarySerial(const zelvo::device::FmInfo& info) {
    if (isNullValue(info.chduSerialNumber))
        throw FmException(code::kInfoUnreadable, "Cannot read CHDU serial number");
    return info.chduSerialNumber;
}

}  // namespace

void BillRoad::printSummary(const std::function<store::SummaryReading(const char* chduId)>& request,
                            Bill* bill) {
    const std::string serial = summarySerial(host.getFmInfo());
    try {
        // The summary counts every sale the PPEKK registered.
        gate.pass();
        const store::SummaryReading reading = request(serial.c_str());
        printSlip(store::formatSummary(reading.summary, settings().outWidth, settings().tenders), true, bill);
    } catch (const std::exception& e) {
        LogLocator::get().log(kReportFailure, e.what());
        throw;
    }
}

void BillRoad::printDeviceReport(void (QorvClient::*report)(), Bill* bill) {
    gate.pass();
    if (bill) bill->reachedPpekk = true;
    guardDeviceCall([this, report] {
        if (!client()->isConnected()) client()->open();
        (client()->*report)();
    });
}

void BillRoad::printDailyReport(Bill* bill) {
    auto hold = host.sharedDeviceLock().tryAcquire();
    if (!hasSalesDatabase()) {
        printDeviceReport(&QorvClient::printZReport, bill);
        return;
    }
    // A closing from a bill file keeps the file's identity.
    const zelvo::core::BillIdentity identity = bill ? bill->identity() : zelvo::core::BillIdentity{};
    const std::string serial = summarySerial(host.getFmInfo());
    // Reserved before the slip and closed only once it printed: a failed slip leaves the day open, and
    // a printed one cannot meet a lock it would have to wait for.
    try {
        // The day sums every sale the PPEKK registered, and no pending sale takes the slip's document.
        gate.pass();
        if (book.closedByBill(identity)) {
            LogLocator::get().log(1, "Daily closing bill answered from its printed closing");
            return;
        }
        const LastDocument before = readLastDocument();
        book.closeDay(
            serial.c_str(), before.okp,
            [this, &before, bill](const SaleSummary& summary, const std::function<void()>& whole) {
                try {
                    printSlip(store::formatSummary(summary, settings().outWidth, settings().tenders), false,
                              bill, whole);
                } catch (const zelvo::core::InvalidResponseError&) {
                    // The slip's end executed with its answer lost: printed all the same, so the day
                    // closes.
                    if (readLastDocument() == before) throw;
                }
            },
            identity);
    } catch (const std::exception& e) {
        LogLocator::get().log(kReportFailure, e.what());
        throw;
    }
    // A closed day's bills are not resent: the same bytes are a new sale from now on. This closing's own
    // record stays unanswered until its answer is given.
    book.retireUnanswered(identity.digest);
    try {
        if (!client()->isConnected()) client()->open();
        client()->printZReportAfterSummary();
    } catch (const zelvo::core::Error& e) {
        // The day is closed and its slip printed, but the caller learns that the device's own report
        // is missing.
        LogLocator::get().log(kReportFailure, e.what());
        throw FmException(deviceFailureCode(e), e.what());
    }
}

void BillRoad::printIntermediateReport(Bill* bill) {
    auto hold = host.sharedDeviceLock().tryAcquire();
    if (!hasSalesDatabase()) {
        printDeviceReport(&QorvClient::printXReport, bill);
        return;
    }
    printSummary(book.summaryRequest(ReportKind::Intermediate), bill);
}

void BillRoad::printMonthlyReport(Bill* bill) {
    // Without the database nothing is printed, so nothing is refused while a bill is handled.
    if (!hasSalesDatabase()) return;
    auto hold = host.sharedDeviceLock().tryAcquire();
    printSummary(book.summaryRequest(ReportKind::Monthly), bill);
}

void BillRoad::printReport(const Interval& interval, Bill* bill) {
    if (!hasSalesDatabase()) return;
    auto hold = host.sharedDeviceLock().tryAcquire();
    printSummary(book.intervalSummaryRequest(interval), bill);
}

}  // namespace zelvo::model
