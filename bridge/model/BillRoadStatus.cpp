// The bill road's status record: the record of the last document in info.txt, its cache and what the
// document query may answer from it.
#include "bridge/bill/EKasaReceipt.h"
#include "bridge/intake/BillListenerFactory.h"
#include "bridge/model/BillRoad.h"
#include "bridge/outputs/Streams.h"

using zelvo::bill::EKasaReceipt;
using zelvo::bill::ItemSums;
using zelvo::bill::ParsedBill;

using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

void BillRoad::writeInfoFile(const FullInfo& info) {
    outputs::Streams::writeInfoFile(settings().pathsConfig, zelvo::core::toInfoText(info));
}

namespace {

// Whether the record can stand for the last document. A record of an outcome not known yet never does:
// the PPEKK is asked again.
bool recordAnswers(const FullInfo& record) {
    return record.hasData() && record.code != zelvo::core::kOutcomeUnknown;
}

// Nothing read since the start: the record names no document. Given to the point of sale, its zeros would
// read as "the receipt was not registered" while the last run may have left one registered. A status read
// without a bill (the start's, a window's) names no uid either: the document query asks for it.
bool namesNoDocument(const FullInfo& record) {
    return record.code == 1 &&
           (record.uniqueNumber.find_first_not_of('0') == std::string::npos || record.uid == "NONE");
}

// The document query that cannot reach the PPEKK says "not known yet", never its own failure.
bool queryNotKnown(const FullInfo& record) {
    return record.code == zelvo::core::kOutcomeUnknown || namesNoDocument(record);
}

}  // namespace

FullInfo BillRoad::getFullInfo(bool force) {
    {
        std::lock_guard lock(infoMutex);
        if (!force && recordAnswers(cachedInfo)) {
            writeInfoFile(cachedInfo);
            return cachedInfo;
        }
    }
    const bool billless = force && !currentBill();
    FullInfo info = publishInfo(readFullInfo());
    if (billless) {
        std::lock_guard lock(infoMutex);
        startRecordUnnamed = true;
    }
    return info;
}

FullInfo BillRoad::publishInfo(FullInfo info) {
    std::lock_guard lock(infoMutex);
    startRecordUnnamed = false;
    cachedInfo = std::move(info);
    writeInfoFile(cachedInfo);
    return cachedInfo;
}

FullInfo BillRoad::readFullInfo() {
    auto hold = host.sharedDeviceLock().tryAcquire();
    FullInfo info;
    const std::string e21 = guardDeviceCall([this] {
        if (!client()->isConnected()) client()->open();
        return client()->getE21Field2();
    });
    info.connected = 1;
    if (e21.size() >= 5) {
        info.number = e21.substr(e21.size() - 5);
        info.uniqueNumber = e21;
    } else if (e21.size() >= 2) {
        // Shorter than a document number: the whole text stands for both.
        info.number = e21;
        info.uniqueNumber = e21;
    }
    const std::shared_ptr<const Bill> bill = currentBill();
    if (const ParsedBill* parsedBill = bill ? bill->parsed.get() : nullptr) {
        std::array<std::string, 6> b41;
        try {
            b41 = client()->getB41Fields();
        } catch (const zelvo::core::Error& e) {
            LogLocator::get().log(code::kOther, e.what());
            throw;
        }
        if (parsedBill->isLocation()) {
            info.uid = "GPS";
            info.uniqueNumber = "00000000000";
        } else {
            info.uid = pickDocumentUid(b41);
            info.okp = b41[2];
            info.uniqueNumber = b41[0];
            info.transactionId = b41[5];
            if (const EKasaReceipt* receipt = parsedBill->receipt.get())
                fillReceiptAmounts(info, *receipt, settings().vatRates);
        }
        info.code = 1;
    }
    return info;
}

void BillRoad::fillReceiptAmounts(FullInfo& info, const EKasaReceipt& receipt,
                                  const config::VatRates& rates) {
    switch (receipt.type()) {
        case 0:
        case 2:
        case 5: {
            const ItemSums sums(receipt.items(), rates);
            info.turnoverBasic = sums.basicVatAmount + sums.taxBaseBasic;
            info.turnoverReduced = sums.reducedVatAmount + sums.taxBaseReduced;
            info.turnoverZero = sums.taxFreeAmount;
            info.returnables = sums.voAmount;
            info.vatBasic = sums.basicVatAmount;
            info.vatReduced = sums.reducedVatAmount;
            break;
        }
        case 1:
        case 6:
            info.invoicePayments = receipt.total();
            break;
        default:
            break;
    }
}

void BillRoad::writeResult(std::int16_t code, const Bill* bill) {
    const bool keepRecord = bill && bill->keepsRecord();
    if (bill) noteReceiptSent(*bill, true, code == zelvo::core::kOutcomeUnknown);
    FullInfo info;
    info.code = code;
    {
        std::lock_guard lock(infoMutex);
        // The document query that cannot reach the PPEKK while the last receipt's outcome is unknown
        // says so, never its own failure: the point of sale would take that for "not registered".
        if (keepRecord && queryNotKnown(cachedInfo) && bill->isDocumentQuery()) {
            info.code = static_cast<std::int16_t>(zelvo::core::kOutcomeUnknown);
        }
        if (!keepRecord) cachedInfo = info;
        startRecordUnnamed = false;
        writeInfoFile(info);
    }
    host.infoListener()(info);
}

void BillRoad::noteReceiptSent(const Bill& bill, bool failed, bool toldToAsk) {
    if (bill.isQuery || !bill.parsed) return;
    std::lock_guard lock(infoMutex);
    if (bill.parsed->receipt && !bill.testReceipt) {
        receiptNotSent = failed && !bill.reachedPpekk && bill.saleId == 0;
        receiptNotSentTold = receiptNotSent && !toldToAsk;
    } else if (bill.parsed->receipt) {
        // A test document is no sale: it never stands for the real receipt before it. Only when that
        // receipt's sender was told its failure and this one's was told to ask (-1015) is the query
        // that follows this bill's.
        if (toldToAsk && bill.reachedPpekk && receiptNotSentTold) receiptNotSent = false;
    } else if (bill.reachedPpekk) {
        // Another bill's document printed: the query asked to learn that it is done answers it.
        receiptNotSent = false;
    }
}

bool BillRoad::outcomeUnknown() {
    std::lock_guard lock(infoMutex);
    return cachedInfo.code == zelvo::core::kOutcomeUnknown;
}

bool BillRoad::answeredFromCachedRecord(const Bill& bill) {
    return bill.isDocumentQuery() && documentRecorded();
}

bool BillRoad::documentRecorded() {
    std::lock_guard lock(infoMutex);
    return recordAnswers(cachedInfo) && !namesNoDocument(cachedInfo);
}

std::optional<std::string> BillRoad::queryNotKnownText() {
    std::lock_guard lock(infoMutex);
    if (!queryNotKnown(cachedInfo)) return std::nullopt;
    FullInfo info = cachedInfo;
    info.code = static_cast<std::int16_t>(zelvo::core::kOutcomeUnknown);
    return zelvo::core::toInfoText(info);
}

FullInfo BillRoad::startStatus() {
    // The bill left by a run stopped before its answer is answered by its own road, soon after.
    if (intake::billFileWaiting(settings().getListenerConfig(), settings().pathsConfig.inputPath,
                                settings().billDelete))
        return readFullInfo();
    return getFullInfo(true);
}

}  // namespace zelvo::model
