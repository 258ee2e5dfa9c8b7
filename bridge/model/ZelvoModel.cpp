#include "bridge/model/ZelvoModel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bridge/bill/EKasaReceipt.h"
#include "bridge/core/Base64.h"
#include "bridge/core/Paths.h"
#include "bridge/core/Utils.h"
#include "bridge/intake/BillListenerFactory.h"
#include "bridge/outputs/Streams.h"
#include "bridge/model/ApplicationWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/Dispatcher.h"
#include "platform/LibraryProbe.h"

using zelvo::bill::EKasaReceipt;
using zelvo::bill::IBillLoader;
using zelvo::bill::ItemSums;
using zelvo::bill::ParsedBill;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

using zelvo::core::exeDirectory;
using zelvo::core::FmException;
using zelvo::core::hexListToBytes;
using zelvo::core::LogLocator;
using zelvo::core::toTildeHex;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

std::string tildeBytes(const std::string& hexList) { return toTildeHex(hexListToBytes(hexList)); }

}  // namespace

const std::string& ZelvoModel::stateTimeoutQuestion() {
    static const std::string text =
        W1250(
            "Timeout pri komunikacii DLL a PPEKK\r\nSkontrolujte pripojenie CHDU/Tlačiarne\r\n"
            "<Ano> - pokus o opätovné vyčítanie\r\n<Nie> - aplikácia bude ukončená")
            .str();
    return text;
}

std::vector<std::string>& ZelvoModel::requiredLibraries() {
    static std::vector<std::string> names = platform::openSslLibraryNames();
    return names;
}

ZelvoModel::ZelvoModel(config::Configuration settings, QorvClient& deviceClient, InfoCallback callback)
    : client(&deviceClient),
      configuration(std::make_unique<config::Configuration>(std::move(settings))),
      infoCallback(std::move(callback)) {
    applyPrinterSequences();
    client->setOpenDocumentResolver([this] { return road.resolveOpenDocument(); });
    try {
        checkSingleInstance();
        checkOpenSslLibraries();
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
        throw;
    }
    mailer = intake::createEmail(configuration->emailConfig);
    windowMessageId = ApplicationWindow::instance().registerMessage(configuration->idMessage);
    ApplicationWindow::instance().setTitle(configuration->idApp);
    if (configuration->appDelay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(configuration->appDelay));
    }
    buildListener();
    attachMessageHook();
}

ZelvoModel::~ZelvoModel() {
    client->setOpenDocumentResolver({});
    detachMessageHook();
    // The worker may still be in a state query, or wait for another process's lock on sales.db: it ends
    // first, without waiting the lock out.
    stopWaiting();
    road.stopWorker();
    queryWatch.stop();
    stopQueryThread();
    billListener.reset();
    road.dropLastBill();
}

void ZelvoModel::buildListener() {
    try {
        auto listener =
            intake::createBillListener(configuration->getListenerConfig(),
                                       configuration->pathsConfig.inputPath, configuration->billDelete);
        // Intake is closed until listening is switched on: a listener that ran now would read bills
        // that onBill then drops.
        listener->stop();
        listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) { onBill(std::move(loader)); };
        listener->errorCallback = [this](const FmException& e) { onListenerError(e); };
        billListener = std::move(listener);
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
        try {
            throw;
        } catch (...) {
            UiLocator::get().error(std::current_exception());
        }
    }
}

void ZelvoModel::applyPrinterSequences() {
    const auto& seq = configuration->printerSeqConfig;
    printerSequences.setZ(tildeBytes(seq.drawer));
    printerSequences.setH(tildeBytes(seq.highFont));
    printerSequences.setB(tildeBytes(seq.boldFont));
    printerSequences.setN(tildeBytes(seq.normalFont));
}

void ZelvoModel::checkSingleInstance() {
    auto& window = ApplicationWindow::instance();
    const std::string& title = configuration->idApp;
    // Bridges on other buses do not see each other's title; two on one folder would share its
    // sales.db and info files.
    auto folder = std::make_unique<platform::InstanceLock>(exeDirectory() + "/" + kFolderLockName);
    // The lock closes the gap between looking for the window and taking its title.
    auto lock = std::make_unique<platform::InstanceLock>(window.bus(), title);
    const std::uint32_t other = window.bus().findWindow(title);
    const bool otherRuns = other != 0 && other != window.handle();
    if (!folder->owned() || !lock->owned() || otherRuns) {
        if (otherRuns) window.bus().activate(other);
        throw FmException(code::kAlreadyRunning, W1250("Aplikácia je už spustená").str());
    }
    folderLock = std::move(folder);
    instanceLock = std::move(lock);
    window.setTitle(title);
}

bool ZelvoModel::checkOpenSslLibraries() {
    if (auto missing = platform::firstMissingLibrary(requiredLibraries())) {
        throw FmException(code::kLibraryMissing, W1250("Chyba knižnice '").str() + *missing + "'");
    }
    return true;
}

