// The bridge's business object: start-up checks, the bill worker and bill road, the status record
// and the device operations the windows call.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "bridge/bill/BillLoader.h"
#include "bridge/bill/Location.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/BusinessEntities.h"
#include "bridge/core/Codes.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/device/EmailSpool.h"
#include "bridge/device/QorvClient.h"
#include "bridge/identity/Auth.h"
#include "bridge/intake/BillListener.h"
#include "bridge/intake/Email.h"
#include "bridge/model/Bill.h"
#include "bridge/model/DeviceFailure.h"
#include "bridge/model/DeviceLock.h"
#include "bridge/model/QueryWatch.h"
#include "bridge/model/DocumentGate.h"
#include "bridge/model/SaleBook.h"
#include "bridge/store/SalesDatabase.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBus.h"

namespace zelvo::model {

using intake::IBillListener;
using zelvo::core::FullInfo;

// Window handle on the message bus; 0 is none.
using WindowHandle = std::uint32_t;

class ZelvoModel {
  public:
    using InfoCallback = std::function<void(const FullInfo&)>;
    using LocationCallback = std::function<void(const zelvo::bill::Location&)>;
    // Waits up to `limit` for the answer of a state query run apart; true when it is there. Tests
    // replace it.
    using AnswerWait = std::function<bool(std::future<int>&, std::chrono::milliseconds limit)>;

    // Question asked when the PPEKK does not answer the state query in time.
    static const std::string& stateTimeoutQuestion();
    // Logs, and says on the console, that the state query went unanswered and the process ends with 3.
    static void sayStateQueryUnanswered();
    // Lock file in the program folder held while the model lives.
    static constexpr const char* kFolderLockName = "RX7100N.lock";
    // The libraries checked at start, in order; tests replace them.
    static std::vector<std::string>& requiredLibraries();

    // Runs on `settings`, its own from then on: the reload replaces them, the shell saves them at the end.
    ZelvoModel(config::Configuration settings, InfoCallback infoCallback);
    ~ZelvoModel();
    ZelvoModel(const ZelvoModel&) = delete;
    ZelvoModel& operator=(const ZelvoModel&) = delete;

    // Start-up folder check (GENERAL/accessControl); the caught error, or null.
    std::exception_ptr init();
    // True when the client is connected and the PPEKK answers the state query.
    bool checkQorvState();
    // Null arguments stand for MESSAGES/idMessage and MESSAGES/idApp.
    std::uint32_t registerWindowMessage(const char* name = nullptr, const char* title = nullptr);

    // Status record: rebuilt from the PPEKK when forced (or when the cache has no data), then
    // written to info.txt.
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
    void noteReceiptSent(const Bill& bill, bool failed);

    int getQorvState();
    bool testChduConnection();
    bool isPrinterReady();
    bool isDeviceConnected();
    void connectQorv();

    // Runs a device body; device-client errors are logged, InvalidStateError is repaired once.
    template <typename Body>
    auto guardDeviceCall(Body&& body) -> decltype(body());

    // Device work started outside the bill worker: throws DeviceBusyError while a bill holds the
    // device, else holds it until the returned scope ends.
    DeviceLock::Hold tryDeviceUse() { return deviceLock.tryAcquire(); }
    // The same from a task of its own: waits up to `timeout` (the link's read time-out) first.
    DeviceLock::Hold waitDeviceUse(std::chrono::milliseconds timeout) {
        return deviceLock.acquireFor(timeout);
    }

    // Bill intake. True when the bill worker took the loader; false when the bill was dropped.
    bool onBill(std::unique_ptr<bill::IBillLoader> loader);
    void setListening(bool on);
    void onListenerError(const core::FmException& error);
    void onBillError(const std::exception& error);
    bool isAccepting() const { return accepting.load(); }
    // Window-message command 1: intake open for the bill it hands over next.
    void acceptNextBill() { accepting = true; }
    bool isWorkerBusy() const { return workerBusy.load(); }
    // Waits until the bill in work, if any, is done (tests and reconfiguration).
    void joinWorker();

    // Window-message replies.
    void replyPrinterStatus(WindowHandle& window);
    void logWindowMessage(int wParam, int lParam);
    void postReply(WindowHandle window, std::uint32_t wParam, std::uint32_t lParam);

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

