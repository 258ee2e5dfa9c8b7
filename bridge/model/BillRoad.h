// The bill road: the worker that handles each bill handed over, the bill kinds' handlers, the receipt
// road, the text, slip and report printing, the status record (info.txt) and the books with their gate.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/bill/BillLoader.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/BusinessEntities.h"
#include "bridge/core/Codes.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/device/EmailSpool.h"
#include "bridge/device/QorvClient.h"
#include "bridge/intake/Email.h"
#include "bridge/model/Bill.h"
#include "bridge/model/DeviceFailure.h"
#include "bridge/model/DeviceLock.h"
#include "bridge/model/DocumentGate.h"
#include "bridge/model/SaleBook.h"
#include "bridge/store/SalesDatabase.h"

namespace zelvo::model {

using zelvo::core::FullInfo;

class BillRoad {
  public:
    // What the road needs of the model that owns it: the settings, the device, intake and the
    // window-message replies, and the device operations a bill may ask for.
    class Host {
      public:
        virtual ~Host() = default;
        // The settings the model runs on; changed by the road only under settingsLock().
        virtual config::Configuration& settings() = 0;
        virtual std::mutex& settingsLock() = 0;
        virtual zelvo::device::QorvClient& qorvClient() = 0;
        // Held by the worker for the whole bill; other callers only try it.
        virtual DeviceLock& sharedDeviceLock() = 0;
        virtual const bill::PrinterSequences& getPrinterSequences() const = 0;
        virtual intake::IEmail& emailSender() = 0;
        // Told each new status record; may be empty.
        virtual const std::function<void(const FullInfo&)>& infoListener() const = 0;
        // Intake closed for the bill in work: no bill is taken and the listener is stopped.
        virtual void closeIntake() = 0;
        // Intake opened again by the listener's rule once a bill ended.
        virtual void rearm() = 0;
        // The answer of a query bill to the channel that brought it; whether it reached the client.
        virtual bool sendChannelAnswer(const std::string& answer) = 0;
        // Window-message replies to the window that asked for the bill.
        virtual void replyRequester(std::uint32_t wParam, std::uint32_t lParam) = 0;
        virtual void replyRequesterPrinterStatus() = 0;
        virtual void logWindowMessage(int wParam, int lParam) = 0;
        // Device operations of the model.
        virtual bool testChduConnection() = 0;
        virtual void repairOpenDocument(const std::string& errorCode) = 0;
        virtual void openDrawer() = 0;
        virtual void printLastReceiptCopy() = 0;
        virtual std::string getLastReceiptText() = 0;
        virtual std::string getJournalText(const std::string& receiptNumber) = 0;
        virtual void printJournalCopy(const std::string& receiptNumber) = 0;
        virtual zelvo::device::FmInfo getFmInfo() = 0;
        virtual std::string getCertificateValidity() = 0;
        virtual int getOfflineReceiptCount() = 0;
        virtual config::VatRates getVatRates() = 0;
    };

    explicit BillRoad(Host& host) : host(host) {}
    ~BillRoad();
    BillRoad(const BillRoad&) = delete;
    BillRoad& operator=(const BillRoad&) = delete;

    // Runs a device body; device-client errors are logged, InvalidStateError is repaired once.
    template <typename Body>
    auto guardDeviceCall(Body&& body) -> decltype(body());

    // ---- the worker (BillRoadWorker.cpp) ----
    // Hands the bill over to the worker, started with the first bill; intake is closed by the caller.
    void handOver(std::unique_ptr<bill::IBillLoader> loader);
    bool isBusy() const { return workerBusy.load(); }
    // Listening switched on while the worker handled a bill, as the error display does after a failure:
    // the worker re-arms at the bill's end, even after a blocking code.
    void setListenAfterBill(bool on) { listenAfterBill = on; }
    // Waits until the bill in work, if any, is done.
    void joinWorker();
    // Ends the worker once the bill handed over, if any, is handled.
    void stopWorker();
    // The error display's record of the last bill's failure: the error file, the bill's release and
    // intake closed.
    void onBillError(const std::exception& error);
    // The bill in work, or the last one handled; null before the first.
    std::shared_ptr<const Bill> currentBill() const {
        std::lock_guard lock(lastBillMutex);
        return lastBill;
    }
    void dropLastBill() {
        std::lock_guard lock(lastBillMutex);
        lastBill.reset();
    }