std::exception_ptr ZelvoModel::init() {
    // Said at every start, access check or not: a shared folder lets another user forge or hold answers.
    for (const std::string& warning : outputs::Streams::sharedInterfaceFolders(
             configuration->pathsConfig, configuration->listenerType != 1)) {
        LogLocator::get().log(code::kOther, warning);
        UiLocator::get().asyncNotify(warning);
    }
    if (!configuration->accessControl) return nullptr;
    try {
        outputs::Streams::checkDirectories(configuration->pathsConfig);
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::uint32_t ZelvoModel::registerWindowMessage(const char* name, const char* title) {
    auto& window = ApplicationWindow::instance();
    windowMessageId = window.registerMessage(name ? std::string(name) : configuration->idMessage);
    window.setTitle(title ? std::string(title) : configuration->idApp);
    return windowMessageId;
}

// ---- PPEKK state ----

bool ZelvoModel::checkQorvState() {
    if (!client->isConnected()) return false;
    try {
        getQorvState();
        return true;
    } catch (const zelvo::core::Error& e) {
        LogLocator::get().log(code::kOtherLogged, e.what());
    } catch (const std::exception& e) {
        // Busy or an unexpected failure: the PPEKK cannot be used now.
        LogLocator::get().log(code::kOtherLogged, e.what());
    }
    return false;
}

void ZelvoModel::sayStateQueryUnanswered() const {
    // The process ends without its destructors: said here, or nobody learns why it ended.
    const QorvConfig& qorv = client->settings();
    const std::string text = "The PPEKK at " + qorv.host() +
                             " (qorvcfg.ini [TCP] host) accepted the link but did not answer the state query "
                             "within [TCP] readTimeout=" +
                             std::to_string(qorv.readTimeout.load()) +
                             " ms: the link hangs; ending with status 3";
    try {
        LogLocator::get().log(code::kOther, text);
    } catch (...) {
    }
    std::fprintf(stderr, "RX7100N error: %s\n", text.c_str());
    std::fflush(stderr);
}

std::chrono::milliseconds ZelvoModel::stateQueryWait() {
    auto wait = std::chrono::milliseconds(client->settings().readTimeout);
    if (firstStateQuery) {
        firstStateQuery = false;
        wait += std::chrono::milliseconds(client->settings().startupDelay);
    }
    return wait;
}

int ZelvoModel::getQorvState() {
    auto hold = deviceLock.tryAcquire();
    const std::chrono::milliseconds wait = stateQueryWait();
    // The time-out question is shown by the user-interface thread, which cannot show it while it runs
    // the query itself: there the query runs apart.
    if (platform::uiDispatcher().onDispatcherThread()) return queryApart(wait);
    const QueryWatch::Watch watch = queryWatch.watch(wait);
    if (!client->isConnected()) client->open();
    return client->getPpekState();
}

int ZelvoModel::queryApart(std::chrono::milliseconds wait) {
    const auto slot = std::make_shared<std::exception_ptr>();
    StateQuery task([this](std::shared_ptr<std::exception_ptr>& share) -> int {
        int state = 0;
        std::exception_ptr error;
        try {
            if (!client->isConnected()) client->open();
            state = client->getPpekState();
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        // This thread lets go of the error before the answer is set: the caller, which rethrows it,
        // then owns it alone, so it is never freed here while the caller still handles it.
        *share = std::move(error);
        share.reset();
        return state;
    });
    std::future<int> answer = task.get_future();
    {
        std::unique_lock lock(queryMutex);
        if (!queryThread.joinable()) queryThread = std::thread(&ZelvoModel::queryLoop, this);
        // Held by a caller that asked and was told to go on, which only returns with its answer.
        queryWake.wait(lock, [this] { return !pendingQuery; });
        pendingQuery.emplace(std::move(task));
        pendingSlot = slot;
    }
    queryWake.notify_all();
    for (;;) {
        const bool ready =
            answerWait ? answerWait(answer, wait) : answer.wait_for(wait) == std::future_status::ready;
        if (ready) break;
        if (!UiLocator::get().ask(stateTimeoutQuestion())) {
            // The link may hang inside the library: end at once, without destructors or saves.
            sayStateQueryUnanswered();
            ::_exit(3);
        }
    }
    // The task filled the slot before its answer was set.
    if (*slot) std::rethrow_exception(*slot);
    return answer.get();
}

void ZelvoModel::queryLoop() {
    std::unique_lock lock(queryMutex);
    for (;;) {
        queryWake.wait(lock, [this] { return pendingQuery || queryStopping; });
        if (!pendingQuery) return;
        StateQuery task = std::move(*pendingQuery);
        std::shared_ptr<std::exception_ptr> slot = std::move(pendingSlot);
        pendingQuery.reset();
        lock.unlock();
        queryWake.notify_all();
        task(slot);
        lock.lock();
    }
}

void ZelvoModel::stopQueryThread() {
    {
        std::lock_guard lock(queryMutex);
        queryStopping = true;
    }
    queryWake.notify_all();
    if (queryThread.joinable()) queryThread.join();
}

bool ZelvoModel::testChduConnection() {
    if (!checkQorvState()) return false;
    try {
        auto hold = deviceLock.tryAcquire();
        const auto chdu = client->getChduInfo();
        return chdu[0] != "X";
    } catch (const zelvo::core::Error& e) {
        LogLocator::get().log(code::kOtherLogged, e.what());
    } catch (const DeviceBusyError& e) {
        LogLocator::get().log(e.code(), e.what());
    }
    return false;
}

bool ZelvoModel::isPrinterReady() {
    auto hold = deviceLock.tryAcquire();
    if (!checkQorvState()) return false;
    const auto flags = client->getStatusFlags();
    return flags[3] && !flags[5];
}

bool ZelvoModel::isDeviceConnected() {
    auto hold = deviceLock.tryAcquire();
    try {
        if (!client->isConnected()) client->open();
        return client->getStatusFlags()[3];
    } catch (const zelvo::core::InvalidResponseError& e) {
        LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
    } catch (const zelvo::core::Error& e) {
        LogLocator::get().log(code::kOtherLogged, e.what());
    }
    return false;
}

void ZelvoModel::connectQorv() {
    auto hold = deviceLock.tryAcquire();
    if (!client->isConnected()) client->open();
}

}  // namespace zelvo::model
