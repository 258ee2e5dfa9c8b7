/*
 * Runs the main window from the start-up load to the end of the program: it builds the model on a
 * worker thread, shows bill progress and device data, and tells the operator about failures.
 * FormActivate starts the load, loadThreadFunct builds and initialises the model, and onLoadDone
 * releases `loading` and brings the window into its working state. While `loading` is set,
 * modelPort returns null and error() stores a failure instead of showing it. The model pointer and
 * the stored failure have a lock each. Worker threads reach the widgets through onUi, which
 * reports false once the dispatcher has stopped.
 */
#include "bridge/forms/MainPresenter.h"

#include <array>
#include <charconv>
#include <iostream>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/VatRatesWarning.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::ProgressNotifierLocator;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

constexpr const char* kBoxTitle = "RX7100";
constexpr const char* kFatalTitle = "RX7100 Error";
constexpr std::int16_t kLoggedBox = code::kOther;
constexpr std::int16_t kInfoReadFailed = code::kInfoUnreadable;
constexpr std::int16_t kTerminateFile = code::kTerminated;
constexpr std::uint32_t kCloseRecord = 0x0010;

std::string tr(const texts::Message& message) { return Lang::tr(message.key, message.english); }

}  // namespace

// Counting the construction as a certificate check makes the first check after a bill wait the
// full interval; the start makes its own in onLoadDone. The language observer and ErrorUi both
// point back to this object or its boxes, so the destructor must undo both registrations.
MainPresenter::MainPresenter(MainView& view, Boxes& boxes, Tray& tray, Shell& shell,
                             ModelFactory modelFactory)
    : lastCertificateCheck(
          std::chrono::time_point_cast<CheckTime::duration>(std::chrono::system_clock::now())),
      view_(view),
      boxes_(boxes),
      tray_(tray),
      shell_(shell),
      modelFactory_(std::move(modelFactory)) {
    ErrorUi::setOwner(&boxes_);
    auto observer = std::make_shared<Lang::InitLangObserver<MainPresenter>>(this);
    Lang::addObserver(observer);
    languageObserver_ = observer;
    view_.setText("labelListener", std::string(texts::kListenerPrefix) + shell_.localIPv4Address());
}

// The order matters. `closing` comes first so that the load starts no further device step, and the
// stopwatch stops so that no scheduled tick reaches a destroyed object. The thread is joined
// before the model goes. The global registrations are cleared only while they still name this
// object, so a successor's registration survives.
MainPresenter::~MainPresenter() {
    closing = true;
    if (auto observer = languageObserver_.lock()) Lang::removeObserver(observer);
    if (ErrorUi::owner() == &boxes_) ErrorUi::setOwner(nullptr);
    onUi([this] { stopStopwatch(); });
    // The load uses the model to its end; a load blocked on a box goes on once the dispatcher stops.
    if (loadThread.joinable()) loadThread.join();
    if (&UiLocator::get() == this) UiLocator::set(nullptr);
    // takeModel releases the lock on return, so the model is destroyed outside it and may still
    // call modelPort without a deadlock.
    takeModel().reset();
}

// Null during the load, even when the model is already stored, so nothing on the window uses a
// half-initialised model. The load itself goes through storedModel.
ModelPort* MainPresenter::modelPort() const {
    if (loading.load()) return nullptr;
    return storedModel();
}

ModelPort* MainPresenter::storedModel() const {
    std::lock_guard lock(modelLock_);
    return model_.get();
}

void MainPresenter::setModel(std::unique_ptr<ModelPort> model) {
    std::lock_guard lock(modelLock_);
    model_ = std::move(model);
}

std::unique_ptr<ModelPort> MainPresenter::takeModel() {
    std::lock_guard lock(modelLock_);
    return std::move(model_);
}

void MainPresenter::translate() {
    for (const auto& row : texts::kMainCaptions) view_.setText(row.target, Lang::tr(row.key, row.english));
}

