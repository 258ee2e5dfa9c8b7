// The sale book: sales.db as the bridge keeps its books in it. Receipts stored as pending sales before the
// PPEKK sees them and settled against its documents, the records of the other documents it closes, the
// daily closing, the summaries; the database's opening and its waits for another process's lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core/BusinessEntities.h"
#include "bridge/core/FmException.h"
#include "bridge/core/SaleRecords.h"
#include "bridge/store/SalesDatabase.h"

namespace zelvo::model {

// What the book asks of the PPEKK; a device failure leaves as zelvo::core::Error.
class BookDevice {
  public:
    virtual ~BookDevice() = default;
    // The B41 fields of the PPEKK's last document (index 0 holds field 1).
    virtual std::array<std::string, 6> lastDocument() = 0;
    // The PPEKK's state (F11 field 5): above 1 while it holds a document open.
    virtual int state() = 0;
    // Cancels the document the PPEKK holds open; a refusal is zelvo::core::InvalidResponseError.
    virtual void cancelDocument() = 0;
    // Has the PPEKK repair the document it holds open; a refusal is zelvo::core::InvalidResponseError.
    virtual void repairDocument() = 0;
    // The status record fresh from the PPEKK.
    virtual zelvo::core::FullInfo readStatus() = 0;
    // The PPEKK's journal entry of the document these B41 fields name (its number, the last five
    // characters of field 1); empty when it holds none.
    virtual std::string journalEntry(const std::array<std::string, 6>& document) = 0;
};

// What the PPEKK's journal entry of a document says of a sale's document: settled (its payment or cash
// movement registered, which the road sends only after every item was acknowledged), not settled, or
// nothing when the entry is empty or does not read as a line a command led by its code.
std::optional<bool> journalShowsSettled(const std::string& entry);
// Whether the journal entry of a document holds a printed line (0x31, 0x32); nothing when it cannot tell.
std::optional<bool> journalShowsLine(const std::string& entry);

class SaleBook {
  public:
    // A summary read for the CHDU serial; a daily one closes nothing.
    using SummaryRequest = std::function<store::SummaryReading(const char* chduId)>;

    // `workerStopping` tells whether the bill worker is being stopped: a wait for the lock gives up then.
    SaleBook(BookDevice& device, std::function<bool()> workerStopping);

    // Said when there is no database to read or write.
    static const std::string& noDatabaseText();
    // sales.db in the program folder's Sales folder, made for the user alone; -1104 when it cannot be.
    static std::string path();
    // Opens sales.db, waiting out another process's lock until the program ends; any other failure is
    // logged and leaves the database as it was.
    void open();
    // Never waits: the database may be held for a whole daily closing.
    bool isOpen() const { return databaseOpen; }
    // How long sales.db waits for another process's lock, from the next opening on.
    void setBusyTimeout(std::chrono::milliseconds timeout) { busyTimeout = timeout; }
    // The program ends: a wait for another process's lock on sales.db ends at once, and a registered sale
    // that cannot be stored is left pending for the next start to settle. Any thread.
    void stopWaiting();

    // A receipt as a pending sale for the CHDU serial (null when it could not be read); 0 without a
    // database. A sale the open database cannot take is FmException -999.
    std::int32_t addSale(const char* chduSerial, const zelvo::core::SaleRecord& record);
    // `settled`: no longer pending, whatever document the PPEKK makes next.
    void storeStatus(std::int32_t saleId, const zelvo::core::FullInfo& info, bool settled = false);
    // The status of a sale the PPEKK registered: waits out another process's lock on sales.db while the
    // bridge runs; what is still not stored is settled by the next road that moves the device.
    void storeRegistered(std::int32_t saleId, const zelvo::core::FullInfo& info);
    // Marks the pending sale whose every item and payment the PPEKK acknowledged.
    void markWholeDocument(std::int32_t saleId, const std::string& okp);
    void deleteSale(std::int32_t saleId);
    // The newest pending sale; 0 for none.
    std::int32_t lastPendingSale();
    std::string saleOkp(std::int32_t saleId);
    // The sale of this id as the book holds it, if any.
    std::optional<store::BilledSale> sale(std::int32_t saleId);
    // The newest sale as the book holds it, if any; nothing without a database.
    std::optional<store::BilledSale> newestSale();
    // What the PPEKK's journal entry of the document `b41` names says through `reading`; nothing when the
    // PPEKK does not read its journal out. A link lost at the read leaves the outcome not known (-1015).
    std::optional<bool> journalSays(const std::array<std::string, 6>& b41,
                                    std::optional<bool> (*reading)(const std::string& entry));
    // The sale stored for this bill, if any.
    std::optional<store::BilledSale> findBillSale(const zelvo::core::BillIdentity& bill);
    // The sale's final answer was given (best effort).
    void markAnswered(std::int32_t saleId);
    // Unanswered sales and document records known by their bytes alone stop matching, but for those of
    // `keepDigest` (best effort).
    void retireUnanswered(const std::string& keepDigest);
    // A command bill known by its bytes alone was answered (at its end, or by the answer of the query
    // its client sent after it): no unanswered document record matches any more (best effort).
    void markRecordsAnswered();

