// The sale book: every receipt goes into sales.db as pending before the device registers it, and pending
// sales, closings and document records are settled with the PPEKK.
#include "bridge/model/SaleBook.h"

#include <cctype>
#include <initializer_list>
#include <chrono>
#include <thread>
#include <utility>

#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/core/QorvException.h"
#include "bridge/model/DeviceFailure.h"
#include "bridge/store/Sqlite.h"
#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"

using zelvo::core::Interval;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;

using zelvo::core::exeDirectory;
using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

constexpr std::int16_t kDbFailure = code::kOther;
// A pending sale settled as one the PPEKK never registered.
constexpr std::int32_t kNotRegisteredCode = code::kNotRegistered;

// What a pending sale settled as not registered keeps: the failure it was stored with, if any.
std::int32_t notRegisteredCode(std::int32_t errCode) {
    return errCode == 0 || errCode == zelvo::core::kWholeDocumentOpen ? kNotRegisteredCode : errCode;
}

zelvo::core::StatusRecord statusRecord(std::int32_t saleId, const zelvo::core::FullInfo& info, bool settled) {
    zelvo::core::StatusRecord status;
    status.id = saleId;
    status.uid = info.uid;
    status.uniqueNumber = info.uniqueNumber;
    status.okp = info.okp;
    status.transactionId = info.transactionId;
    status.errCode = info.code;
    status.settled = settled;
    return status;
}

}  // namespace

namespace {

// The codes of a journal entry's lines, in order; nothing when a line does not read as a command.
std::optional<std::vector<std::string>> journalCodes(const std::string& entry) {
    std::vector<std::string> codes;
    std::size_t from = 0;
    while (from < entry.size()) {
        std::size_t end = entry.find('\n', from);
        if (end == std::string::npos) end = entry.size();
        std::string line = entry.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string code = line.substr(0, 2);
        const bool hex = code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) &&
                         std::isxdigit(static_cast<unsigned char>(code[1]));
        if (!hex || (line.size() > 2 && line[2] != '\x1f')) return std::nullopt;
        codes.push_back(code);
    }
    return codes;
}