// Callers capture locals by reference and read results right afterwards, as ask does with `yes`,
// so this relies on invoke finishing the task before it returns. False means that the task did not
// run to its end because the dispatcher stopped; the callers that show a text then log it instead.
bool MainPresenter::onUi(const std::function<void()>& task) {
    try {
        platform::uiDispatcher().invoke(task);
        return true;
    } catch (const platform::DispatcherStopped&) {
        return false;
    }
}

void MainPresenter::asyncNotify(const std::string& text) {
    const std::string title = tr(texts::kTrayNotify);
    if (!onUi([&] { tray_.showBalloon(title, text); })) LogLocator::get().log(kLoggedBox, text);
}

void MainPresenter::notify(const std::string& text) {
    if (!onUi([&] { boxes_.notice(kBoxTitle, text); })) LogLocator::get().log(kLoggedBox, text);
}

// With the dispatcher stopped nobody can answer: the question is logged and counts as a no, which
// also ends the loop in askInfoRepeat.
bool MainPresenter::ask(const std::string& question) {
    bool yes = false;
    if (!onUi([&] { yes = boxes_.question(kBoxTitle, question); })) {
        LogLocator::get().log(kLoggedBox, question);
        return false;
    }
    return yes;
}

// During the load the failure is only stored, a later one replacing an earlier one, and onLoadDone
// or endOfLoad shows it. Afterwards the type decides: BatError has its own text and disables
// listening, FmException goes to errorClosure on the user-interface thread, and other standard
// exceptions are shown and listening goes on. An exception outside std::exception leaves this
// method, which is why the load calls it through showFailure.
void MainPresenter::error(std::exception_ptr error) {
    stopTimer();
    if (loading.load()) {
        std::lock_guard lock(pendingLock_);
        pendingStartError_ = error;
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const zelvo::core::BatError&) {
        ModelPort* port = modelPort();
        // Without a model the local text is used.
        const bool local = port ? port->qorvLocalhost() : true;
        notify(local ? tr(texts::kNoBatFound) : tr(texts::kRunBatOnRemote));
        setEnabled(false);
    } catch (const FmException& e) {
        if (!onUi([&] { errorClosure(e, error); })) LogLocator::get().log(e.code(), e.what());
    } catch (const std::exception&) {
        ErrorUi::showException(error);
        setEnabled(true);
    }
}

// Fatal comes before everything else: the box is left out for kTerminateFile, but the event loop
// ends in both cases. Unreadable info leads to the repeat question. The rest is shown, and
// listening goes on unless the failure is blocking.
void MainPresenter::errorClosure(const FmException& failure, std::exception_ptr error) {
    if (failure.isFatal()) {
        if (failure.code() != kTerminateFile) boxes_.error(kFatalTitle, failure.what());
        fatalEnd = true;
        if (endEventLoop) endEventLoop();
        return;
    }
    if (failure.code() == kInfoReadFailed) {
        askInfoRepeat(failure);
        return;
    }
    ErrorUi::showException(error);
    setEnabled(!failure.isBlocking());
}

// Asks until the info is read, the operator declines or another kind of failure comes. `current`
// follows the latest attempt, so after two failed retries and a no the model is told of the second
// retry's failure, not of the first one. A yes without a model ends like a no.
void MainPresenter::askInfoRepeat(const FmException& failure) {
    FmException current = failure;
    for (;;) {
        tray_.setIconIndex(1);
        ModelPort* port = ask(tr(texts::kInfoRepeatQ)) ? modelPort() : nullptr;
        if (!port) {
            if (ModelPort* model = modelPort()) model->onBillError(current);
            tray_.setIconIndex(1);
            return;
        }
        try {
            const FullInfo info = port->tryGetFullInfo(true);
            infoCallback(info);
            setEnabled(true);
            return;
        } catch (const FmException& again) {
            // Only the same code leads to another question; any other failure starts afresh in
            // error(), which may be fatal or blocking.
            if (again.code() != kInfoReadFailed) {
                error(std::current_exception());
                return;
            }
            current = again;
        }
    }
}

