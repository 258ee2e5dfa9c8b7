// The bridge's business object: start-up checks, intake, the window-message protocol and the device
// operations the windows call; the façade of the bill road it owns for the windows and the listeners.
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
#include "bridge/model/BillRoad.h"
#include "bridge/model/DeviceFailure.h"
#include "bridge/model/DeviceLock.h"
#include "bridge/model/QueryWatch.h"
#include "bridge/model/SaleBook.h"
#include "bridge/store/SalesDatabase.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBus.h"

namespace zelvo::model {

using intake::IBillListener;
using zelvo::core::FullInfo;

// Window handle on the message bus; 0 is none.
using WindowHandle = std::uint32_t;

class ZelvoModel : private BillRoad::Host {
  public:
    using InfoCallback = std::function<void(const FullInfo&)>;
    using LocationCallback = std::function<void(const zelvo::bill::Location&)>;
    // Waits up to `limit` for the answer of a state query run apart; true when it is there. Tests
    // replace it.
    using AnswerWait = std::function<bool(std::future<int>&, std::chrono::milliseconds limit)>;

    // Question asked when the PPEKK does not answer the state query in time.
    static const std::string& stateTimeoutQuestion();
    // Logs, and says on the console, that the state query went unanswered and the process ends with 3.
    void sayStateQueryUnanswered() const;
    // Lock file in the program folder held while the model lives.
    static constexpr const char* kFolderLockName = "RX7100N.lock";
    // The libraries checked at start, in order; tests replace them.
    static std::vector<std::string>& requiredLibraries();

    // Runs on `settings`, its own from then on: the reload replaces them, the shell saves them at the end.
    // The device client, and the qorvcfg.ini settings it holds, are the shell's and outlive the model.
    ZelvoModel(config::Configuration settings, zelvo::device::QorvClient& client, InfoCallback infoCallback);
    ~ZelvoModel();
    ZelvoModel(const ZelvoModel&) = delete;
    ZelvoModel& operator=(const ZelvoModel&) = delete;

    // Start-up folder check (GENERAL/accessControl); the caught error, or null.
    std::exception_ptr init();
    // True when the client is connected and the PPEKK answers the state query.
    bool checkQorvState();
    // Null arguments stand for MESSAGES/idMessage and MESSAGES/idApp.
    std::uint32_t registerWindowMessage(const char* name = nullptr, const char* title = nullptr);

    // The status record (BillRoad): rebuilt from the PPEKK when forced (or when the cache has no data),
    // then written to info.txt.
    FullInfo getFullInfo(bool force) { return road.getFullInfo(force); }
    FullInfo startStatus() { return road.startStatus(); }
    FullInfo readFullInfo() { return road.readFullInfo(); }
    void writeResult(std::int16_t code, const Bill* bill = nullptr) { road.writeResult(code, bill); }

    int getQorvState();
    bool testChduConnection() override;
    bool isPrinterReady();
    bool isDeviceConnected();
    void connectQorv();

    // Runs a device body; device-client errors are logged, InvalidStateError is repaired once.
    template <typename Body>
    auto guardDeviceCall(Body&& body) -> decltype(body()) {
        return road.guardDeviceCall(std::forward<Body>(body));
    }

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
    void onBillError(const std::exception& error) { road.onBillError(error); }
    bool isAccepting() const { return accepting.load(); }
    // Window-message command 1: intake open for the bill it hands over next.
    void acceptNextBill() { accepting = true; }
    bool isWorkerBusy() const { return road.isBusy(); }
    // Waits until the bill in work, if any, is done (tests and reconfiguration).
    void joinWorker() { road.joinWorker(); }

    // Window-message replies.
    void replyPrinterStatus(WindowHandle& window);
    void logWindowMessage(int wParam, int lParam) override;
    void postReply(WindowHandle window, std::uint32_t wParam, std::uint32_t lParam);