    // ---- window-message protocol and reconfiguration (ZelvoModelMessages.cpp, ZelvoModelReload.cpp) ----
    // The application window's message hook, on the user-interface thread.
    void handleWindowMessage(platform::WindowMessage& message, bool& handled);
    // Command 2: info.txt rewritten from the status record and the answer (2, 1 or 0).
    void replyStatus(WindowHandle& window);
    // How long command 2 waits for a bill being handed over before it answers (2, 0).
    void setStatusWaitLimit(std::chrono::milliseconds limit) { statusWaitLimit = limit; }
    // Takes over `next`, writes it to config.ini and builds what depends on it anew; on the settings
    // dialog's save thread. Once intake is closed and no bill is being handled, `next` replaces the
    // model's settings but for what the model itself keeps up to date (test mode, VAT rates, identity
    // header), which may have changed since the caller copied them; `deviceSettings` then puts the
    // device client's new values in place before qorvcfg.ini is written.
    void reloadConfiguration(config::Configuration next, const std::function<void()>& deviceSettings = {});

  private:
    // Command 1 that found intake closed.
    void takeBill(WindowHandle replyWindow);
    void attachMessageHook();
    void detachMessageHook();
    std::chrono::milliseconds statusWaitLimit{5000};
    // Held by reconfiguration while it replaces the listener; the user-interface thread only tries
    // it, so it never waits for the save thread.
    std::recursive_mutex reloadMutex;
    // One reconfiguration at a time; taken before the listener is drained, while reloadMutex is not.
    std::mutex reloadSerial;
    // Held wherever the settings change while the program runs (the worker's test mode, the VAT rates, the
    // identity header, the reload) and by settingsCopy.
    mutable std::mutex settingsMutex;

  public:
    std::uint32_t getWindowMessageId() const { return windowMessageId; }
    WindowHandle getRequesterWindow() const { return requesterWindow; }
    void setRequesterWindow(WindowHandle window) { requesterWindow = window; }
    void setClientWindow(WindowHandle window) { clientWindow = window; }
    IBillListener* listener() { return billListener.get(); }
    const bill::PrinterSequences& getPrinterSequences() const { return printerSequences; }
    // The bill in work, or the last one handled; null before the first.
    const bill::ParsedBill* getParsedBill() const {
        const std::shared_ptr<const Bill> bill = currentBill();
        return bill ? bill->parsed.get() : nullptr;
    }
    void setAnswerWait(AnswerWait wait) { answerWait = std::move(wait); }

    // Handlers of the bill kinds.
    void processReceiptBill(Bill& bill);
    void processLocationBill(Bill& bill);
    void processCommandBill(Bill& bill);

    // Receipt road and e-mail of fiscal documents. Sends one receipt picture of the e-mail spool and
    // files it under ok or fail; no failure of the sending reaches the caller.
    void emailFiscalDocument(const zelvo::device::EmailImage& image);
    // Replaces the sender built from the e-mail settings (tests trust their own server's certificate).
    void setMailer(std::unique_ptr<intake::IEmail> sender) { mailer = std::move(sender); }

  private:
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

  public:
    // Location bills. The location form's location as a bill on the ordinary road; false when intake
    // was closed and the bill was dropped. FmException -507 for a text the bill cannot carry.
    bool saveLocation(const zelvo::bill::Location* location);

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
    // A bill the bridge composed itself onto the bill road; false when intake was closed and the bill
    // was dropped.
    bool submitTextBill(std::string text);

