// The sales store as the rest of the bridge sees it: the one open sales database, and the summary printout.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core/SaleRecords.h"
#include "bridge/store/SaleSummaries.h"
#include "bridge/store/SalesStore.h"
#include "bridge/store/Sqlite.h"

namespace zelvo::store {

class SummaryService {
  public:
    // Opens or creates the database and brings its schema up to date; failures propagate. Statements wait
    // up to `busyTimeout` for another process's lock.
    explicit SummaryService(const char* path, std::chrono::milliseconds busyTimeout = kBusyTimeout);

    // Throws std::invalid_argument for a null or empty CHDU id before touching the database. The daily
    // kind also closes the day.
    core::SaleSummary getSaleSummary(const char* chduId, core::ReportKind kind,
                                     const core::Interval& interval);
    // Reads without closing anything, whatever the kind.
    SummaryReading readSaleSummary(const char* chduId, core::ReportKind kind, const core::Interval& interval);
    // A daily closing for a caller that closes only after the slip printed; the same checks as above.
    DailyClosing dailyClosing(const char* chduId);

    std::int32_t addSale(const char* chduId, const zelvo::core::SaleRecord& sale);
    // Throws std::invalid_argument for an id below 1.
    void updateSale(const zelvo::core::StatusRecord& status);
    void deleteSale(std::int32_t id);
    std::string getSaleOkp(std::int32_t id);
    std::optional<BilledSale> getSale(std::int32_t id);
    std::int32_t lastPendingSaleId();
    std::vector<PendingSale> getPendingSales();
    std::optional<BilledSale> findBillSale(const zelvo::core::BillIdentity& bill);
    void markAnswered(std::int32_t id);
    void retireUnanswered(const std::string& keepDigest);
    bool hasOthersUnanswered(const std::string& keepDigest);
    std::vector<SalesStore::PendingClosing> pendingClosings();
    void markClosingWhole(std::int64_t id);
    void settleClosing(std::int64_t id, bool printed);
    bool hasBillClosing(const zelvo::core::BillIdentity& bill);
    std::int64_t addDocument(const std::string& kind, const std::string& okpBefore,
                             const zelvo::core::BillIdentity& bill);
    std::vector<SalesStore::OpenDocument> openDocuments();
    void settleDocument(std::int64_t id, bool printed);
    bool hasBillDocument(const zelvo::core::BillIdentity& bill);

    // The printout of a summary in Windows-1250, CR LF after every line, laid out for `width` columns;
    // tender names 1 to 8 at index 0 to 7.
    static std::string formatSummary(const core::SaleSummary& summary, std::int16_t width,
                                     const std::array<std::string, 8>& tenderNames);

    SqliteDatabase& database() { return *db_; }
    // A wait for another process's lock gives up at once from now on (the program ends).
    void stopWaiting() { db_->stopWaiting(); }

  private:
    std::unique_ptr<SqliteDatabase> db_;
};

// "DENNÁ UZÁVIERKA" and the other titles of the four kinds; "NULL" for any other value.
std::string summaryTitle(std::int32_t kind);
// "Doklady", "Faktúry" and the other names of the receipt type letters; "Nezaradené" for the rest.
std::string receiptTypeLabel(char type);

}  // namespace zelvo::store
