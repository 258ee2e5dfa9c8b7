// Device status, certificate and maintenance operations of the model, and the receipt texts and
// journal; each device step runs under the device-call guard.
#include <cstdio>

#include "bridge/core/Utils.h"
#include "bridge/model/ZelvoModel.h"
#include "kovlink/KovlinkDLL.h"

using zelvo::core::cp852ToAnsi;

namespace zelvo::model {

namespace {

// ESC p with pin 0, then pin 1: the pulse that opens a cash drawer on either connector.
constexpr const char* kDrawerPulsePin0 = "~1B~70~00~20~80";
constexpr const char* kDrawerPulsePin1 = "~1B~70~01~20~80";
constexpr int kSecondsPerDay = 86400;

}  // namespace

// Expects the date as ddmmyyyy: "05032027" gives day 5, month index 2 and year offset 127. The
// result pairs the days left with a state: 0 for 32 days or more, 1 for 1 to 31, 2 for less than a
// day, past, or a time that cannot be computed, and 3 for a text that is not eight characters
// long. Eight characters whose parts do not start with a number make std::stoi throw.
ZelvoModel::CertificateExpiry ZelvoModel::certificateExpiry(const std::string& endDate, std::time_t now) {
    if (endDate.size() != 8) return {0, 3};
    std::tm end{};
    end.tm_year = std::stoi(endDate.substr(4, 4)) - 1900;
    end.tm_mon = std::stoi(endDate.substr(2, 2)) - 1;
    end.tm_mday = std::stoi(endDate.substr(0, 2));
    end.tm_isdst = 0;
    const std::time_t endTime = std::mktime(&end);
    // mktime and time both report failure as -1, which would otherwise count as a moment just
    // before 1970 and give a meaningless number of days.
    if (endTime == static_cast<std::time_t>(-1) || now == static_cast<std::time_t>(-1)) return {0, 2};
    // The cast drops the fraction: 36 hours left count as 1 day, 23 hours as 0, which falls
    // through to state 2.
    const int days = static_cast<int>(std::difftime(endTime, now) / kSecondsPerDay);
    if (days >= 32) return {days, 0};
    if (days >= 1) return {days, 1};
    return {0, 2};
}

std::string ZelvoModel::getCertificateValidity() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        // The link is opened on demand inside the guarded call, so a failed open takes the same
        // path as a failed read.
        if (!client->isConnected()) client->open();
        return client->getB31Field1();
    });
}

ZelvoModel::CertificateExpiry ZelvoModel::getCertificateExpiry() {
    // An empty answer from the device ends as state 3, not as an exception.
    return certificateExpiry(getCertificateValidity(), std::time(nullptr));
}

std::string ZelvoModel::getPpekkVersion() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getF11Field7();
    });
}

zelvo::device::FmInfo ZelvoModel::getFmInfo() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getFmInfo();
    });
}

std::string ZelvoModel::getLibraryVersion() {
    char text[21];
    // The leading :: picks the library's global function; no device lock or connection is
    // involved.
    std::snprintf(text, sizeof text, "%d", ::getVersion());
    return text;
}

std::array<std::string, 11> ZelvoModel::getChduInfo() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getChduInfo();
    });
}

bool ZelvoModel::isVatPayer() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getVar151Flag();
    });
}

void ZelvoModel::correctDocument(const std::string& errorCode) {
    auto hold = deviceLock.tryAcquire();
    // Pending sales are settled before the device touches its open document. The receipt road
    // calls this with an empty code, and a second time while an earlier sale is still pending.
    road.sales().settle();
    repairOpenDocument(errorCode);
}

void ZelvoModel::repairOpenDocument(const std::string& errorCode) {
    // Through correctDocument the lock is already held here, so it has to allow a nested acquire.
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, &errorCode] {
        if (!client->isConnected()) client->open();
        client->opravaDokladu(errorCode);
    });
}

void ZelvoModel::setExceptionMode(bool on) {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, on] {
        if (!client->isConnected()) client->open();
        client->setV48(on);
    });
}

void ZelvoModel::openDrawer() {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this] { sendDrawerPulses(); });
}

// Takes neither lock nor guard itself; the caller provides both, as openDrawer does.
void ZelvoModel::sendDrawerPulses() {
    if (!client->isConnected()) client->open();
    client->setEscSeq(kDrawerPulsePin0);
    client->setEscSeq(kDrawerPulsePin1);
}

void ZelvoModel::printLastReceiptCopy() {
    auto hold = deviceLock.tryAcquire();
    // No connect step: the device client's answer on a closed link decides.
    guardDeviceCall([this] { client->repeatParagon(); });
}

// ---- receipt texts and journal ----

std::string ZelvoModel::getLastReceiptText() {
    auto hold = deviceLock.tryAcquire();
    const std::string text = guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getLastParagon();
    });
    // Converted after the guarded call, so only device work runs under the guard. The receipt road
    // writes this text to the journal file.
    return cp852ToAnsi(text);
}

std::string ZelvoModel::getJournalText(const std::string& receiptNumber) {
    auto hold = deviceLock.tryAcquire();
    const std::string text = guardDeviceCall([this, &receiptNumber] {
        if (!client->isConnected()) client->open();
        return client->getJournalStructU(receiptNumber);
    });
    return cp852ToAnsi(text);
}

void ZelvoModel::printJournalCopy(const std::string& receiptNumber) {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, &receiptNumber] {
        if (!client->isConnected()) client->open();
        client->printJournalStructU(receiptNumber);
    });
}

}  // namespace zelvo::model