    // ---- device status, maintenance, device settings, identity, login, receipt texts ----
    using CertificateExpiry = core::CertificateExpiry;
    // The expiry of an end date "DDMMYYYY" seen at `now`.
    static CertificateExpiry certificateExpiry(const std::string& endDate, std::time_t now);
    std::string getCertificateValidity();
    CertificateExpiry getCertificateExpiry();
    std::string getPpekkVersion();
    zelvo::device::FmInfo getFmInfo();
    std::string getLibraryVersion();
    std::array<std::string, 11> getChduInfo();
    bool isVatPayer();
    // The operator's repair: settles pending sales first, as the repair may close a document.
    void correctDocument(const std::string& errorCode);
    // The repair of the receipt road's own open document.
    void repairOpenDocument(const std::string& errorCode);
    void setExceptionMode(bool on);
    void openDrawer();
    void sendDrawerPulses();
    void printLastReceiptCopy();
    zelvo::config::VatRates getVatRates();
    int getOfflineReceiptCount();
    zelvo::config::TenderNames getTenderNames();
    void setTenderNames(const zelvo::config::TenderNames& names);
    // Rates above 80 are sent and kept as 80; the settings change only when the device took all five.
    void setVatRates(zelvo::config::VatRates rates);
    void setPrinterType(int printer);
    void sendOfflineReceipts();
    void printOfflineReceipts();
    void reconnect(const std::string& host, int connTimeout, bool localhost);
    void setSmtp();
    void setChduInterface(const std::string& port, int baud);
    // The settings user whose name and password match, or null; null too for a password that
    // passwordDigest refuses.
    zelvo::config::UserAccount* login(std::u16string_view name, std::u16string_view password);
    // What a user's pass holds for this password; none when Windows-1250 lacks one of its characters,
    // which would turn into '?' and so match any other such password.
    static std::optional<std::string> passwordDigest(std::u16string_view password);
    int onUserLogin() { return 0; }
    // Writes the identity into the CHDU and takes its header text; a device failure is FmException -1123.
    void importAuthData(const std::string& authPath, const std::string& identityPath,
                        const zelvo::identity::Auth& auth);
    std::unique_ptr<zelvo::identity::Auth> getAuth() { return nullptr; }
    std::string getChduVersion();
    bool isTestMode() const { return configuration->testMode; }
    // The settings the model runs on; what the windows show.
    const config::Configuration& settings() const { return *configuration; }
    // A copy for the settings dialog to start its save from: taken under the lock the device tasks and
    // the worker change the settings under, so that the user-interface thread never copies a string the
    // identity import or a VAT change is replacing.
    config::Configuration settingsCopy() const;
    // The same to change in place while no bill is in work (tests); the program changes them only through
    // the model's setters and reloadConfiguration.
    config::Configuration& settings() { return *configuration; }
    // `payload` up to its last ASCII digit; FmException -1003 when that part holds a control byte.
    static std::string digitsOf(const std::string& payload);
    std::string getLastReceiptText();
    std::string getJournalText(const std::string& receiptNumber);
    void printJournalCopy(const std::string& receiptNumber);
    // How many times an import restarts after a repaired device state before its error is reported.
    static constexpr int kImportRestarts = 1;
    // The pause between the authentication and the identification data; tests replace it.
    std::function<void(std::chrono::milliseconds)> authPause = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };

  private:
    // recoverState for the identity import: a failed cancel is an import failure too.
    bool recoverImport(const zelvo::core::InvalidStateError& error);

  public:
    // ---- reports and summary slips (BillRoadReports.cpp) ----
    // Summary slips from the sales database, else the device's own daily and intermediate reports.
    // Started outside the bill worker they only try the device lock: DeviceBusyError while a bill is
    // handled. The daily closing is committed once its slip printed.
    // `bill` is the bill that asked for the report, null for a window.
    void printDailyReport() { printDailyReport(nullptr); }
    // As printDailyReport for a bill: a bill file whose closing printed before (the file read again after
    // a restart) is answered from that closing, with nothing printed.
    void printDailyReport(Bill* bill);
    void printIntermediateReport(Bill* bill = nullptr);
    void printMonthlyReport(Bill* bill = nullptr);
    // `interval` is read while the report runs.
    void printReport(const core::Interval& interval, Bill* bill = nullptr);
    // Prints the slip of what `request` reads for the CHDU serial.
    void printSummary(const std::function<store::SummaryReading(const char* chduId)>& request,
                      Bill* bill = nullptr);

  private:
    // The device's own report under the device-call guard.
    void printDeviceReport(void (zelvo::device::QorvClient::*report)(), Bill* bill);

  public:
    // Sales recording (BillRoadSales.cpp): the bill's side of it. The books are the sale book's.
    SaleBook& sales() { return book; }
    // The bill's receipt as a pending sale carrying `lastOkp` (the okp of the PPEKK's last document
    // before it); 0 in test mode or without a database. A sale the open database cannot take refuses the
    // receipt: FmException -999. The VAT-payer flag the record read, if any, is left in `vatPayer`.
    std::int32_t storeSale(Bill& bill, const std::string& lastOkp = {},
                           std::optional<bool>* vatPayer = nullptr);
    zelvo::core::SaleRecord makeSaleRecord(const Bill& bill, std::optional<bool>* vatPayer = nullptr) const;
    void openSalesDatabase() { book.open(); }
    // What a stopped bridge left pending, settled at start before the first bill; failures are logged.
    void settleAtStart();
    // Never waits: the sales database may be held for a whole daily closing.
    bool hasSalesDatabase() const { return book.isOpen(); }
    // The program ends: a wait for another process's lock on sales.db ends at once, and a registered
    // sale that cannot be stored is left pending for the next start to settle. Any thread.
    void stopWaiting() { book.stopWaiting(); }
    bool hasInvalidReceiptsPending();
    void synchronizeSales();
    void setTestMode(bool on);