// Opens the bracket around a bill that end() closes: stopwatch, locked forms, running indicator
// and tray icon 2.
bool MainPresenter::start() {
    startTimer();
    enableForms(false);
    const std::string caption = tr(texts::kReceiptProcessing);
    onUi([&] {
        view_.setText("labelProcess", caption);
        view_.setVisible("indicatorProcess", true);
        view_.setAnimating("indicatorProcess", true);
    });
    onUi([this] { tray_.setIconIndex(2); });
    return true;
}

void MainPresenter::end() {
    stopTimer();
    onUi([this] {
        // start() set icon 2, so icon 1 here means that a failure came up during the bill; it
        // stays visible instead of being replaced by the idle icon.
        if (tray_.iconIndex() != 1) tray_.setIconIndex(0);
    });
    enableForms(true);
    onUi([this] {
        view_.setText("labelProcess", "");
        view_.setAnimating("indicatorProcess", false);
        view_.setVisible("indicatorProcess", false);
        if (windows_.location) windows_.location->setControlEnabled("btnSave", true);
        checkCertificateAfterBill();
    });
}

void MainPresenter::checkCertificateAfterBill() {
    const auto since = systemNow() - lastCertificateCheck;
    // Only whole hours count: 2 h 59 min is floored to 2.
    if (std::chrono::floor<std::chrono::hours>(since).count() < kCertificateCheckHours) return;
    // The bill is done; a failing query must not come back to its worker.
    try {
        checkCertificateExpiry();
    } catch (const std::exception& e) {
        LogLocator::get().log(kLoggedBox, e.what());
    } catch (...) {
        LogLocator::get().log(kLoggedBox, "certificate check failed");
    }
}

// State 2 is an expired certificate, state 1 one that expires in `days` days; other states are
// silent. The time of the check is renewed only at the end, so a query that throws leaves the old
// time and the next bill tries again.
void MainPresenter::checkCertificateExpiry() {
    ModelPort* port = modelPort();
    if (!port) return;
    const auto expiry = port->getCertificateExpiry();
    if (expiry.state == 2) {
        notify(W1250("Platnosť certifikátu sa skončila").str());
    } else if (expiry.state == 1) {
        notify(W1250("Platnosť certifikátu vyprší o ").str() + std::to_string(expiry.days) +
               W1250(" dní").str());
    }
    lastCertificateCheck = systemNow();
}

void MainPresenter::enableForms(bool enabled) {
    onUi([this, enabled] {
        view_.setEnabled("formMain", enabled);
        // Windows that are not set are null and are skipped.
        for (FormWindow* form : {windows_.coinCount, windows_.deviceInfo, windows_.moneyOperations,
                                 windows_.settings, windows_.location})
            if (form) form->setEnabled(enabled);
        for (const auto& item : view_.trayMenuItems()) view_.setEnabled(item, enabled);
    });
}

void MainPresenter::animate(const std::string& text) {
    onUi([&] {
        view_.setText("labelProcess", text);
        view_.setVisible("indicatorProcess", true);
        view_.setAnimating("indicatorProcess", true);
    });
}

void MainPresenter::stopAnimation() {
    onUi([this] {
        view_.setText("labelProcess", "");
        view_.setVisible("indicatorProcess", false);
        view_.setAnimating("indicatorProcess", false);
    });
}

// The previous run is ended first, which also advances stopwatchRun_; the tick then carries the
// new number. All stopwatch fields are touched on the user-interface thread only, so they need no
// lock.
void MainPresenter::startTimer() {
    onUi([this] {
        stopStopwatch();
        stopwatchRunning_ = true;
        stopwatchStart_ = monotonicNow();
        tickStopwatch(stopwatchRun_);
    });
}

void MainPresenter::stopTimer() {
    onUi([this] { stopStopwatch(); });
}

// Advancing the run number makes a tick of the old run return at once, even if it was already
// under way when cancel was called.
void MainPresenter::stopStopwatch() {
    if (stopwatchTimer_ != 0) platform::uiDispatcher().cancel(stopwatchTimer_);
    stopwatchTimer_ = 0;
    stopwatchRunning_ = false;
    ++stopwatchRun_;
}