    // ---- the status record (BillRoadStatus.cpp) ----
    // Rebuilt from the PPEKK when forced (or when the cache has no data), then written to info.txt.
    FullInfo getFullInfo(bool force);
    // The start's status record, written to info.txt as getFullInfo(true) does unless a bill file waits:
    // its point of sale deleted info.txt at the hand-over and reads the next one as that bill's answer.
    FullInfo startStatus();
    // The status record fresh from the PPEKK, neither cached nor written: the receipt road decides what
    // info.txt says only once it knows whether the receipt was registered.
    FullInfo readFullInfo();
    // Caches the record and writes it to info.txt.
    FullInfo publishInfo(FullInfo info);
    // The amounts lines of the status record for a receipt of its type, VAT at `rates`.
    static void fillReceiptAmounts(FullInfo& info, const bill::EKasaReceipt& receipt,
                                   const config::VatRates& rates);
    // A bare result code into the cache, info.txt and the info callback. A failure of `bill` that tells
    // nothing of the last document (Bill::keepsRecord) leaves the cached record: the document query must
    // go on answering that document.
    void writeResult(std::int16_t code, const Bill* bill = nullptr);
    // `bill` is the document query and the cached record can answer it without the PPEKK.
    bool answeredFromCachedRecord(const Bill& bill);
    // The cached record names a document the PPEKK said: the document query may be answered from it.
    bool documentRecorded();
    // The document query's answer when it cannot reach the PPEKK and the record cannot tell the last
    // document (its outcome not known, or nothing read since the start): -1015; none otherwise.
    std::optional<std::string> queryNotKnownText();
    // The record of the last document says that the last receipt's outcome is not known yet.
    bool outcomeUnknown();
    // Keeps what the document query may answer for the last real receipt once `bill` ended: one that
    // failed before any command of its own reached the PPEKK, its sale not stored, holds no document.
    // `toldToAsk`: the bill was answered -1015, which has its sender ask the document query.
    void noteReceiptSent(const Bill& bill, bool failed, bool toldToAsk = false);

    // ---- the bill kinds' handlers ----
    void processReceiptBill(Bill& bill);
    void processLocationBill(Bill& bill);
    void processCommandBill(Bill& bill);

    // ---- command bills and queries (BillRoadCommands.cpp, BillRoadQueries.cpp) ----
    // The answer to a query bill (empty when the query has none). A device answer error is logged and
    // gives the empty answer; every other failure passes on.
    std::string answerQuery(const Bill& bill);
    // Files the answer in info.txt or Fm_sts.bin as the command asks; the file's opening code
    // (-1105, -1106, -1108) when it cannot be opened or written.
    void writeQueryAnswer(const bill::BillCommand& command, const std::string& answer);
    // info.txt: "9999", CR LF and the status word of the status bytes.
    void writeStatusWordAnswer(const std::string& answer);
    // Fm_sts.bin: "TRUE" for an answer, "FALSE" for none.
    void writeBooleanAnswer(const std::string& answer);
    // The TCP reply of a data query: ACK, the 16-bit length (high byte first) and the answer; NAK
    // alone for an empty answer or one too long for the length.
    static std::string frameAnswer(const std::string& answer);
    // The interval of an ESC X S or ESC X D bill text: two CR-ended fields of 11 digits (document
    // numbers) or 8 digits (dates YYYYMMDD, local midnight); -520 when they are not.
    static core::Interval commandInterval(const std::string& text);
    // `payload` up to its last ASCII digit; FmException -1003 when that part holds a control byte.
    static std::string digitsOf(const std::string& payload);

    // Sends one receipt picture of the e-mail spool and files it under ok or fail; no failure of the
    // sending reaches the caller.
    void emailFiscalDocument(const zelvo::device::EmailImage& image);