    // ---- command bills and queries (BillRoad) ----
    std::string answerQuery(const Bill& bill) { return road.answerQuery(bill); }
    void writeQueryAnswer(const bill::BillCommand& command, const std::string& answer) {
        road.writeQueryAnswer(command, answer);
    }
    void writeStatusWordAnswer(const std::string& answer) { road.writeStatusWordAnswer(answer); }
    void writeBooleanAnswer(const std::string& answer) { road.writeBooleanAnswer(answer); }
    static std::string frameAnswer(const std::string& answer) { return BillRoad::frameAnswer(answer); }
    static core::Interval commandInterval(const std::string& text) { return BillRoad::commandInterval(text); }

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
    // device client's new values into its settings before qorvcfg.ini is written.
    void reloadConfiguration(config::Configuration next,
                             const std::function<void(zelvo::device::QorvConfig&)>& deviceSettings = {});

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
    const bill::PrinterSequences& getPrinterSequences() const override { return printerSequences; }
    // The bill in work, or the last one handled; null before the first.
    const bill::ParsedBill* getParsedBill() const {
        const std::shared_ptr<const Bill> bill = road.currentBill();
        return bill ? bill->parsed.get() : nullptr;
    }
    void setAnswerWait(AnswerWait wait) { answerWait = std::move(wait); }

    void processCommandBill(Bill& bill) { road.processCommandBill(bill); }

    // Sends one receipt picture of the e-mail spool and files it under ok or fail; no failure of the
    // sending reaches the caller.
    void emailFiscalDocument(const zelvo::device::EmailImage& image) { road.emailFiscalDocument(image); }
    // Replaces the sender built from the e-mail settings (tests trust their own server's certificate).
    void setMailer(std::unique_ptr<intake::IEmail> sender) { mailer = std::move(sender); }

    // Location bills. The location form's location as a bill on the ordinary road; false when intake
    // was closed and the bill was dropped. FmException -507 for a text the bill cannot carry.
    bool saveLocation(const zelvo::bill::Location* location);

    // ---- plain-text printing, slips and reports (BillRoad) ----
    void printText(const std::string& text, bool settleFirst = true, const char* kind = "slip",
                   Bill* bill = nullptr, const zelvo::core::BillIdentity& recordedAs = {},
                   const std::function<void()>& whole = {},
                   std::size_t wholeAfter = static_cast<std::size_t>(-1)) {
        road.printText(text, settleFirst, kind, bill, recordedAs, whole, wholeAfter);
    }
    void printSlip(const std::string& text, bool settleFirst = true, Bill* bill = nullptr,
                   const std::function<void()>& whole = {}) {
        road.printSlip(text, settleFirst, bill, whole);
    }
    void printDailyReport() { road.printDailyReport(nullptr); }
    void printDailyReport(Bill* bill) { road.printDailyReport(bill); }
    void printIntermediateReport(Bill* bill = nullptr) { road.printIntermediateReport(bill); }
    void printMonthlyReport(Bill* bill = nullptr) { road.printMonthlyReport(bill); }
    void printReport(const core::Interval& interval, Bill* bill = nullptr) {
        road.printReport(interval, bill);
    }
    // A bill the bridge composed itself onto the bill road; false when intake was closed and the bill
    // was dropped.
    bool submitTextBill(std::string text);

