// The daily, intermediate, monthly and interval reports: the bridge's own summary slips from the sales
// database, or the device's own reports without one.
#include "bridge/core/QorvException.h"
#include "bridge/model/ZelvoModel.h"

namespace zelvo::lm8200::bll {

namespace {

constexpr std::int16_t kReportFailure = -999;

}  // namespace

dal::SummaryReading ZelvoModel::printSummary(
    const std::function<dal::SummaryReading(const char* chduId)>& request) {
    const Qorv::FmInfo info = getFmInfo();
    if (isNullValue(info.chduSerialNumber)) throw FmException(-1006, "Cannot read CHDU serial number");
    try {
        dal::SummaryReading reading = request(info.chduSerialNumber.c_str());
        printSlip(dal::SummaryService::formatSummary(reading.summary, configuration->outWidth,
                                                     configuration->tenders));
        return reading;
    } catch (const std::exception& e) {
        LogLocator::get().log(kReportFailure, e.what());
        throw;
    }
}

void ZelvoModel::printDeviceReport(void (QorvClient::*report)()) {
    guardDeviceCall([this, report] {
        if (!client->isConnected()) client->open();
        (client->*report)();
    });
}

void ZelvoModel::printDailyReport() {
    auto hold = tryDeviceUse();
    if (!hasSalesDatabase()) {
        printDeviceReport(&QorvClient::printZReport);
        return;
    }
    const dal::SummaryReading reading = printSummary(summaryRequest(ReportKind::Daily));
    // The day is closed only now that its slip is printed: a failed slip leaves the sales for the next
    // daily report.
    try {
        closeSalesDay(reading.counted);
    } catch (const std::exception& e) {
        LogLocator::get().log(kReportFailure, e.what());
        throw;
    }
    try {
        if (!client->isConnected()) client->open();
        client->printZReportAfterSummary();
    } catch (const Qorv::Error& e) {
        // The day is closed and its slip printed, but the caller learns that the device's own report
        // is missing.
        LogLocator::get().log(kReportFailure, e.what());
        throw FmException(deviceFailureCode(e), e.what());
    }
}

void ZelvoModel::printIntermediateReport() {
    auto hold = tryDeviceUse();
    if (!hasSalesDatabase()) {
        printDeviceReport(&QorvClient::printXReport);
        return;
    }
    printSummary(summaryRequest(ReportKind::Intermediate));
}

void ZelvoModel::printMonthlyReport() {
    // Without the database nothing is printed, so nothing is refused while a bill is handled.
    if (!hasSalesDatabase()) return;
    auto hold = tryDeviceUse();
    printSummary(summaryRequest(ReportKind::Monthly));
}

void ZelvoModel::printReport(const Interval& interval) {
    if (!hasSalesDatabase()) return;
    auto hold = tryDeviceUse();
    printSummary(intervalSummaryRequest(interval));
}

}  // namespace zelvo::lm8200::bll