// Each tick schedules the next one with the same run number, so the chain ends as soon as the run
// is stopped or replaced.
void MainPresenter::tickStopwatch(std::uint64_t run) {
    if (!stopwatchRunning_ || run != stopwatchRun_) return;
    stopwatchTimer_ = 0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow() - stopwatchStart_).count();
    view_.setText("labelTimer", std::to_string(elapsed / 1000) + ":" + std::to_string(elapsed % 1000));
    stopwatchTimer_ = platform::uiDispatcher().schedule(kStopwatchTick, [this, run] { tickStopwatch(run); });
}

// to_chars ignores the locale, so 12.5 gives "12.50" with a dot on every system. The largest
// double needs 309 digits before the dot, so 400 characters hold any finite amount.
std::string MainPresenter::amountText(double amount) {
    std::array<char, 400> text{};
    const auto [end, failed] =
        std::to_chars(text.data(), text.data() + text.size(), amount, std::chars_format::fixed, 2);
    if (failed != std::errc()) return "0.00";
    return std::string(text.data(), end);
}

void MainPresenter::infoCallback(const FullInfo& info) {
    onUi([this, info] {
        view_.setText("editUid", info.uid);
        view_.setText("editBl", info.number);
        view_.setText("editDoklNum", info.uniqueNumber);
        view_.setText("editObrat1", amountText(info.turnoverBasic));
        view_.setText("editObrat2", amountText(info.turnoverReduced));
        view_.setText("editOsl", amountText(info.turnoverZero));
        view_.setText("editVo", amountText(info.returnables));
        view_.setText("editFa", amountText(info.invoicePayments));
        view_.setText("editDph1", amountText(info.vatBasic));
        view_.setText("editDph2", amountText(info.vatReduced));
        view_.setText("Edit_datum", info.date);
        view_.setText("Edit_cas", info.time);
        view_.setText("StatusBar1Panel1", info.connected == 1 ? "Connected" : "NO PRINTER");
    });
}

// Icon and listening change together. During the load modelPort is null and only the icon changes;
// endOfLoad therefore calls this after the release.
void MainPresenter::setEnabled(bool enabled) {
    onUi([this, enabled] {
        tray_.setIconIndex(enabled ? 0 : 1);
        if (ModelPort* port = modelPort()) port->setListening(enabled);
    });
}

void MainPresenter::appEventsMinimize() {
    tray_.goToTray();
    tray_.showBalloon("RX 7100", tr(texts::kAppRunsInTray));
}

void MainPresenter::trayIconDblClick() { tray_.restore(); }

// A form already on the screen is brought forward, since showing it modally a second time would
// nest it. During the load nothing opens.
void MainPresenter::openForm(FormWindow* form) {
    if (loading.load() || !form) return;
    if (form->isVisible())
        form->restoreAndFocus();
    else
        form->showModal();
}

void MainPresenter::Konfigurcia1Click() {
    trayIconDblClick();
    openForm(windows_.settings);
}

void MainPresenter::Poloha1Click() { openForm(windows_.location); }

void MainPresenter::Mincovka1Click() { openForm(windows_.coinCount); }

void MainPresenter::Info1Click() { openForm(windows_.deviceInfo); }

// `tag` chooses the mode only while the window is closed; an open one keeps the mode it is in.
void MainPresenter::Vklad1Click(int tag) {
    if (!windows_.moneyOperations) return;
    if (windows_.moneyOperations->isVisible())
        windows_.moneyOperations->restoreAndFocus();
    else if (windows_.setOperationsMode)
        windows_.setOperationsMode(tag);
}

// Setting closeRequested first lets FormCloseQuery skip its question, since choosing this item is
// already the decision.
void MainPresenter::Ukon1Click() {
    closeRequested = true;
    if (closeQuery) closeQuery();
}

// A refused close sends the window to the tray. closePath runs only once the end is certain.
bool MainPresenter::FormCloseQuery() {
    bool canClose = closeRequested;
    if (!canClose)
        canClose = boxes_.confirmation(
            W1250("Ukončiť aplikáciu RX7100N?\r\n!!! bločky nebude možné ďalej tlačiť !!!").str());
    if (!canClose) {
        appEventsMinimize();
        return false;
    }
    if (closePath) closePath();
    return true;
}

