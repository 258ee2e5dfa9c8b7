// The sales database sales.db: its schema, migrations and seeds, and every statement and transaction on it
// (sales, documents, summaries and closings); the sale book's rules sit above it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/core/SaleRecords.h"
#include "bridge/store/SaleSummaries.h"
#include "bridge/store/Sqlite.h"

namespace zelvo::store {

// A stored sale whose registration the device has not confirmed (errCode other than 1).
struct PendingSale {
    std::int32_t id = 0;
    std::int32_t errCode = 0;
    std::string uniqueNumber;
    std::string transactionId;
    std::string okp;  // of the PPEKK's last document before the sale, or of the failure's status
};

// A stored sale of a bill, as the bill is answered again from it.
struct BilledSale {
    std::int32_t id = 0;
    std::int32_t errCode = 0;
    std::string uid;
    std::string okp;
    std::string uniqueNumber;
    std::string transactionId;
};

// updateSale would give a second sale the eKasa uid that another one already carries.
class UniqueUidError : public std::invalid_argument {
  public:
    explicit UniqueUidError(const std::string& uid)
        : std::invalid_argument("uid unique constraint violated: " + uid) {}
};

// What the escape code of an item makes of it: a negative kind and a special VAT regulation, or neither.
struct ItemClass {
    std::optional<std::int32_t> negativeTypeId;
    std::optional<std::int32_t> specialRegId;
};

// The creation script; each table's text is the one sqlite_master keeps for a new file.
extern const char* const kCreationScript;

ItemClass classifyItem(const char* escSeq);

// The document number of a unique number: 1 below 11 characters, else the number its last five start with.
std::int32_t documentNumber(const std::string& uniqueNumber);

// A document other than a sale or a daily closing that the PPEKK was asked to close (a text bill, a
// slip), recorded before its first command and open until its outcome is known.
struct OpenDocument {
    std::int64_t id = 0;
    std::string okpBefore;  // of the PPEKK's last document before it
    std::string kind;
};

// One connection to sales.db and every statement the bridge runs on it. It serves one thread at a time:
// its owner's lock is held around each use.
class SalesDatabase {
  public:
    // Opens or creates the file in write-ahead-log mode with full sync, adds missing columns, makes the
    // indexes and seeds the lookup tables; failures propagate. Every statement waits up to `busyTimeout`
    // for another process's lock.
    explicit SalesDatabase(const std::string& path, std::chrono::milliseconds busyTimeout = kBusyTimeout);

    // Stores the sale with its non-zero tenders and its items as pending (errCode 0, with the okp the sale
    // carries) in one transaction; nothing of it stays when a statement fails. Returns the sale id.
    std::int32_t addSale(const char* chduId, const zelvo::core::SaleRecord& sale);
    // Writes the device's status into the sale. Throws UniqueUidError when another sale holds the uid
    // (11 characters or more), std::invalid_argument for an id below 1, std::invalid_argument or
    // std::out_of_range for an unreadable unique number.
    void updateSale(const zelvo::core::StatusRecord& status);
    void deleteSale(std::int32_t id);
    // The sale's OKP code; empty when there is no such sale or no code.
    std::string getSaleOkp(std::int32_t id);
    // The sale of this id, if there is one.
    std::optional<BilledSale> getSale(std::int32_t id);
    // The newest sale's id when it is pending (not registered, not settled), else 0.
    std::int32_t lastPendingSaleId();
    // The newest sale, whatever its state, if there is one.
    std::optional<BilledSale> newestSale();
    // The newest sale of this bill: the same file (device, inode, size, modification time and digest), or,
    // for a bill not read from a file, the same digest on a sale whose answer never reached its client.
    std::optional<BilledSale> findBillSale(const zelvo::core::BillIdentity& bill);
    // The sale's answer reached its client: the same bytes again are a new sale.
    void markAnswered(std::int32_t id);
    // Sales and document records known by their bytes alone whose answer was never given stop matching,
    // but for those of `keepDigest`: a receipt of another content, or a daily closing, was handled since.
    void retireUnanswered(const std::string& keepDigest);
    // Whether retireUnanswered would find a sale to retire: a read alone, for a caller's own transaction.
    bool hasOthersUnanswered(const std::string& keepDigest);

    // A command bill known by its bytes alone was answered: no document record of such a bill matches
    // its bytes any more (its own, and any whose bytes were not sent again first).
    void markRecordsAnswered();

    // Every pending sale, oldest first.
    std::vector<PendingSale> getPendingSales();
    std::int64_t addDocument(const std::string& kind, const std::string& okpBefore,
                             const zelvo::core::BillIdentity& bill);
    // Every open document, oldest first.
    std::vector<OpenDocument> openDocuments();
    void settleDocument(std::int64_t id, bool printed);
    // The record's document printed, as the PPEKK named it (its unique number, uid, okp, transaction).
    void documentPrintedAs(std::int64_t id, const zelvo::core::StatusRecord& document);
    // What the books hold of the document of this unique number when it is their newest: the newest sale
    // registered as it, else the newest document record printed as it (id 0); nothing otherwise.
    std::optional<BilledSale> heldDocument(const std::string& uniqueNumber);
    // Whether a printed document came from this bill file (the same file read again), or, for a bill not
    // read from a file, is the newest record of its bytes and its answer was never given.
    bool hasBillDocument(const zelvo::core::BillIdentity& bill);
    // Whether this bill file was recorded as a test receipt, whatever its document's outcome.
    bool hasBillTestRecord(const zelvo::core::BillIdentity& bill);

    // ---- summaries and closings (SaleSummaries.cpp) ----
    // Reads the summary in a read transaction; writes nothing, whatever the kind. `now` stands for the
    // current time: the month of a monthly summary, the end of an open interval. Throws
    // std::invalid_argument for a null or empty CHDU id before touching the database.
    SummaryReading readSaleSummary(const char* chduId, core::ReportKind kind, const core::Interval& interval,
                                   std::time_t now = std::time(nullptr));
    // readSaleSummary at the current time; the daily kind closes what it counted in the same transaction.
    core::SaleSummary getSaleSummary(const char* chduId, core::ReportKind kind,
                                     const core::Interval& interval);
    // A daily closing for a caller that closes only after the slip printed; the same checks as above.
    DailyClosing dailyClosing(const char* chduId);
    // Every pending closing, oldest first.
    std::vector<PendingClosing> pendingClosings();
    // Every line of the closing's slip was acknowledged; only its end may be missing.
    void markClosingWhole(std::int64_t id);
    // A printed closing is closed for good; one not printed gives its sales back to the open day.
    void settleClosing(std::int64_t id, bool printed);
    // Whether a printed closing came from this bill file (the same file read again), or, for a bill not
    // read from a file, from its bytes and its answer was never given.
    bool hasBillClosing(const zelvo::core::BillIdentity& bill);

    // The connection itself, for a caller's own transaction around several calls.
    SqliteDatabase& connection() { return *db_; }
    // A wait for another process's lock gives up at once from now on (the program ends).
    void stopWaiting() { db_->stopWaiting(); }

  private:
    std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace zelvo::store
