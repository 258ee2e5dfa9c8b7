// The sales database sales.db: schema, migrations, seeds and the operations on single sales.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/core/SaleRecords.h"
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

namespace SalesStore {

// The creation script; each table's text is the one sqlite_master keeps for a new file.
extern const char* const kCreationScript;

// Opens or creates the file in write-ahead-log mode with full sync, adds missing columns, makes the indexes
// and seeds the lookup tables. Every statement waits up to `busyTimeout` for another process's lock.
std::unique_ptr<SqliteDatabase> openDatabase(const std::string& path,
                                             std::chrono::milliseconds busyTimeout = kBusyTimeout);

ItemClass classifyItem(const char* escSeq);

// Stores the sale with its non-zero tenders and its items as pending (errCode 0, with the okp the sale
// carries) in one transaction; nothing of it stays when a statement fails. Returns the sale id.
std::int32_t addSale(SqliteDatabase& db, const char* chduId, const zelvo::core::SaleRecord& sale);
// Writes the device's status into the sale. Throws UniqueUidError when another sale holds the uid
// (11 characters or more), std::invalid_argument or std::out_of_range for an unreadable unique number.
void updateSale(SqliteDatabase& db, const zelvo::core::StatusRecord& status);
void deleteSale(SqliteDatabase& db, std::int32_t id);
// The sale's OKP code; empty when there is no such sale or no code.
std::string getSaleOkp(SqliteDatabase& db, std::int32_t id);
// The sale of this id, if there is one.
std::optional<BilledSale> getSale(SqliteDatabase& db, std::int32_t id);
// The newest sale's id when it is pending (not registered, not settled), else 0.
std::int32_t lastPendingSaleId(SqliteDatabase& db);
// The newest sale of this bill: the same file (device, inode, size, modification time and digest), or,
// for a bill not read from a file, the same digest on a sale whose answer never reached its client.
std::optional<BilledSale> findBillSale(SqliteDatabase& db, const zelvo::core::BillIdentity& bill);
// The sale's answer reached its client: the same bytes again are a new sale.
void markAnswered(SqliteDatabase& db, std::int32_t id);
// Sales known by their bytes alone whose answer was never given stop matching, but for those of
// `keepDigest`: a bill of another content, or a daily closing (empty), was handled since.
void retireUnanswered(SqliteDatabase& db, const std::string& keepDigest);
// Whether retireUnanswered would find a sale to retire: a read alone, for a caller's own transaction.
bool hasOthersUnanswered(SqliteDatabase& db, const std::string& keepDigest);

// Every pending sale, oldest first.
std::vector<PendingSale> getPendingSales(SqliteDatabase& db);

// A document other than a sale or a daily closing that the PPEKK was asked to close (a text bill, a
// slip), recorded before its first command and open until its outcome is known.
struct OpenDocument {
    std::int64_t id = 0;
    std::string okpBefore;  // of the PPEKK's last document before it
    std::string kind;
};
std::int64_t addDocument(SqliteDatabase& db, const std::string& kind, const std::string& okpBefore,
                         const zelvo::core::BillIdentity& bill);
// Every open document, oldest first.
std::vector<OpenDocument> openDocuments(SqliteDatabase& db);
void settleDocument(SqliteDatabase& db, std::int64_t id, bool printed);
// Whether a printed document came from this bill file (the same file read again).
bool hasBillDocument(SqliteDatabase& db, const zelvo::core::BillIdentity& bill);

// The document number of a unique number: 1 below 11 characters, else the number its last five start with.
std::int32_t documentNumber(const std::string& uniqueNumber);

}  // namespace SalesStore

}  // namespace zelvo::store
