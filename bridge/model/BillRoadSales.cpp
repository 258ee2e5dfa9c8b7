// The bill's side of the sale book: a receipt bill as a sale record, the device reads the book asks for,
// the settlement at start and the synchronisation with the PPEKK's journal.
#include <optional>
#include <utility>

#include "bridge/bill/EKasaReceipt.h"
#include "bridge/model/BillRoad.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::isNullValue;
using zelvo::device::QorvClient;

using zelvo::bill::EKasaReceipt;
using zelvo::bill::ParsedBill;
using zelvo::bill::ReceiptLine;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

constexpr std::int16_t kDbFailure = code::kOther;

class LineSource final : public zelvo::core::SaleLineSource {
  public:
    explicit LineSource(const ReceiptLine& line) : line_(line) {}
    std::string freeText() const override { return line_.freeText; }
    std::string escSequence() const override { return line_.escSequence; }
    double totalPrice() const override { return line_.totalPrice().value; }
    std::string name() const override { return line_.name; }
    std::string unit() const override { return line_.unit; }
    double quantity() const override { return line_.quantity.value; }
    int vatRate() const override { return line_.vatRate; }

  private:
    const ReceiptLine& line_;
};

class ReceiptSource final : public zelvo::core::SaleReceiptSource {
  public:
    ReceiptSource(const ParsedBill& bill, const EKasaReceipt& receipt) : bill_(bill), receipt_(receipt) {
        lines_.reserve(receipt.items().size());
        for (const auto& line : receipt.items()) lines_.emplace_back(line);
    }
    std::string commandText() const override { return bill_.command().text(); }
    double total() const override { return receipt_.total(); }
    int receiptType() const override { return receipt_.type(); }
    bool isCancelled() const override { return receipt_.cancellation; }
    int paragonNumber() const override { return receipt_.paragonNumber(); }
    std::size_t lineCount() const override { return lines_.size(); }
    const zelvo::core::SaleLineSource& line(std::size_t index) const override { return lines_.at(index); }
    std::vector<std::pair<std::int16_t, double>> tenderTable() const override {
        std::vector<std::pair<std::int16_t, double>> table;
        for (const auto& [tender, amount] : receipt_.tenders) table.emplace_back(tender, amount);
        return table;
    }

  private:
    const ParsedBill& bill_;
    const EKasaReceipt& receipt_;
    std::vector<LineSource> lines_;
};

// The device's flag, also handed to the caller so that the receipt's commands reuse it.
class DeviceVatPayer final : public zelvo::core::VatPayerSource {
  public:
    DeviceVatPayer(QorvClient& client, std::optional<bool>* read) : client_(client), read_(read) {}
    bool isVatPayer() override {
        const bool payer = client_.getVar151Flag();
        if (read_) *read_ = payer;
        return payer;
    }

  private:
    QorvClient& client_;
    std::optional<bool>* read_;
};

}  // namespace

void BillRoad::markBillAnswered(Bill& bill) {
    if (std::exchange(bill.recordByBytes, false)) book.markRecordsAnswered();
    const std::int32_t id = std::exchange(bill.saleId, 0);
    if (!std::exchange(bill.saleByBytes, false) || id <= 0) return;
    book.markAnswered(id);
}

zelvo::core::SaleRecord BillRoad::makeSaleRecord(const Bill& bill, std::optional<bool>* vatPayer) {
    if (!bill.parsed || !bill.parsed->receipt) throw std::logic_error("No receipt bill in work");
    const ReceiptSource source(*bill.parsed, *bill.parsed->receipt);
    DeviceVatPayer device(*client(), vatPayer);
    std::array<std::int16_t, 5> rates{};
    for (std::size_t i = 0; i < rates.size(); ++i) {
        rates[i] = static_cast<std::int16_t>(settings().vatRates[i]);
    }
    return zelvo::core::makeSaleRecord(source, device, rates);
}

std::int32_t BillRoad::storeSale(Bill& bill, const std::string& lastOkp, std::optional<bool>* vatPayer) {
    if (settings().testMode) return 0;
    zelvo::core::SaleRecord record = makeSaleRecord(bill, vatPayer);
    record.okp = lastOkp;
    record.bill = bill.identity();
    const zelvo::device::FmInfo info = guardDeviceCall([this] {
        if (!client()->isConnected()) client()->open();
        return client()->getFmInfo();
    });
    const bool noSerial = isNullValue(info.chduSerialNumber);
    if (noSerial) {
        LogLocator::get().log(code::kInfoUnreadable,
                              W1250("Nepodarilo sa vyčítať fm info pri zápise do db").str());
    }
    const std::int32_t id = book.addSale(noSerial ? nullptr : info.chduSerialNumber.c_str(), record);
    if (id > 0) {
        bill.saleId = id;
        bill.saleByBytes = !record.bill.digest.empty() && !record.bill.fromFile;
    }
    return id;
}

// ---- the sale book's device ----

std::array<std::string, 6> BillRoad::BookPort::lastDocument() {
    return road.guardDeviceCall([this] {
        if (!road.client()->isConnected()) road.client()->open();
        return road.client()->getB41Fields();
    });
}

int BillRoad::BookPort::state() {
    return road.guardDeviceCall([this] {
        if (!road.client()->isConnected()) road.client()->open();
        return road.client()->getPpekState();
    });
}

