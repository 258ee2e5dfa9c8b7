/*
 * Runs the bridge as a console program from start to exit status. The run method checks the
 * program folder and the settings, builds the model in load, waits in serve, and tears the model
 * down in shutDown; kStopped means "go on" between these steps, and another status ends the run.
 * Requests from callbacks reach serve through two eventfds, one to stop and one to wake it for a
 * reconnect. Changes to the bill intake go through dispatcher_, and the model must outlive the
 * work queued there. When the PPEKK is not ready, intake stays off and serve repeats reconnect
 * until it succeeds.
 */
#include "bridge/app/BridgeShell.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/Codes.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/StartChecks.h"
#include "bridge/model/VatRatesWarning.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"

using zelvo::core::directoryOf;
using zelvo::core::exeDirectory;
using zelvo::core::FileLog;
using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

using zelvo::core::FullInfo;
using zelvo::model::ApplicationWindow;
using zelvo::model::vatRatesWarning;
using zelvo::model::ZelvoModel;

namespace zelvo::app {

namespace {

// One set serves both blockStopSignals and the signalfd in serve. The two must agree: a signal
// that is read from the descriptor but not blocked would still act by its default and end the
// process.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Empty when a file can be made and removed in `folder`, else why not.
std::string unwritable(const std::string& folder) {
    // mkstemp writes the name it chose over the six X characters, so probe afterwards holds the
    // real file name that unlink needs.
    std::string probe = folder + "/.rx7100n-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// A path or value as the console and the log show it beside Windows-1250 texts.
std::string w1250(const std::string& utf8) { return platform::codec::utf8ToWindows1250(utf8); }

}  // namespace

// Call this before other threads start. The mask applies to the calling thread and is inherited by
// the threads it creates later; a thread with SIGTERM unblocked could take the signal and end the
// process before serve sees it. A signal that arrives during load stays pending and is read from
// the signalfd once serve polls.
void BridgeShell::blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Takes a whole positive decimal number of milliseconds and falls back to kReconnectInterval for
// anything else. "2500" gives 2500 ms; null, "", "0", "-5", "10s" and a number too large for long
// long give the default. errno is cleared first because strtoll sets it on overflow but leaves an
// old value alone on success.
std::chrono::milliseconds BridgeShell::reconnectIntervalFrom(const char* text) {
    if (text == nullptr || *text == '\0') return kReconnectInterval;
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || ms <= 0) return kReconnectInterval;
    return std::chrono::milliseconds(ms);
}

// The error callback keeps a pointer to this shell, so the shell must stay at its address for as
// long as ui_ may report errors.
BridgeShell::BridgeShell(std::ostream& console, std::chrono::milliseconds reconnectInterval)
    : console_(console), reconnectInterval_(reconnectInterval), ui_(console) {
    // Non-blocking, so that a write from a callback or a read in serve cannot hang on the counter.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ui_.onError = [this](std::exception_ptr error) { onError(error); };
}

BridgeShell::~BridgeShell() {
    if (stopFd_ >= 0) ::close(stopFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Nothing in serve reads stopFd_ back, so the request stays in force: one made before serve
// starts, for example during load, ends the loop at its first poll.
void BridgeShell::requestStop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
}

// The flag is set before the wake-up is written, so that serve finds it set when poll returns.
// Repeated calls just add to the eventfd counter and cost one extra round of the loop.
void BridgeShell::wantReconnect() {
    reconnectWanted_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

// While load builds the model, errors are stored for it to judge. Later the description decides: a
// failed device start switches intake off, a fatal error stops the bridge, and one that leaves
// intake off asks for a reconnect.
void BridgeShell::onError(std::exception_ptr error) {
    if (loading_) {
        // The load decides; the first error is the one that stopped it.
        std::lock_guard lock(startErrorMutex_);
        if (!startError_) startError_ = error;
        return;
    }
    const auto described = HeadlessUserInterface::describe(error);
    if (described.deviceStartFailed) {
        // model_ is tested when the queued task runs, not when it is posted, since the model may
        // be absent by then.
        dispatcher_.post([this] {
            if (model_) model_->setListening(false);
        });
    }
    if (described.fatal) {
        requestStop();
    } else if (described.leavesIntakeOff) {
        wantReconnect();
    }
}

// The uid is held in Windows-1250 and is turned into UTF-8 for the console.
void BridgeShell::onStatus(const FullInfo& info) {
    console_ << "RX7100N status: code " << info.code << ", document " << info.uniqueNumber << ", uid "
             << platform::codec::windows1250ToUtf8(info.uid) << std::endl;
}

// Logs and shows the reason, then hands the status back, so that a caller can refuse in one return
// statement.
int BridgeShell::fail(Status status, std::int16_t code, const std::string& text) {
    LogLocator::get().log(code, text);
    ui_.line("error", text);
    ui_.line("error", "ending with status " + std::to_string(status));
    return status;
}

int BridgeShell::run() {
    // Installed before the model exists and removed after it is gone, because the model's
    // listening state is changed through this dispatcher.
    platform::setUiDispatcher(&dispatcher_);
    const std::string folder = exeDirectory();
    // Static: the shell's members and static objects still log after run returns.
    static FileLog fileLog(folder + "/errorLog.txt");
    static RetryLog retryLog(fileLog);
    log_ = &retryLog;
    LogLocator::set(&retryLog);
    UiLocator::set(&ui_);

    // kStopped doubles as "no objection so far": each later step runs while status still has this
    // value, and the first refusal is what run returns.
    int status = kStopped;
    if (const std::string why = unwritable(folder); !why.empty()) {
        status = fail(kFolderNotWritable, code::kOther,
                      "Program folder " + w1250(folder) + " is not writable (" + why +
                          "): config.ini, errorLog.txt and Sales/sales.db are written there; give the "
                          "bridge's user write access or point ZELVO_PROGRAM_DIR at a writable folder");
    } else {
        auto& settings = settings_;
        auto storage = std::make_shared<zelvo::config::FileConfigStorage>(folder + "/config.ini");
        settings.storage = storage;
        settings.load();
        qorv_.load();
        // A missing language is a warning and does not stop the start.
        if (!Lang::setLanguage(settings.lang)) {
            const std::string text = Lang::missingLanguageText(settings.lang);
            LogLocator::get().log(code::kOther, text);
            ui_.line("warning", text);
        }
        status = checkSettings(*storage);
        if (status == kStopped) {
            const auto folders = zelvo::model::checkInterfaceFolders(settings);
            for (const std::string& warning : folders.warnings) {
                LogLocator::get().log(code::kOther, warning);
                ui_.line("warning", warning);
            }
            if (!folders.refusal.empty()) status = fail(kPathsRefused, code::kOther, folders.refusal);
        }
        if (status == kStopped) status = load();
        // A load that failed after the model was built still needs the orderly shutdown. If the
        // model's constructor threw, model_ is empty and there is nothing to take down.
        if (status != kStopped && model_) shutDown();
        if (status == kStopped) {
            console_ << "RX7100N running, " << billSource() << std::endl;
            serve();
            console_ << "RX7100N stopping" << std::endl;
            // Must come before the settings are saved, since it copies the model's settings back
            // into settings_.
            shutDown();
            // A run that changed no setting leaves config.ini as its user wrote it.
            if (!storage->saveChanges(settings)) {
                LogLocator::get().log(code::kOther, "config.ini was not saved");
            }
        }
    }
    UiLocator::set(nullptr);
    dispatcher_.stop();
    platform::setUiDispatcher(nullptr);
    return status;
}

// Warnings are reported even when a refusal follows, so the user sees all findings of one start
// together.
int BridgeShell::checkSettings(const zelvo::config::FileConfigStorage& storage) {
    const auto found = zelvo::model::checkSettingsFiles(storage, qorv_, exeDirectory());
    for (const std::string& warning : found.warnings) {
        LogLocator::get().log(code::kOther, warning);
        ui_.line("warning", warning);
    }
    if (found.refusal.empty()) return kStopped;
    return fail(kSettingsRefused, code::kOther, found.refusal);
}

// Needs a loaded model. A listener that is not the TCP one is described by its input: with the
// prefix "b" the text names the folder of inputPath followed by "/b*", without a prefix the one
// file itself.
std::string BridgeShell::billSource() const {
    const auto& settings = model_->settings();
    if (auto* tcp = dynamic_cast<zelvo::intake::TcpBillListener*>(model_->listener())) {
        return "bills over TCP at " + tcp->address() + ":" + std::to_string(tcp->port());
    }
    const std::string& path = settings.pathsConfig.inputPath;
    const std::string& prefix = settings.timerListenerConfig.prefix;
    if (!prefix.empty()) return "bills from files " + directoryOf(path) + "/" + prefix + "*";
    return "bills from the file " + path;
}

// The main window's load sequence, without its captions and forms. Any status but kStopped ends the
// program; a PPEKK that is not ready is tried again later.
int BridgeShell::load() {
    const std::string folder = w1250(exeDirectory());
    // From here until the flag is cleared, onError keeps the first error in startError_ and does
    // not act on it. Each way out of the constructor call below must clear the flag, or later
    // errors would be swallowed.
    loading_ = true;
    try {
        model_ = std::make_unique<ZelvoModel>(settings_, client_,
                                              [this](const FullInfo& info) { onStatus(info); });
    } catch (const FmException& e) {
        loading_ = false;
        ui_.error(std::current_exception());
        if (e.code() == code::kAlreadyRunning) {
            return fail(kAlreadyRunning, e.code(),
                        "Another RX7100N runs with the title \"" + settings_.idApp +
                            "\" (config.ini [MESSAGES] idApp) or on the program folder " + folder + " (" +
                            ZelvoModel::kFolderLockName + ")");
        }
        return fail(e.code() == code::kLibraryMissing ? kLibraryMissing : kStartFailed, e.code(), e.what());
    } catch (const platform::BusError& e) {
        loading_ = false;
        return fail(
            kBusRefused, code::kOther,
            std::string(e.what()) +
                ": the message bus folder (ZELVO_WM_DIR, else "
                "$XDG_RUNTIME_DIR/zelvo-wm, else $HOME/.zelvo-wm) must be a folder of the bridge's user "
                "with mode 0700");
    } catch (const std::exception&) {
        loading_ = false;
        ui_.error(std::current_exception());
        return kStartFailed;
    }
    loading_ = false;
    if (!model_->listener()) {
        std::string why = "The bill listener cannot be set up";
        {
            // onError writes startError_ under the same mutex. Without a stored error the general
            // text above stands.
            std::lock_guard lock(startErrorMutex_);
            if (startError_) why = HeadlessUserInterface::describe(startError_).text;
        }
        return fail(kIntakeNotSetUp, code::kListenerNotSetUp,
                    why +
                        ": choose a free port in config.ini [LISTENER] tcpPort, or end the program that "
                        "holds it");
    }
    // The bus closes the bridge as it closes any window; the model's hook has seen each message first.
    ApplicationWindow::instance().setDefaultHandler([this](const platform::WindowMessage& message) {
        if (message.message == kCloseMessage) requestStop();
    });

    // The failure comes back as a returned exception pointer, not as a throw, so the handlers
    // above do not see it.
    if (std::exception_ptr failure = model_->init()) {
        ui_.error(failure);
        return fail(kPathsRefused, code::kFolderNotAccessible,
                    "A folder of config.ini [PATHS] (infoPath, outPath, debugPath, inputPath) is missing or "
                    "not writable; GENERAL/accessControl checks them");
    }
    // Checked before the first attempt to reach the PPEKK, so an unconfigured link ends the start
    // with its own status and does not become an endless reconnect.
    if (!qorv_.configured) {
        ui_.notify(W1250("Prosím nakonfigurujte pripojenie na QORVU").str());
        return fail(kNotConfigured, code::kOther,
                    "qorvcfg.ini in " + folder +
                        " does not mark the PPEKK link as configured: set [GENERAL] configured=1 and "
                        "[TCP] host=<address>:<port> (localhost=1 when the PPEKK runs on this machine)");
    }
    bool ok = false;
    std::vector<std::string> causes;
    // The first try of an outage that may follow.
    log_->beginTry();
    try {
        if (checkPpekkReady(causes)) {
            onStatus(model_->startStatus());
            // Set after the start status has been read, so an exception from that read counts as
            // "not ready" and leads to the reconnect path.
            ok = true;
        }
        if (ok) compareVatRates();
    } catch (const std::exception&) {
        causes.push_back(HeadlessUserInterface::describe(std::current_exception()).text);
    }
    // Has to stand between beginTry and endTry, as it has in reconnect, so that the log can match
    // these causes against those of the same outage.
    if (!ok) reportCauses(causes);
    log_->endTry();
    if (ok) log_->endOutage();
    // Opened whether or not the PPEKK is ready; settling the sales, which follows, waits for a
    // ready one.
    model_->openSalesDatabase();
    if (ok) model_->settleAtStart();
    dispatcher_.invoke([this, ok] { model_->setListening(ok); });
    if (!ok) {
        console_ << "RX7100N takes no bills until the PPEKK is ready; trying again every "
                 << reconnectInterval_.count() << " ms" << std::endl;
        // serve is not running yet. The flag and the eventfd keep the request, and the first round
        // of the loop sets the time of the next try.
        wantReconnect();
    }
    return kStopped;
}

void BridgeShell::compareVatRates() {
    if (vatRatesCompared_) return;
    // Once a run: a PPEKK that cannot tell its rates costs one log record, not one per reconnect.
    vatRatesCompared_ = true;
    const std::string text = vatRatesWarning(*model_);
    if (text.empty()) return;
    LogLocator::get().log(code::kOther, text);
    ui_.line("warning", text);
}

// Asks for the link, then the CHDU, then the printer, and stops at the first that fails with an
// exception or a "no". The return value tells readiness; causes is only appended to. If
// connectQorv returns normally but the state is still bad, the CHDU is asked as well, so two
// causes can be listed.
bool BridgeShell::checkPpekkReady(std::vector<std::string>& causes) {
    const std::string noLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str() + " " + qorv_.host() +
                               " (qorvcfg.ini [TCP] host)";
    if (!model_->checkQorvState()) {
        try {
            model_->connectQorv();
            if (!model_->checkQorvState()) causes.push_back(noLink);
        } catch (const zelvo::core::BatError& e) {
            // The link library's "cannot start the PPEKK" says nothing when the bridge never starts
            // one (localhost=0): the connection was refused, which the Slovak text already says.
            causes.push_back(qorv_.localhost ? noLink + ": " + e.what() : noLink);
            return false;
        } catch (const zelvo::core::Error& e) {
            // No connection: the CHDU and the printer cannot be asked, so only the link is named.
            causes.push_back(noLink + ": " + e.what());
            return false;
        }
    }
    if (!model_->testChduConnection()) {
        causes.push_back(W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str());
        return false;
    }
    if (!model_->isPrinterReady()) {
        causes.push_back(W1250("Tlačiareň nie je pripravená").str());
        return false;
    }
    return true;
}

// Logs each cause, but notifies the user only when the joined text differs from the last one
// shown. Causes "A" and "B" become "A; B"; if the next try ends with the same two, the method
// returns before notify, and a try that ends with "A" alone is shown again.
void BridgeShell::reportCauses(const std::vector<std::string>& causes) {
    // Inside a try: the log leaves out what this outage has logged before.
    for (const auto& c : causes) LogLocator::get().log(code::kOtherLogged, c);
    std::string cause;
    for (const auto& c : causes) cause += (cause.empty() ? "" : "; ") + c;
    if (cause == lastCause_) return;
    lastCause_ = cause;
    for (const auto& c : causes) ui_.notify(c);
}

// One complete try, called from serve. False leaves intake as it was and makes serve plan another
// try; true means the sales were settled and intake was switched on.
bool BridgeShell::reconnect() {
    std::vector<std::string> causes;
    bool ready = false;
    log_->beginTry();
    try {
        ready = checkPpekkReady(causes);
    } catch (const std::exception&) {
        causes.push_back(HeadlessUserInterface::describe(std::current_exception()).text);
    }
    if (!ready) reportCauses(causes);
    log_->endTry();
    if (!ready) return false;
    log_->endOutage();
    // Forgets the last outage, so that the same cause is shown again if it returns later.
    lastCause_.clear();
    ui_.notify(Lang::tr("trayConnecting", "Printer Connection") + ": " +
               Lang::tr("printerConnected", "Printer Connected"));
    compareVatRates();
    try {
        // Not into info.txt: a bill handed over while the PPEKK was down waits for its own answer there.
        onStatus(model_->readFullInfo());
    } catch (const std::exception&) {
        // As the windowed command: shown, and the bridge is enabled all the same.
        ui_.line("error", HeadlessUserInterface::describe(std::current_exception()).text);
    }
    model_->openSalesDatabase();
    // Earlier sales are settled before new bills are let in by the next step.
    model_->settleAtStart();
    dispatcher_.invoke([this] { model_->setListening(true); });
    return true;
}

// Sleeps in poll until a stop, a wake-up or the time of the next try. Reconnects run on this
// thread, so a stop that arrives during one takes effect when it has finished.
void BridgeShell::serve() {
    using Clock = std::chrono::steady_clock;
    const sigset_t set = stopSignals();
    const int signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    pollfd fds[3] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {signalFd, POLLIN, 0}};
    // Without a signalfd the loop still runs on the two eventfds, and the third entry is left out.
    const nfds_t count = signalFd >= 0 ? 3 : 2;
    // The next reconnect try, while one is wanted.
    bool tryDue = false;
    Clock::time_point nextTry{};
    for (;;) {
        if (!reconnectWanted_) {
            tryDue = false;
        } else if (!tryDue) {
            // The time is fixed once per wait, so further wake-ups do not push it back. With an
            // interval of 10000 ms, a wake-up 4000 ms later leaves nextTry alone and poll gets the
            // remaining 6000 ms.
            tryDue = true;
            nextTry = Clock::now() + reconnectInterval_;
        }
        int timeout = -1;
        if (tryDue) {
            // Rounded up, because 0.4 ms left would otherwise become 0 and make the loop spin
            // until the time is reached. A time already past is raised to 0, as a negative timeout
            // would make poll wait without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTry - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested first, so a stop wins over a wake-up or a try that falls due in the same round.
        if ((fds[0].revents & POLLIN) || (count > 2 && (fds[2].revents & POLLIN))) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t wakes = 0;
            // Reading sets the counter back to zero however many wake-ups it held; left unread, it
            // would make every later poll return at once. The next round then looks at
            // reconnectWanted_.
            [[maybe_unused]] const auto read = ::read(wakeFd_, &wakes, sizeof wakes);
            continue;
        }
        if (ready == 0 && tryDue && Clock::now() >= nextTry) {
            // Cleared before the busy test, so a try put off by a working bill waits a whole new
            // interval.
            tryDue = false;
            // A bill in work holds the device; the next round tries again.
            if (model_->isWorkerBusy()) continue;
            // Cleared before the try, not after it, so that a request raised by an error during
            // reconnect is kept even when the try succeeds.
            reconnectWanted_ = false;
            if (!reconnect()) reconnectWanted_ = true;
        }
    }
    // The signal itself was not read. It stays pending and, while blocked, does not interrupt the
    // shutdown that follows.
    if (signalFd >= 0) ::close(signalFd);
}

// A bill in work is finished before anything goes: its sale, info.txt and journal are never left
// half-written.
void BridgeShell::shutDown() {
    // No new window messages and no new bills first; otherwise work could arrive behind the join
    // below.
    ApplicationWindow::instance().stopReceiving();
    dispatcher_.invoke([this] { model_->setListening(false); });
    // Another process's lock on sales.db is not waited out: a registered sale it keeps out stays pending
    // and the next start settles it.
    model_->stopWaiting();
    // Comes after stopWaiting, so that the join is not held up by a wait for the sales database.
    model_->joinWorker();
    // The worker reopens intake as it ends.
    dispatcher_.invoke([this] { model_->setListening(false); });
    // Tasks already queued, such as the one onError posts, use model_, so they have to finish
    // before it is destroyed.
    dispatcher_.drain();
    // Copied while the model still exists; run compares and saves these settings afterwards.
    settings_ = model_->settings();
    model_.reset();
}

}  // namespace zelvo::app