void MainPresenter::FormActivate() {
    // A model stored before the first activation counts as loaded.
    if (started_ || storedModel()) return;
    started_ = true;
    // The locators and the progress callback are set before the thread starts, because the load
    // may already report through them.
    UiLocator::set(this);
    ProgressNotifierLocator::set(progress);
    view_.setText("labelLoading", tr(texts::kMainConnecting));
    view_.setText("StatusBar1Panel0", texts::kProgramVersion);
    view_.setVisible("labelTimer", true);
    translate();
    if (translateConfig) translateConfig();
    if (progress) progress->enableFormsCallback = [this](bool enabled) { enableForms(enabled); };
    // Must be set before the thread exists: a load that fails at once clears it in onLoadDone, and
    // setting it afterwards would leave the form loading for good.
    loading = true;
    loadThread = std::thread([this] { loadThreadFunct(); });
}

void MainPresenter::storeStartError(std::exception_ptr error) {
    std::lock_guard lock(pendingLock_);
    pendingStartError_ = std::move(error);
}

// Runs on loadThread, and every way out passes through onLoadDone, which alone clears `loading`.
// The model is stored before init so that storedModel finds it; the raw `port` stays valid because
// the destructor joins this thread before it destroys the model. Only a start whose status was
// read ends with ok true.
void MainPresenter::loadThreadFunct() {
    ModelPort* port = nullptr;
    try {
        std::unique_ptr<ModelPort> made =
            modelFactory_(configuration, [this](const FullInfo& info) { infoCallback(info); });
        port = made.get();
        setModel(std::move(made));
    } catch (...) {
        storeStartError(std::current_exception());
        onLoadDone(false);
        return;
    }
    // No model, or it reported a failure while it was built (its bill listener).
    if (!port || pendingStartError() || closing) {
        onLoadDone(false);
        return;
    }
    bool ok = false;
    try {
        // init hands its failure back as a value, unlike the other steps, whose exceptions reach
        // the catch below.
        if (std::exception_ptr failure = port->init()) {
            storeStartError(failure);
        } else if (!port->qorvConfigured()) {
            notify(W1250("Prosím nakonfigurujte pripojenie na QORVU").str());
        } else if (checkPpekkReady() && !closing) {
            updateLoadCaption(W1250("Načítam CHDU info").str());
            const FullInfo info = port->startStatus();
            infoCallback(info);
            ok = true;
            // Told as the start's other warnings are: in errorLog.txt and on the console.
            if (auto* model = port->model()) {
                if (const std::string text = zelvo::model::vatRatesWarning(*model); !text.empty()) {
                    LogLocator::get().log(code::kOther, text);
                    std::cerr << "RX7100N warning: " << text << std::endl;
                }
            }
        }
    } catch (...) {
        // Also reached from the warning after ok was set, hence the reset to false.
        storeStartError(std::current_exception());
        ok = false;
    }
    onLoadDone(ok);
}

// A missing link alone does not fail the check: it is tried once more and reported, and the CHDU
// and printer tests then decide. Exceptions outside zelvo::core::Error pass on to loadThreadFunct.
bool MainPresenter::checkPpekkReady() {
    // Each step may wait for the device: none starts once the close has begun.
    ModelPort* model = storedModel();
    if (closing || !model) return false;
    if (!model->checkQorvState()) {
        if (closing) return false;
        const std::string noLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
        try {
            model->connectQorv();
            if (!closing && !model->checkQorvState()) notify(noLink);
        } catch (const zelvo::core::Error&) {
            notify(noLink);
        }
    }
    if (closing) return false;
    if (!model->testChduConnection()) {
        notify(W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str());
        return false;
    }
    if (closing) return false;
    if (!model->isPrinterReady()) {
        notify(W1250("Tlačiareň nie je pripravená").str());
        return false;
    }
    return true;
}