void BillRoad::BookPort::cancelDocument() {
    road.guardDeviceCall([this] {
        if (!road.client()->isConnected()) road.client()->open();
        road.client()->destroyParagon();
    });
}

void BillRoad::BookPort::repairDocument() { road.host.repairOpenDocument(""); }

FullInfo BillRoad::BookPort::readStatus() { return road.readFullInfo(); }

std::string BillRoad::BookPort::journalEntry(const std::array<std::string, 6>& document) {
    const std::string& unique = document[0];
    if (unique.size() < 5) return {};
    return road.guardDeviceCall([&] {
        if (!road.client()->isConnected()) road.client()->open();
        return road.client()->getJournalStructU(unique.substr(unique.size() - 5));
    });
}

void BillRoad::settleAtStart() {
    // A PPEKK not reachable yet leaves it to the first road that moves the device.
    // Named by this settlement or not at all: a later one may find a bill's answer in info.txt.
    bool unnamed = false;
    {
        std::lock_guard lock(infoMutex);
        std::swap(unnamed, startRecordUnnamed);
    }
    try {
        auto hold = host.sharedDeviceLock().tryAcquire();
        std::optional<std::array<std::string, 6>> looked;
        book.settle(&looked);
        if (unnamed && hasSalesDatabase()) nameStartRecord(looked ? *looked : bookPort.lastDocument());
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, std::string("Pending sales not settled at start: ") + e.what());
        // A sale left pending by the last run may have been registered: until a road settles it, the
        // document query must not answer "not registered".
        if (book.lastPendingSale() > 0) {
            std::lock_guard lock(infoMutex);
            // Nothing read since the start: the record names no document yet.
            if (cachedInfo.code == 1 && cachedInfo.uniqueNumber.find_first_not_of('0') == std::string::npos)
                cachedInfo.code = static_cast<std::int16_t>(zelvo::core::kOutcomeUnknown);
        }
    }
}

void BillRoad::nameStartRecord(const std::array<std::string, 6>& lastDocument) {
    std::optional<store::BilledSale> held;
    try {
        held = book.heldDocument(lastDocument[0]);
    } catch (const FmException& e) {
        // The record stays as read: NONE, and the document query asks the PPEKK.
        LogLocator::get().log(e.code(), std::string("Start record not named: ") + e.what());
        return;
    }
    if (!held) return;
    FullInfo named;
    {
        std::lock_guard lock(infoMutex);
        // Only the start's own record, untouched since: a bill's answer is never replaced by it.
        if (cachedInfo.code != 1 || cachedInfo.uid != "NONE" || cachedInfo.uniqueNumber != lastDocument[0])
            return;
        cachedInfo.uid = held->uid;
        cachedInfo.okp = held->okp;
        cachedInfo.transactionId = held->transactionId;
        writeInfoFile(cachedInfo);
        named = cachedInfo;
    }
    if (const auto& infoCallback = host.infoListener()) infoCallback(named);
}

bool BillRoad::hasInvalidReceiptsPending() {
    auto hold = host.sharedDeviceLock().tryAcquire();
    return probeInvalidReceipts();
}

// The probe sends the repair command: only "nothing to repair" (46) or success means no invalid document.
bool BillRoad::probeInvalidReceipts() {
    try {
        guardDeviceCall([this] {
            if (!client()->isConnected()) client()->open();
            client()->opravaDokladu("");
        });
        return false;
    } catch (const zelvo::core::InvalidResponseError&) {
        return client()->getPpekErrorCode() != 46;
    }
}

void BillRoad::synchronizeSales() {
    auto hold = host.sharedDeviceLock().tryAcquire();
    // Checked before the probe: without a database there is nothing to settle and no reason to
    // send the repair command.
    if (!hasSalesDatabase()) throw FmException(kDbFailure, SaleBook::noDatabaseText());
    if (probeInvalidReceipts()) {
        throw std::runtime_error(
            "Cant synchronize DB while there are invalid receipts pending in qorv system");
    }
    const std::vector<store::PendingSale> pending = book.pendingSales();
    for (const store::PendingSale& sale : pending) {
        std::string uid;
        try {
            if (!client()->isConnected()) client()->open();
            uid = client()->getParagonIDs(sale.transactionId);
        } catch (const zelvo::core::TcpError& e) {
            // The PPEKK was not reached: no answer about this sale, so it stays for the next run.
            LogLocator::get().log(static_cast<std::int16_t>(e.code()),
                                  std::string("Error occured on database synchroniaztion: ") + e.what());
            throw;
        } catch (const zelvo::core::InvalidResponseError& e) {
            book.deleteSale(sale.id);
            LogLocator::get().log(static_cast<std::int16_t>(e.code()),
                                  std::string("Error occured on database synchroniaztion: ") + e.what());
            continue;
        }
        if (uid.empty() || uid == "OFFLINE") continue;

        zelvo::core::StatusRecord status;
        status.id = sale.id;
        status.uid = uid;
        status.uniqueNumber = sale.uniqueNumber;
        status.transactionId = sale.transactionId;
        // The PPEKK holds the receipt: it counts as registered and leaves the pending list.
        status.errCode = 1;
        book.storeFound(status);
    }
}

void BillRoad::setTestMode(bool on) {
    std::lock_guard lock(host.settingsLock());
    settings().testMode = on;
}

}  // namespace zelvo::model