    // ---- plain-text printing and slips (BillRoadPrinting.cpp) ----
    // One non-fiscal document: a line per LF-separated line of `text`. A line or end that fails leaves
    // the document open for its record to resolve (`SaleBook::closeDocument`, `closeDay`); without a
    // database the next begin cancels it through the recovery ladder.
    // Pending sales are settled first (`settleFirst`), as before every document the PPEKK closes; the
    // daily closing settles before it sums and prints without.
    // Each document but the daily closing's slip (settled first) is recorded in the sales database
    // (`closeDocument`), under `recordedAs` when it is a bill file's own text. `bill` is the bill it
    // runs for, null for a window's. `whole` runs once the first `wholeAfter` lines were acknowledged
    // (every line when the text has fewer), before the end.
    void printText(const std::string& text, bool settleFirst = true, const char* kind = "slip",
                   Bill* bill = nullptr, const zelvo::core::BillIdentity& recordedAs = {},
                   const std::function<void()>& whole = {},
                   std::size_t wholeAfter = static_cast<std::size_t>(-1));
    // The slip text framed with the identity header, header and footer and a paper cut, run through
    // the bill parser with the printer sequences, then printed with printText. `whole` runs once the
    // lines up to the end of `text` were acknowledged: the slip then shows what it sums.
    void printSlip(const std::string& text, bool settleFirst = true, Bill* bill = nullptr,
                   const std::function<void()>& whole = {});

    // ---- reports and summary slips (BillRoadReports.cpp) ----
    // Summary slips from the sales database, else the device's own daily and intermediate reports.
    // Started outside the bill worker they only try the device lock: DeviceBusyError while a bill is
    // handled. The daily closing is committed once its slip printed.
    // `bill` is the bill that asked for the report, null for a window. A bill file whose closing printed
    // before (the file read again after a restart) is answered from that closing, with nothing printed.
    void printDailyReport(Bill* bill);
    void printIntermediateReport(Bill* bill = nullptr);
    void printMonthlyReport(Bill* bill = nullptr);
    // `interval` is read while the report runs.
    void printReport(const core::Interval& interval, Bill* bill = nullptr);
    // Prints the slip of what `request` reads for the CHDU serial.
    void printSummary(const std::function<store::SummaryReading(const char* chduId)>& request,
                      Bill* bill = nullptr);

    // ---- sales recording (BillRoadSales.cpp): the bill's side of it; the books are the sale book's ----
    SaleBook& sales() { return book; }
    // The bill's receipt as a pending sale carrying `lastOkp` (the okp of the PPEKK's last document
    // before it); 0 in test mode or without a database. A sale the open database cannot take refuses the
    // receipt: FmException -999. The VAT-payer flag the record read, if any, is left in `vatPayer`.
    std::int32_t storeSale(Bill& bill, const std::string& lastOkp = {},
                           std::optional<bool>* vatPayer = nullptr);
    zelvo::core::SaleRecord makeSaleRecord(const Bill& bill, std::optional<bool>* vatPayer = nullptr);
    // What a stopped bridge left pending, settled at start before the first bill; failures are logged.
    void settleAtStart();
    // Never waits: the sales database may be held for a whole daily closing.
    bool hasSalesDatabase() const { return book.isOpen(); }
    bool hasInvalidReceiptsPending();
    void synchronizeSales();
    void setTestMode(bool on);
    // The device client's state recovery met a document the PPEKK holds open: only the gate closes it.
    bool resolveOpenDocument() { return gate.resolveOpenDocument(); }

  private:
    config::Configuration& settings() { return host.settings(); }
    zelvo::device::QorvClient* client() { return &host.qorvClient(); }

    // ---- the worker ----
    void workerLoop();
    void billWorker(Bill& bill);
    void processBill(Bill& bill);
    bool loadBill(Bill& bill);

    // ---- the receipt road (BillRoadReceipt.cpp) ----
    // The receipt's attempts, e-mail, final status, journal and copy; device errors leave untranslated.
    void registerReceipt(Bill& bill, bill::EKasaReceipt& receipt);
    // The PPEKK's last document as B41 names it. A receipt is registered only once this has moved past
    // what it was before the receipt.
    struct LastDocument {
        std::string uniqueNumber;
        std::string okp;
        bool operator==(const LastDocument&) const = default;
    };
    LastDocument readLastDocument();
    // Whether the PPEKK's journal shows this document's payment; false when it cannot tell. A link lost
    // at the read leaves the outcome not known (-1015).
    bool journalShowsPayment(const LastDocument& document);
    // The answer of a sale the books hold registered: its document and uid.
    static FullInfo registeredAnswer(const store::BilledSale& sale);
    // The document query's answer `info` (code 1, the PPEKK's last document), unless the newest sale was
    // not registered and that document is still the one it was booked against (the one before it, or
    // the incomplete one it closed): then the sale's own code, so that a point of sale never takes the
    // document before for its bill. Decided before anything is written. After a real receipt that never
    // reached the PPEKK (receiptNotSent) a document other than the newest registered sale's answers -1012.
    FullInfo lastSaleAnswer(FullInfo info);
    // The bill's sale when this bill was registered before (the same file read again after a restart,
    // or the same bytes whose answer never reached their client); such a bill is answered from it.
    // `found`, when given, is the bill's sale as already read.
    bool answeredFromRecord(Bill& bill, const bill::EKasaReceipt& receipt,
                            const std::optional<store::BilledSale>* found = nullptr);
    // Marks the bill's sale as answered (best effort), where that counts.
    void markBillAnswered(Bill& bill);