void MainPresenter::updateLoadCaption(const std::string& text) {
    onUi([&] { view_.setText("labelLoading", text); });
}

// Clearing `loading` has to come first, since modelPort, error() and setEnabled all depend on it.
// With a model, even one whose start failed, the window goes into service; without one the program
// ends.
void MainPresenter::onLoadDone(bool ok) {
    // The release: from here on failures are shown, not stored.
    loading = false;
    // The close path owns the model now; the window is going.
    if (closing) return;
    if (ModelPort* model = modelPort()) {
        // Each step is guarded on its own, so a failed certificate query, for example, still lets
        // the sales database open and the load finish.
        auto guarded = [this](const std::function<void()>& step) {
            try {
                step();
            } catch (...) {
                showFailure(std::current_exception());
            }
        };
        if (handOverModel) guarded([this, model] { handOverModel(*model); });
        if (ok) guarded([this] { checkCertificateExpiry(); });
        guarded([model] { model->openSalesDatabase(); });
        if (ok) guarded([model] { model->settleAtStart(); });
        onUi([this, ok] { endOfLoad(ok); });
        return;
    }
    const std::exception_ptr failure = pendingStartError();
    if (!failure) {
        closeOnStartError(W1250("RX7100 sa nepodarilo inicializovať(UNKNOWN ERROR)").str());
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FmException& e) {
        // error() already shows a fatal failure and ends the event loop, so this way returns. Any
        // other kind falls through the empty catch to the box below.
        if (e.isFatal()) {
            error(failure);
            return;
        }
    } catch (...) {
    }
    // Without a model nothing works: the failure's box, then the end.
    onUi([&] {
        try {
            ErrorUi::showException(failure);
        } catch (...) {
            LogLocator::get().log(kLoggedBox, "unknown exception");
        }
    });
    endAsFatal();
}

void MainPresenter::showFailure(std::exception_ptr failure) {
    try {
        error(failure);
    } catch (...) {
        // The error display passes a foreign exception through; the load has no caller to take it.
        LogLocator::get().log(kLoggedBox, "unknown exception");
    }
}

// The stored failure is shown first and may itself switch listening on or off; setEnabled(ok)
// follows, so the outcome of the load has the last word. If showing it ended the program, the
// window is left as it is.
void MainPresenter::endOfLoad(bool ok) {
    if (std::exception_ptr failure = pendingStartError()) showFailure(failure);
    if (fatalEnd) return;
    tray_.setIconIndex(1);
    tray_.setVisible(true);
    tray_.setIconIndex(0);
    view_.setVisible("panelWelcome", false);
    view_.setAnimating("ActivityIndicator1", false);
    view_.setText("editRezim", "QORV");
    setEnabled(ok);
    appEventsMinimize();
}

void MainPresenter::closeOnStartError(const std::string& text) {
    notify(text + " closing RX7100");
    endAsFatal();
}

// fatalEnd is set before the loop is told to end, so code running after the loop already sees it.
void MainPresenter::endAsFatal() {
    onUi([this] {
        fatalEnd = true;
        if (endEventLoop) endEventLoop();
    });
}

// Messages are ignored until the load is over and a model exists. The close commands leave
// closeRequested alone, so FormCloseQuery still asks the operator, unlike after Ukon1Click.
void MainPresenter::appEventsMessage(const platform::WindowMessage& message) {
    using namespace zelvo::model;
    if (!modelPort()) return;
    if (message.message == kSysCommandMessage && message.wParam == kScMinimize) {
        appEventsMinimize();
    } else if ((message.message == kSysCommandMessage && message.wParam == kScClose) ||
               message.message == kCloseRecord) {
        if (closeQuery) closeQuery();
    } else if (message.message == platform::kActivateMessage) {
        trayIconDblClick();
    }
}

std::exception_ptr MainPresenter::pendingStartError() const {
    std::lock_guard lock(pendingLock_);
    return pendingStartError_;
}

void MainPresenter::clearPendingStartError() {
    std::lock_guard lock(pendingLock_);
    pendingStartError_ = nullptr;
}

}  // namespace zelvo::forms