    // What a receipt reads of the book about its own bill before it stores its sale.
    struct BillLook {
        std::optional<store::BilledSale> sale;  // findBillSale's answer
        bool othersUnanswered = false;          // retireUnanswered has sales to retire
        bool documentPrinted = false;           // a document recorded under the bill file printed
    };
    // Every pending sale, oldest first, against the PPEKK's last document: the newest sale is registered
    // when that document moved past the one before it, every other one is settled as not registered.
    // The newest stays pending while the PPEKK holds a document open: that document is the sale's.
    // Then pending closings and open document records, the newest printed when the last document moved
    // past it. Runs before any road makes the PPEKK close a document; FmException -999 when it cannot be
    // stored, -1015 when the last document cannot be looked at. True when the database was read and
    // nothing is left pending. `lastDocument`, when given, receives the B41 fields the settlement read
    // when nothing it did afterwards could move the PPEKK's last document (no cancel, no repair): the
    // caller's next look at the last document is then this one. `look`, for a `bill`, receives the
    // bill's look read in the settlement's own transaction when there was nothing to settle, so that a
    // receipt's reads before its store take one look at the file; it stays empty otherwise.
    bool settle(std::optional<std::array<std::string, 6>>* lastDocument = nullptr,
                const zelvo::core::BillIdentity* bill = nullptr, std::optional<BillLook>* look = nullptr);
    // The pending sale's document the PPEKK still holds open, before a bill's own document starts: it is
    // cancelled (the sale not registered) or, when the PPEKK refuses the cancel, repaired and booked as
    // the sale's: counted when every item and payment had been acknowledged, else -1014.
    void settleOpenDocument(std::int32_t saleId);
    // A document other than a sale or a daily closing: recorded with the PPEKK's last document before it
    // ahead of `print`, settled by its outcome; a bill file whose document printed before is answered
    // from it. Its own document the PPEKK still holds open after a failure is dropped or repaired at
    // once. An outcome that cannot be read leaves it open: -1015. `ended`, when given, tells whether
    // `print` sent the document's end: a failure after it is none when the PPEKK closed the document by
    // that end (its answer lost) and it shows what the record prints.
    void closeDocument(const char* kind, const zelvo::core::BillIdentity& bill,
                       const std::function<void()>& print, const bool* ended = nullptr);
    // A document of a road that prints it itself, recorded as closeDocument records one, with the okp of
    // the PPEKK's last document before it; 0 without a database. A record never settled stays open for
    // the next settlement to decide by what the PPEKK holds.
    std::int64_t recordDocument(const char* kind, const zelvo::core::BillIdentity& bill,
                                const std::string& okpBefore);
    // That record's document printed, as the status `document` names it; a record that cannot be stored
    // is logged and left to the next settlement, which finds the PPEKK's last document moved past it.
    void documentPrinted(std::int64_t id, const zelvo::core::FullInfo& document);
    // The uid, okp and transaction the books hold for the document of this unique number, when it is the
    // newest they hold (a registered sale's, a printed document record's); nothing otherwise or without a
    // database.
    std::optional<store::BilledSale> heldDocument(const std::string& uniqueNumber);
    // The daily closing of the CHDU serial: the database is reserved before `printSlip` gets the summary.
    // The closing is stored as pending, with `okpBefore` (the okp of the PPEKK's last document before the
    // slip), before the slip goes out, and settled by the slip's outcome; a slip whose outcome cannot be
    // told leaves it pending (-1015) for the settlement. A failed slip leaves the day open; one the PPEKK
    // still holds open is dropped or repaired at once, counted when repaired whole. The closing
    // keeps the identity of the bill file it came from. `printSlip` runs its second argument once every
    // line of the slip was acknowledged.
    void closeDay(
        const char* chduId, const std::string& okpBefore,
        const std::function<void(const core::SaleSummary&, const std::function<void()>&)>& printSlip,
        const zelvo::core::BillIdentity& bill = {});
    // Whether this bill file's daily closing or its document printed before, or, for a bill known by its
    // bytes alone, whether they printed and their answer was never given.
    bool closedByBill(const zelvo::core::BillIdentity& bill);
    // Whether this bill file was handed over as a test receipt before (a run that stopped inside it).
    bool testBill(const zelvo::core::BillIdentity& bill);