bool holdsAny(const std::vector<std::string>& codes, std::initializer_list<const char*> wanted) {
    for (const std::string& code : codes) {
        for (const char* w : wanted) {
            if (code == w) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<bool> journalShowsSettled(const std::string& entry) {
    const auto codes = journalCodes(entry);
    if (!codes || codes->empty()) return std::nullopt;
    // Payments (0x30, 0x36) and the cash movement of a deposit or withdrawal (0x2E).
    if (holdsAny(*codes, {"30", "36", "2E"})) return true;
    // Vouchers settle a receipt themselves: the entry cannot tell whether every one of them went.
    if (holdsAny(*codes, {"C0"})) return std::nullopt;
    return false;
}

std::optional<bool> journalShowsLine(const std::string& entry) {
    const auto codes = journalCodes(entry);
    if (!codes || codes->empty()) return std::nullopt;
    return holdsAny(*codes, {"31", "32"});
}

const std::string& SaleBook::noDatabaseText() {
    static const std::string text = W1250("Nepodarilo sa inicializovať databázu").str();
    return text;
}

SaleBook::SaleBook(BookDevice& device, std::function<bool()> workerStopping)
    : device(device), workerStopping(std::move(workerStopping)) {}

template <typename Call>
decltype(auto) SaleBook::storeCall(Call&& call) {
    try {
        return call();
    } catch (const store::SQLite3Error& e) {
        throw FmException(kDbFailure, e.what());
    }
}

template <typename Call>
decltype(auto) SaleBook::untilStored(Call&& call) {
    for (bool logged = false;; logged = true) {
        try {
            std::lock_guard lock(summaryMutex);
            return call();
        } catch (const store::SQLite3Error& e) {
            if (!e.isBusy() || stoppingWorker()) throw;
            // Another process holds sales.db past the busy time-out; intake stays closed meanwhile.
            if (!logged)
                LogLocator::get().log(kDbFailure, std::string("Predaj caka na databazu: ") + e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SaleBook::stoppingWorker() { return stopping || (workerStopping && workerStopping()); }

void SaleBook::stopWaiting() {
    stopping = true;
    if (store::SalesDatabase* opened = openSalesDb.load()) opened->stopWaiting();
}

std::string SaleBook::path() {
    const std::string folder = exeDirectory() + "/Sales";
    // Made for the user alone; a folder that is there keeps its modes.
    if (!platform::makePrivateFolder(folder))
        throw FmException(code::kFolderNotAccessible, "No access granted for db file");
    return folder + "/sales.db";
}

void SaleBook::open() {
    std::unique_ptr<store::SalesDatabase> opened;
    {
        // Opening writes the schema: under the lock, so that it never meets a sale being written
        // through the old handle. Swapped in only once open, so a failed open leaves the old one in use.
        std::lock_guard lock(summaryMutex);
        // Another process holding the file past the busy time-out is waited out: without the database
        // every sale of the session would go unrecorded.
        for (;;) {
            try {
                opened = std::make_unique<store::SalesDatabase>(path().c_str(), busyTimeout);
                break;
            } catch (const store::SQLite3Error& e) {
                if (!e.isBusy() || stoppingWorker()) {
                    LogLocator::get().log(kDbFailure, e.what());
                    return;
                }
            } catch (const std::exception& e) {
                LogLocator::get().log(kDbFailure, e.what());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        salesDb.swap(opened);
        if (stopping) salesDb->stopWaiting();
        openSalesDb = salesDb.get();
        databaseOpen = true;
    }
    // The old handle closes outside the lock; nobody can reach it any more.
    opened.reset();
}

std::int32_t SaleBook::addSale(const char* chduSerial, const zelvo::core::SaleRecord& record) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) {
        LogLocator::get().log(kDbFailure, noDatabaseText());
        return 0;
    }
    try {
        return salesDb->addSale(chduSerial, record);
    } catch (const std::exception& e) {
        // Registered without its sale, the receipt would be missing from every summary. The worker logs it.
        throw FmException(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
    }
}

void SaleBook::markAnswered(std::int32_t saleId) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return;
    try {
        salesDb->markAnswered(saleId);
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
    }
}

void SaleBook::markRecordsAnswered() {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return;
    try {
        salesDb->markRecordsAnswered();
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
    }
}

void SaleBook::retireUnanswered(const std::string& keepDigest) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return;
    try {
        salesDb->retireUnanswered(keepDigest);
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
    }
}

std::optional<store::BilledSale> SaleBook::findBillSale(const zelvo::core::BillIdentity& bill) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return std::nullopt;
    return storeCall([&] { return salesDb->findBillSale(bill); });
}

void SaleBook::storeRegistered(std::int32_t saleId, const zelvo::core::FullInfo& info) {
    if (saleId <= 0) return;
    const zelvo::core::StatusRecord status = statusRecord(saleId, info, false);
    try {
        untilStored([&] {
            if (salesDb) salesDb->updateSale(status);
        });
    } catch (const store::UniqueUidError& e) {
        deleteSale(saleId);
        LogLocator::get().log(kDbFailure, std::string("UID already exists: ") + e.what());
    } catch (const std::exception& e) {
        // Left pending: the next road settles it against the PPEKK's last document.
        LogLocator::get().log(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
    }
}
bool SaleBook::settle(std::optional<std::array<std::string, 6>>* lastDocument,
                      const zelvo::core::BillIdentity* bill, std::optional<BillLook>* look) {
    if (look) look->reset();
    if (!isOpen()) return false;
    std::int32_t newest = 0;
    bool read = false;
    std::vector<store::PendingClosing> closings;
    std::vector<store::OpenDocument> documents;
    const std::vector<store::PendingSale> pending = untilStored([&] {
        if (!salesDb) return std::vector<store::PendingSale>{};
        // One read transaction for the lot: one look at the file, where a statement on its own takes and
        // drops its lock each time, system calls that every bill pays.
        store::Transaction reading(salesDb->connection());
        std::vector<store::PendingSale> found = salesDb->getPendingSales();
        closings = salesDb->pendingClosings();
        documents = salesDb->openDocuments();
        if (!found.empty()) newest = salesDb->lastPendingSaleId();
        if (bill && look && found.empty() && closings.empty() && documents.empty()) {
            // A failing read leaves the look to the caller's own calls, which report it.
            try {
                *look = BillLook{salesDb->findBillSale(*bill), salesDb->hasOthersUnanswered(bill->digest),
                                 bill->fromFile && salesDb->hasBillDocument(*bill)};
            } catch (const store::SQLite3Error&) {
                look->reset();
            }
        }
        reading.commit();
        read = true;
        return found;
    });
    if (pending.empty() && closings.empty() && documents.empty()) return read;
    std::array<std::string, 6> b41;
    try {
        b41 = device.lastDocument();
    } catch (const zelvo::core::Error& e) {
        // A pending sale may be the PPEKK's last document: until it can be looked at, its outcome is
        // not known, whatever road asked.
        throwOutcomeUnknown(e);
    }
    const unsigned movesAtLook = deviceMoves;
    bool leftOpen = false;
    for (const store::PendingSale& sale : pending) {
        // Only the newest sale can have made the PPEKK's last document: every road settles before it
        // moves the device. A document still open is the newest sale's too; it is not settled before the
        // PPEKK closed or dropped it.
        if (sale.id == newest && sale.okp == b41[2] && documentOpen()) {
            leftOpen = true;
            continue;
        }
        zelvo::core::StatusRecord status;
        status.id = sale.id;
        if (sale.id == newest && sale.okp != b41[2]) {
            status.uid = pickDocumentUid(b41);
            status.uniqueNumber = b41[0];
            status.okp = b41[2];
            status.transactionId = b41[5];
            // Counted only when the document holds the whole sale: a repair whose answer never came may
            // have closed it without its payment, and a payment whose answer never came may be in it.
            if (registeredWhole(sale, b41)) {
                status.errCode = 1;
            } else {
                status.errCode = zelvo::core::kIncompleteDocument;
                status.settled = true;
            }
        } else {
            status.uniqueNumber = sale.uniqueNumber;
            status.okp = sale.okp;
            status.transactionId = sale.transactionId;
            status.errCode = notRegisteredCode(sale.errCode);
            status.settled = true;
        }
        try {
            untilStored([&] {
                if (salesDb) {
                    salesDb->updateSale(status);
                } else {
                    read = false;
                }
            });
        } catch (const store::UniqueUidError&) {
            // Another sale holds that document: this one was not registered.
            status = zelvo::core::StatusRecord{
                sale.id, {}, sale.uniqueNumber, sale.okp, sale.transactionId, notRegisteredCode(sale.errCode),
                true};
            untilStored([&] {
                if (salesDb) {
                    salesDb->updateSale(status);
                } else {
                    read = false;
                }
            });
        } catch (const std::exception& e) {
            // Never move the device while a sale's outcome is not stored.
            throw FmException(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
        }
    }
    // A closing settles before it prints, and a road never goes on past one it cannot settle: a closing
    // still open is the newest document, printed when the PPEKK's last document moved past it.
    for (std::size_t i = 0; i < closings.size(); ++i) {
        bool printed = i + 1 == closings.size() && closings[i].okpBefore != b41[2];
        // Its slip left open is the closing's: it holds the closing's sales only when it was whole.
        if (i + 1 == closings.size() && !printed && !leftOpen && documentOpen()) {
            if (!closings[i].slipWhole) {
                // A cut slip never shows the sales: they go back to the day before the PPEKK is asked to
                // drop or repair it, so that a stop at that repair cannot leave them on a slip that does
                // not show them.
                try {
                    untilStored([&] {
                        if (salesDb) salesDb->settleClosing(closings[i].id, false);
                    });
                } catch (const std::exception& e) {
                    throw FmException(kDbFailure, std::string("Zapis uzavierky do db zlyhal\n") + e.what());
                }
                closeLeftOpenDocument(closings[i].okpBefore);
                continue;
            }
            printed = closeLeftOpenDocument(closings[i].okpBefore);
        }
        try {
            untilStored([&] {
                if (salesDb) salesDb->settleClosing(closings[i].id, printed);
            });
        } catch (const std::exception& e) {
            throw FmException(kDbFailure, std::string("Zapis uzavierky do db zlyhal\n") + e.what());
        }
    }
    // Any other document the same way: the newest open one printed when the last document moved past it.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const bool newestDocument = i + 1 == documents.size();
        if (newestDocument && !leftOpen && documents[i].okpBefore == b41[2] && documentOpen()) {
            settleDocument(documents[i].id, closeLeftOpenDocument(documents[i].okpBefore, documents[i].kind));
            continue;
        }
        if (newestDocument && documents[i].okpBefore != b41[2] && recordShown(documents[i].kind, b41)) {
            // Printed as the PPEKK's last document: the next start's status record names it.
            settlePrintedAs(documents[i].id, {0, pickDocumentUid(b41), b41[0], b41[2], b41[5], 1, true});
        } else {
            settleDocument(documents[i].id, false);
        }
    }
    if (lastDocument && deviceMoves == movesAtLook) *lastDocument = b41;
    return read && !leftOpen;
}

std::optional<bool> SaleBook::journalSays(const std::array<std::string, 6>& b41,
                                          std::optional<bool> (*reading)(const std::string& entry)) {
    try {
        return reading(device.journalEntry(b41));
    } catch (const zelvo::core::TcpError& e) {
        throwOutcomeUnknown(e);
    } catch (const zelvo::core::InvalidResponseError& e) {
        // A PPEKK that does not read its journal out: the caller's own knowledge decides.
        LogLocator::get().log(static_cast<std::int16_t>(e.code()), std::string("Journal entry: ") + e.what());
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    return std::nullopt;
}

bool SaleBook::registeredWhole(const store::PendingSale& sale, const std::array<std::string, 6>& b41) {
    return journalSays(b41, journalShowsSettled).value_or(sale.errCode == zelvo::core::kWholeDocumentOpen);
}

bool SaleBook::dropOrRepairOpenDocument() {
    ++deviceMoves;
    try {
        device.cancelDocument();
        return true;
    } catch (const zelvo::core::InvalidResponseError&) {
        // Refused: only a repair closes it.
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    try {
        device.repairDocument();
    } catch (const zelvo::core::InvalidResponseError&) {
        // Still open: whoever asked cannot start a document of its own.
        throw;
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    return false;
}

bool SaleBook::closeLeftOpenDocument(const std::string& okpBefore, const std::string& kind) {
    // The document a stopped run left open is that run's, never the next bill's: dropped, or when the
    // PPEKK refuses that, closed by a repair and printed when it shows what the run printed.
    if (dropOrRepairOpenDocument()) return false;
    if (kind.empty()) return lastDocumentMovedPast(okpBefore);
    return printedPast(okpBefore, kind);
}

bool SaleBook::printedPast(const std::string& okpBefore, const std::string& kind) {
    std::array<std::string, 6> b41;
    try {
        b41 = device.lastDocument();
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    return b41[2] != okpBefore && recordShown(kind, b41);
}

bool SaleBook::recordShown(const std::string& kind, const std::array<std::string, 6>& b41) {
    // Without the journal the moved last document decides.
    return journalSays(b41, kind == "test" ? journalShowsSettled : journalShowsLine).value_or(true);
}

bool SaleBook::documentOpen() {
    try {
        // States 0 and 1 are the PPEKK's without an open document.
        return device.state() > 1;
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
}

void SaleBook::settleOpenDocument(std::int32_t saleId) {
    if (!documentOpen()) return;
    std::optional<store::PendingSale> sale;
    untilStored([&] {
        if (!salesDb) return;
        for (const store::PendingSale& found : salesDb->getPendingSales()) {
            if (found.id == saleId) sale = found;
        }
    });
    if (!sale) return;
    if (dropOrRepairOpenDocument()) {
        // Dropped: the sale was never registered.
        const zelvo::core::StatusRecord status{
            sale->id, {}, sale->uniqueNumber, sale->okp, sale->transactionId, kNotRegisteredCode, true};
        try {
            untilStored([&] {
                if (salesDb) salesDb->updateSale(status);
            });
        } catch (const std::exception& e) {
            throw FmException(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
        }
        return;
    }
    // Repaired; a refused repair left the sale pending.
    zelvo::core::FullInfo status;
    try {
        status = device.readStatus();
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    if (status.okp == sale->okp) return;  // nothing closed: left to the next settlement
    if (registeredWhole(*sale, {status.uniqueNumber, status.uid, status.okp, {}, {}, status.transactionId})) {
        status.code = 1;
        storeRegistered(sale->id, status);
    } else {
        status.code = static_cast<std::int16_t>(zelvo::core::kIncompleteDocument);
        storeStatus(sale->id, status, true);
    }
}

void SaleBook::markWholeDocument(std::int32_t saleId, const std::string& okp) {
    zelvo::core::StatusRecord status;
    status.id = saleId;
    status.okp = okp;
    status.errCode = zelvo::core::kWholeDocumentOpen;
    std::lock_guard lock(summaryMutex);
    if (!salesDb || saleId <= 0) return;
    try {
        salesDb->updateSale(status);
    } catch (const std::exception& e) {
        // Without the mark a document a later run must repair is booked incomplete, never counted twice.
        LogLocator::get().log(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
    }
}

void SaleBook::settleDocument(std::int64_t id, bool printed) {
    try {
        untilStored([&] {
            if (salesDb) salesDb->settleDocument(id, printed);
        });
    } catch (const std::exception& e) {
        throw FmException(kDbFailure, std::string("Zapis dokladu do db zlyhal\n") + e.what());
    }
}

void SaleBook::closeDocument(const char* kind, const zelvo::core::BillIdentity& bill,
                             const std::function<void()>& print, const bool* ended) {
    if (!isOpen()) {
        print();
        return;
    }
    {
        std::lock_guard lock(summaryMutex);
        if (salesDb && storeCall([&] { return salesDb->hasBillDocument(bill); })) {
            LogLocator::get().log(1, std::string("Bill answered from its printed document: ") + kind);
            return;
        }
    }
    const std::string okpBefore = device.lastDocument()[2];
    std::int64_t id = 0;
    {
        // Durable before the first command: a stop or a lost outcome leave it open for the settlement.
        std::lock_guard lock(summaryMutex);
        if (salesDb) id = storeCall([&] { return salesDb->addDocument(kind, okpBefore, bill); });
    }
    try {
        print();
    } catch (...) {
        if (id == 0) throw;
        bool closedByItsEnd = false;
        const bool printed = printedAfterFailure(okpBefore, kind, &closedByItsEnd);
        settleDocument(id, printed);
        // Its end executed with the answer lost: the document printed whole, and the bill with it.
        if (printed && closedByItsEnd && ended && *ended) return;
        throw;
    }
    if (id != 0) settleDocument(id, true);
}

bool SaleBook::printedAfterFailure(const std::string& okpBefore, const std::string& kind,
                                   bool* closedByItsEnd) {
    // A document the PPEKK still holds open is the failed road's own.
    if (documentOpen()) return closeOwnDocument(okpBefore, kind);
    std::array<std::string, 6> b41;
    try {
        b41 = device.lastDocument();
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
    if (b41[2] == okpBefore) return false;
    if (closedByItsEnd) *closedByItsEnd = true;
    return recordShown(kind, b41);
}

bool SaleBook::closeOwnDocument(const std::string& okpBefore, const std::string& kind) {
    // Left for the next begin, it would be closed unbooked: a cut slip printed for no record, or a
    // whole one whose sales the next closing counts again.
    try {
        return closeLeftOpenDocument(okpBefore, kind);
    } catch (const zelvo::core::InvalidResponseError& e) {
        // Neither dropped nor repaired: the record stays open for the settlement.
        throwOutcomeUnknown(e);
    }
}

std::int64_t SaleBook::recordDocument(const char* kind, const zelvo::core::BillIdentity& bill,
                                      const std::string& okpBefore) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return 0;
    return storeCall([&] { return salesDb->addDocument(kind, okpBefore, bill); });
}

void SaleBook::documentPrinted(std::int64_t id, const zelvo::core::FullInfo& document) {
    try {
        settlePrintedAs(id, statusRecord(0, document, true));
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
    }
}

void SaleBook::settlePrintedAs(std::int64_t id, const zelvo::core::StatusRecord& document) {
    try {
        untilStored([&] {
            if (salesDb) salesDb->documentPrintedAs(id, document);
        });
    } catch (const std::exception& e) {
        throw FmException(kDbFailure, std::string("Zapis dokladu do db zlyhal\n") + e.what());
    }
}

std::optional<store::BilledSale> SaleBook::heldDocument(const std::string& uniqueNumber) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return std::nullopt;
    return storeCall([&] { return salesDb->heldDocument(uniqueNumber); });
}

void SaleBook::storeStatus(std::int32_t saleId, const zelvo::core::FullInfo& info, bool settled) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb || saleId <= 0) return;
    const zelvo::core::StatusRecord status = statusRecord(saleId, info, settled);
    try {
        salesDb->updateSale(status);
    } catch (const store::UniqueUidError& e) {
        try {
            salesDb->deleteSale(saleId);
        } catch (const std::exception& deleteError) {
            LogLocator::get().log(kDbFailure, deleteError.what());
        }
        LogLocator::get().log(kDbFailure, std::string("UID already exists: ") + e.what());
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, std::string("Zapis predaja do db zlyhal\n") + e.what());
    }
}

void SaleBook::deleteSale(std::int32_t saleId) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return;
    try {
        salesDb->deleteSale(saleId);
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
    }
}

std::int32_t SaleBook::lastPendingSale() {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return 0;
    try {
        return salesDb->lastPendingSaleId();
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
        return 0;
    }
}

std::optional<store::BilledSale> SaleBook::sale(std::int32_t saleId) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return std::nullopt;
    return storeCall([&] { return salesDb->getSale(saleId); });
}

std::optional<store::BilledSale> SaleBook::newestSale() {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return std::nullopt;
    return storeCall([&] { return salesDb->newestSale(); });
}

std::string SaleBook::saleOkp(std::int32_t saleId) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return {};
    try {
        return salesDb->getSaleOkp(saleId);
    } catch (const std::exception& e) {
        LogLocator::get().log(kDbFailure, e.what());
        return {};
    }
}

SaleBook::SummaryRequest SaleBook::summaryRequest(ReportKind kind) {
    return [this, kind](const char* chduId) {
        std::lock_guard lock(summaryMutex);
        if (!salesDb) throw FmException(kDbFailure, noDatabaseText());
        return storeCall([&] { return salesDb->readSaleSummary(chduId, kind, Interval{}); });
    };
}

SaleBook::SummaryRequest SaleBook::intervalSummaryRequest(const Interval& interval) {
    return [this, &interval](const char* chduId) {
        std::lock_guard lock(summaryMutex);
        if (!salesDb) throw FmException(kDbFailure, noDatabaseText());
        return storeCall([&] { return salesDb->readSaleSummary(chduId, ReportKind::Interval, interval); });
    };
}

void SaleBook::closeDay(
    const char* chduId, const std::string& okpBefore,
    const std::function<void(const SaleSummary&, const std::function<void()>&)>& printSlip,
    const zelvo::core::BillIdentity& bill) {
    SaleSummary summary;
    std::int64_t id = 0;
    {
        // The closing's transaction is the connection's: nothing else may use or replace the connection
        // until it has ended.
        std::lock_guard lock(summaryMutex);
        if (!salesDb) throw FmException(kDbFailure, noDatabaseText());
        store::DailyClosing closing = storeCall([&] { return salesDb->dailyClosing(chduId); });
        summary = closing.summary();
        // Durable before the slip goes out: a slip whose outcome is lost, a stop or a full disk leave the
        // closing pending, its sales held by it, for the settlement to decide.
        id = storeCall([&] { return closing.reserve(okpBefore, bill); });
    }
    if (id == 0) {
        // A day without sales keeps no closing row: its slip is recorded as a document of its own, so
        // that the same bill read again after a stop never prints a second one.
        closeDocument("closing", bill, [&] { printSlip(summary, {}); });
        return;
    }
    const auto settle = [&](bool printed) {
        if (id == 0) return;
        try {
            untilStored([&] {
                if (salesDb) salesDb->settleClosing(id, printed);
            });
        } catch (const std::exception& e) {
            throw FmException(kDbFailure, std::string("Zapis uzavierky do db zlyhal\n") + e.what());
        }
    };
    const auto markWhole = [&] {
        std::lock_guard lock(summaryMutex);
        if (!salesDb) return;
        try {
            salesDb->markClosingWhole(id);
        } catch (const std::exception& e) {
            // Without the mark a slip a later run must repair gives its sales back, never holds them unseen.
            LogLocator::get().log(kDbFailure, std::string("Zapis uzavierky do db zlyhal\n") + e.what());
        }
    };
    bool whole = false;
    try {
        printSlip(summary, [&] {
            whole = true;
            markWhole();
        });
    } catch (...) {
        if (lastDocumentMovedPast(okpBefore)) {
            settle(true);
            return;
        }
        // The slip the PPEKK still holds open is this closing's: resolved now, as the settlement would.
        // A cut one gives the sales back first, so that a stop at its repair cannot leave them on it.
        if (documentOpen()) {
            if (!whole) settle(false);
            const bool printed = closeOwnDocument(okpBefore);
            if (!whole) throw;
            if (printed) {
                settle(true);
                return;
            }
        }
        settle(false);
        throw;
    }
    settle(true);
}

bool SaleBook::lastDocumentMovedPast(const std::string& okpBefore) {
    try {
        return device.lastDocument()[2] != okpBefore;
    } catch (const zelvo::core::Error& e) {
        throwOutcomeUnknown(e);
    }
}

bool SaleBook::closedByBill(const zelvo::core::BillIdentity& bill) {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return false;
    return storeCall([&] { return salesDb->hasBillClosing(bill) || salesDb->hasBillDocument(bill); });
}

bool SaleBook::testBill(const zelvo::core::BillIdentity& bill) {
    if (!bill.fromFile) return false;
    std::lock_guard lock(summaryMutex);
    if (!salesDb) return false;
    return storeCall([&] { return salesDb->hasBillTestRecord(bill); });
}

std::vector<store::PendingSale> SaleBook::pendingSales() {
    std::lock_guard lock(summaryMutex);
    if (!salesDb) throw FmException(kDbFailure, noDatabaseText());
    return salesDb->getPendingSales();
}

void SaleBook::storeFound(const zelvo::core::StatusRecord& status) {
    try {
        std::lock_guard lock(summaryMutex);
        if (!salesDb) throw FmException(kDbFailure, noDatabaseText());
        salesDb->updateSale(status);
    } catch (const store::UniqueUidError& e) {
        deleteSale(status.id);
        LogLocator::get().log(kDbFailure, std::string("uid already exists: ") + e.what());
    }
}

}  // namespace zelvo::model