    // ---- reports ----
    // The device's own report under the device-call guard.
    void printDeviceReport(void (zelvo::device::QorvClient::*report)(), Bill* bill);

    // ---- the books ----
    // The PPEKK's reads and repairs the sale book asks for, under the device-call guard.
    class BookPort final : public BookDevice {
      public:
        explicit BookPort(BillRoad& road) : road(road) {}
        std::array<std::string, 6> lastDocument() override;
        int state() override;
        void cancelDocument() override;
        void repairDocument() override;
        FullInfo readStatus() override;
        std::string journalEntry(const std::array<std::string, 6>& document) override;

      private:
        BillRoad& road;
    };
    bool probeInvalidReceipts();
    // The start's record names the PPEKK's last document (`lastDocument`, its B41 fields) by the uid,
    // okp and transaction the books hold for it, and is written again; NONE stays for one they do not
    // hold.
    void nameStartRecord(const std::array<std::string, 6>& lastDocument);
    void writeInfoFile(const FullInfo& info);

    Host& host;

    // Started with the first bill; waits for the next bill between bills.
    std::thread worker;
    std::mutex workerMutex;
    std::condition_variable workerWake;
    std::condition_variable workerDone;
    // Under workerMutex: a bill handed over and not yet started; a bill handed over and not yet done.
    bool billWaiting = false;
    bool billInWork = false;
    bool workerStopping = false;
    std::thread::id workerId;
    // True from the hand-over of a bill until its last step.
    std::atomic<bool> workerBusy{false};
    std::atomic<bool> listenAfterBill{false};
    // The bill handed over to the worker, kept once handled until the next comes: the status record
    // names its kind and the error display writes its bytes to the error file. Shared, and swapped
    // under its mutex, because a window may read the status while the next bill is handed over: the bill
    // it started with must outlive its read. Its parse is written under the device lock, which the
    // window's read holds too.
    std::shared_ptr<Bill> lastBill;
    mutable std::mutex lastBillMutex;

    BookPort bookPort{*this};
    SaleBook book{bookPort, [this] {
                      std::lock_guard lock(workerMutex);
                      return workerStopping;
                  }};
    // Every road passes it before it begins a document in the PPEKK; it alone closes one a command meets.
    DocumentGate gate{book, bookPort};
    // The okp of the PPEKK's last document before a test receipt whose outcome is not known yet: once
    // its document is resolved, the document query tells from it whether the receipt was dropped.
    std::optional<std::string> testOkpBefore;

    FullInfo cachedInfo;
    // Guards cachedInfo and the info.txt write: the worker and the user-interface thread both write.
    std::mutex infoMutex;
    // Under infoMutex: the record in info.txt is the start's status read, which names no document yet;
    // the start's settlement names it from the books (nameStartRecord).
    bool startRecordUnnamed = false;
    // Under infoMutex: the last real receipt failed before any command of its own reached the PPEKK and
    // stored no sale, and no document of another bill printed since: the document query answers 1 only
    // with the newest sale's document, never one no sale holds (a test receipt's, a text's), which its
    // point of sale would book as that receipt.
    bool receiptNotSent = false;
    // And its sender was told its failure: by its answer (not -1015), or by this query's -1012 since.
    bool receiptNotSentTold = false;
};

template <typename Body>
auto BillRoad::guardDeviceCall(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const zelvo::core::InvalidStateError& e) {
        core::LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
        if (!host.qorvClient().recoverState(e)) throw;
    } catch (const zelvo::core::InvalidResponseError& e) {
        core::LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
        throw;
    } catch (const zelvo::core::Error& e) {
        core::LogLocator::get().log(core::code::kOtherLogged, e.what());
        throw;
    }
    return body();
}

}  // namespace zelvo::model