  private:
    // The PPEKK's reads and repairs the sale book asks for, under the device-call guard.
    class BookPort final : public BookDevice {
      public:
        explicit BookPort(ZelvoModel& model) : model(model) {}
        std::array<std::string, 6> lastDocument() override;
        int state() override;
        void cancelDocument() override;
        void repairDocument() override;
        FullInfo readStatus() override;
        std::string journalEntry(const std::array<std::string, 6>& document) override;

      private:
        ZelvoModel& model;
    };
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
    bool probeInvalidReceipts();

  private:
    void applyPrinterSequences();
    void checkSingleInstance();
    bool checkOpenSslLibraries();
    void buildListener();

    // The long-lived worker thread: handles each bill handed over until the model ends.
    void workerLoop();
    void stopWorker();
    // The long-lived state-query thread: runs each query handed over until the model ends.
    void queryLoop();
    void stopQueryThread();
    // The wait of a state query: the read time-out, and the PPEKK's start-up delay on the first query.
    std::chrono::milliseconds stateQueryWait();
    // The state query on the query thread, for a caller that must stay free to ask the operator.
    int queryApart(std::chrono::milliseconds wait);
    void billWorker(Bill& bill);
    void processBill(Bill& bill);
    bool loadBill(Bill& bill);
    bool intakeRule() const;
    void rearm();
    void writeInfoFile(const FullInfo& info);

    FullInfo cachedInfo;
    zelvo::device::QorvClient* client;
    // Assigned in place by the reload, so that what the windows hold of it (the logged-in user) stays.
    std::unique_ptr<config::Configuration> configuration;
    std::unique_ptr<IBillListener> billListener;
    // The bill handed over to the worker, kept once handled until the next comes: the status record
    // names its kind and the error display writes its bytes to the error file. Shared, and swapped
    // under its mutex, because a window may read the status while the next bill is handed over: the bill
    // it started with must outlive its read. Its parse is written under the device lock, which the
    // window's read holds too.
    std::shared_ptr<Bill> lastBill;
    mutable std::mutex lastBillMutex;
    std::shared_ptr<const Bill> currentBill() const {
        std::lock_guard lock(lastBillMutex);
        return lastBill;
    }
    std::unique_ptr<intake::IEmail> mailer;
    bill::PrinterSequences printerSequences;
    std::uint32_t windowMessageId = 0;
    WindowHandle clientWindow = 0;
    WindowHandle requesterWindow = 0;
    std::atomic<bool> accepting{false};
    bool firstStateQuery = true;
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
    // Started with the first state query asked on the user-interface thread; other callers query under
    // queryWatch. The device lock lets one query in at a time.
    // The task fills the error slot and releases the share it is given before its answer is set.
    using StateQuery = std::packaged_task<int(std::shared_ptr<std::exception_ptr>&)>;
    std::thread queryThread;
    std::mutex queryMutex;
    std::condition_variable queryWake;
    // Under queryMutex: the query handed over and the error slot it fills. The slot is shared, as a
    // caller that leaves by an exception does not wait for the query.
    std::optional<StateQuery> pendingQuery;
    std::shared_ptr<std::exception_ptr> pendingSlot;
    bool queryStopping = false;
    QueryWatch queryWatch{[] {
        if (core::UiLocator::get().ask(stateTimeoutQuestion())) return true;
        sayStateQueryUnanswered();
        return false;
    }};
    InfoCallback infoCallback;

  public:
    LocationCallback locationCallback;

  private:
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
    // The start's record names the PPEKK's last document (`lastDocument`, its B41 fields) by the uid,
    // okp and transaction the books hold for it, and is written again; NONE stays for one they do not
    // hold.
    void nameStartRecord(const std::array<std::string, 6>& lastDocument);
    DeviceLock deviceLock;
    // True from the start of a bill worker until its last step.
    std::atomic<bool> workerBusy{false};
    // Listening switched on while the worker handled a bill, as the error display does after a failure:
    // the worker re-arms at the bill's end, even after a blocking code.
    std::atomic<bool> listenAfterBill{false};
    // Orders a worker's re-arming and the operator's switch against the start of a reconfiguration.
    std::mutex intakeMutex;
    // Set while a reconfiguration runs (under intakeMutex): neither a worker that ends nor the
    // operator's switch opens intake.
    bool reloading = false;
    std::unique_ptr<platform::InstanceLock> instanceLock;
    // One bridge per program folder, whatever bus it is on.
    std::unique_ptr<platform::InstanceLock> folderLock;
    AnswerWait answerWait;
};

template <typename Body>
auto ZelvoModel::guardDeviceCall(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const zelvo::core::InvalidStateError& e) {
        core::LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
        if (!client->recoverState(e)) throw;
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