    // ---- device status, maintenance, device settings, identity, login, receipt texts ----
    using CertificateExpiry = core::CertificateExpiry;
    // The expiry of an end date "DDMMYYYY" seen at `now`.
    static CertificateExpiry certificateExpiry(const std::string& endDate, std::time_t now);
    std::string getCertificateValidity() override;
    CertificateExpiry getCertificateExpiry();
    std::string getPpekkVersion();
    zelvo::device::FmInfo getFmInfo() override;
    std::string getLibraryVersion();
    std::array<std::string, 11> getChduInfo();
    bool isVatPayer();
    // The operator's repair: settles pending sales first, as the repair may close a document.
    void correctDocument(const std::string& errorCode);
    // The repair of the receipt road's own open document.
    void repairOpenDocument(const std::string& errorCode) override;
    void setExceptionMode(bool on);
    void openDrawer() override;
    void sendDrawerPulses();
    void printLastReceiptCopy() override;
    zelvo::config::VatRates getVatRates() override;
    int getOfflineReceiptCount() override;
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
    config::Configuration& settings() override { return *configuration; }
    // `payload` up to its last ASCII digit; FmException -1003 when that part holds a control byte.
    static std::string digitsOf(const std::string& payload) { return BillRoad::digitsOf(payload); }
    std::string getLastReceiptText() override;
    std::string getJournalText(const std::string& receiptNumber) override;
    void printJournalCopy(const std::string& receiptNumber) override;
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
    // Sales recording (BillRoad): the books are the sale book's.
    SaleBook& sales() { return road.sales(); }
    std::int32_t storeSale(Bill& bill, const std::string& lastOkp = {},
                           std::optional<bool>* vatPayer = nullptr) {
        return road.storeSale(bill, lastOkp, vatPayer);
    }
    void openSalesDatabase() { road.sales().open(); }
    void settleAtStart() { road.settleAtStart(); }
    bool hasSalesDatabase() const { return road.hasSalesDatabase(); }
    // The program ends: a wait for another process's lock on sales.db ends at once, and a registered
    // sale that cannot be stored is left pending for the next start to settle. Any thread.
    void stopWaiting() { road.sales().stopWaiting(); }
    bool hasInvalidReceiptsPending() { return road.hasInvalidReceiptsPending(); }
    void synchronizeSales() { road.synchronizeSales(); }
    void setTestMode(bool on) { road.setTestMode(on); }

  private:
    void applyPrinterSequences();
    void checkSingleInstance();
    bool checkOpenSslLibraries();
    void buildListener();

    // The long-lived state-query thread: runs each query handed over until the model ends.
    void queryLoop();
    void stopQueryThread();
    // The wait of a state query: the read time-out, and the PPEKK's start-up delay on the first query.
    std::chrono::milliseconds stateQueryWait();
    // The state query on the query thread, for a caller that must stay free to ask the operator.
    int queryApart(std::chrono::milliseconds wait);
    bool intakeRule() const;

    // The bill road's host.
    std::mutex& settingsLock() override { return settingsMutex; }
    zelvo::device::QorvClient& qorvClient() override { return *client; }
    DeviceLock& sharedDeviceLock() override { return deviceLock; }
    intake::IEmail& emailSender() override { return *mailer; }
    const InfoCallback& infoListener() const override { return infoCallback; }
    void closeIntake() override;
    void rearm() override;
    bool sendChannelAnswer(const std::string& answer) override;
    void replyRequester(std::uint32_t wParam, std::uint32_t lParam) override;
    void replyRequesterPrinterStatus() override { replyPrinterStatus(requesterWindow); }

    zelvo::device::QorvClient* client;
    // Assigned in place by the reload, so that what the windows hold of it (the logged-in user) stays.
    std::unique_ptr<config::Configuration> configuration;
    std::unique_ptr<IBillListener> billListener;
    std::unique_ptr<intake::IEmail> mailer;
    bill::PrinterSequences printerSequences;
    std::uint32_t windowMessageId = 0;
    WindowHandle clientWindow = 0;
    WindowHandle requesterWindow = 0;
    std::atomic<bool> accepting{false};
    bool firstStateQuery = true;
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
    QueryWatch queryWatch{[this] {
        if (core::UiLocator::get().ask(stateTimeoutQuestion())) return true;
        sayStateQueryUnanswered();
        return false;
    }};
    InfoCallback infoCallback;

  public:
    LocationCallback locationCallback;

  private:
    DeviceLock deviceLock;
    // Orders a worker's re-arming and the operator's switch against the start of a reconfiguration.
    std::mutex intakeMutex;
    // Set while a reconfiguration runs (under intakeMutex): neither a worker that ends nor the
    // operator's switch opens intake.
    bool reloading = false;
    std::unique_ptr<platform::InstanceLock> instanceLock;
    // One bridge per program folder, whatever bus it is on.
    std::unique_ptr<platform::InstanceLock> folderLock;
    AnswerWait answerWait;
    // Last: it ends first, while what it asks of the model still stands.
    BillRoad road{*this};
};

}  // namespace zelvo::model