    // Daily, monthly or intermediate; the interval request reads `interval` when it runs.
    SummaryRequest summaryRequest(core::ReportKind kind);
    SummaryRequest intervalSummaryRequest(const core::Interval& interval);

    // The pending sales, oldest first; FmException -999 without a database.
    std::vector<store::PendingSale> pendingSales();
    // A pending sale the PPEKK's journal holds: registered, or dropped when its uid is another sale's.
    void storeFound(const zelvo::core::StatusRecord& status);

  private:
    // A sales-store call whose database failure leaves as FmException -999 with its text: on the bill
    // road it ends the bill and never intake.
    template <typename Call>
    static decltype(auto) storeCall(Call&& call);
    // A sales-store call under summaryMutex, repeated while another process holds sales.db.
    template <typename Call>
    decltype(auto) untilStored(Call&& call);
    bool stoppingWorker();
    // True when the PPEKK's state shows a document open; a state it cannot tell leaves a pending sale's
    // outcome not known (-1015).
    bool documentOpen();
    // After a document's print failed: whether the PPEKK's last document moved past `okpBefore`. A look
    // that fails leaves the outcome not known (-1015).
    bool lastDocumentMovedPast(const std::string& okpBefore);
    void settleDocument(std::int64_t id, bool printed);
    // settleDocument for a record printed as `document` (its unique number, uid, okp, transaction).
    void settlePrintedAs(std::int64_t id, const zelvo::core::StatusRecord& document);
    // Whether the PPEKK registered the whole of this pending sale as the document `b41` names: what its
    // journal shows decides; the bridge's own mark (every payment acknowledged) only when the journal
    // cannot tell. A link lost at the read leaves the outcome not known (-1015).
    bool registeredWhole(const store::PendingSale& sale, const std::array<std::string, 6>& b41);
    // Cancels the document the PPEKK holds open (true) or, when it refuses, has it repaired (false). A
    // refused repair passes on; a lost answer leaves the outcome not known (-1015).
    bool dropOrRepairOpenDocument();
    // Drops or repairs the document a stopped run's text or slip left open; true once it printed (for a
    // record of `kind`: once it shows what that kind prints).
    bool closeLeftOpenDocument(const std::string& okpBefore, const std::string& kind = {});
    // After a document's own print failed: whether it printed (the last document moved past `okpBefore`
    // and shows what a record of `kind` prints; `closedByItsEnd` is then set). A document the PPEKK
    // still holds open is the failed road's own and is resolved at once (closeOwnDocument). A look that
    // fails leaves the outcome not known (-1015).
    bool printedAfterFailure(const std::string& okpBefore, const std::string& kind,
                             bool* closedByItsEnd = nullptr);
    // closeLeftOpenDocument for a road's own document it failed to close; a refused repair leaves the
    // outcome not known (-1015).
    bool closeOwnDocument(const std::string& okpBefore, const std::string& kind = {});
    // Whether the PPEKK's last document moved past `okpBefore` and shows what a record of `kind` prints.
    // A look that fails leaves the outcome not known (-1015).
    bool printedPast(const std::string& okpBefore, const std::string& kind);
    // Whether the document `b41` names shows what a record of `kind` prints, by its journal entry: a test
    // receipt its payment, a text or slip a printed line. True when the journal cannot tell.
    bool recordShown(const std::string& kind, const std::array<std::string, 6>& b41);

    BookDevice& device;
    std::function<bool()> workerStopping;
    // Opened later; destroying it closes the database.
    std::unique_ptr<store::SalesDatabase> salesDb;
    // Guards salesDb: replaced and used only while holding it.
    std::mutex summaryMutex;
    std::atomic<bool> databaseOpen{false};
    // The open database for stopWaiting, which must not wait for summaryMutex; set under it.
    std::atomic<store::SalesDatabase*> openSalesDb{nullptr};
    std::atomic<bool> stopping{false};
    // Cancels and repairs asked of the PPEKK, so that a look at its last document taken before one is
    // known to be stale.
    unsigned deviceMoves = 0;
    std::chrono::milliseconds busyTimeout = store::kBusyTimeout;
};

}  // namespace zelvo::model
