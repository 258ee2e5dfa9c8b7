#include "bridge/app/BridgeShell.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/Codec.h"
#include "bridge/core/Cp1250Literal.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ApplicationWindow.h"

using zelvo::lm8200::be::FullInfo;
using zelvo::lm8200::bll::ApplicationWindow;
using zelvo::lm8200::bll::ZelvoModel;

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BridgeShell::blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

BridgeShell::BridgeShell(std::ostream& console) : console_(console), ui_(console) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ui_.onFatal = [this] { requestStop(); };
    ui_.onDeviceStartFailed = [this] {
        dispatcher_.post([this] {
            if (model_) model_->setListening(false);
        });
    };
}

BridgeShell::~BridgeShell() {
    if (stopFd_ >= 0) ::close(stopFd_);
}

void BridgeShell::requestStop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
}

void BridgeShell::onStatus(const FullInfo& info) {
    console_ << "RX7100N status: code " << info.code << ", document " << info.uniqueNumber << ", uid "
             << zelvo::codec::windows1250ToUtf8(info.uid) << std::endl;
}

int BridgeShell::run() {
    platform::setUiDispatcher(&dispatcher_);
    const std::string folder = exeDirectory();
    // Static: the device client's exit handler and other static objects still log after main returns.
    static FileLog fileLog(folder + "/errorLog.txt");
    LogLocator::set(&fileLog);
    auto& settings = zelvo::configuration;
    settings.storage = std::make_shared<zelvo::FileConfigStorage>(folder + "/config.ini");
    settings.load();
    Lang::setLanguage(settings.lang);
    UiLocator::set(&ui_);

    const bool created = load();
    int exitCode = 0;
    if (created) {
        console_ << "RX7100N running" << std::endl;
        waitForStop();
        console_ << "RX7100N stopping" << std::endl;
        shutDown();
        settings.save();
    } else {
        exitCode = 1;
    }
    UiLocator::set(nullptr);
    dispatcher_.stop();
    platform::setUiDispatcher(nullptr);
    return exitCode;
}

// The main window's load sequence, without its captions and forms. False when no model could be made.
bool BridgeShell::load() {
    try {
        model_ = std::make_unique<ZelvoModel>([this](const FullInfo& info) { onStatus(info); });
    } catch (const std::exception&) {
        // Another instance, a missing library, or no usable message bus.
        ui_.error(std::current_exception());
        return false;
    }
    // The bus closes the bridge as it closes any window; the model's hook has seen each message first.
    ApplicationWindow::instance().setDefaultHandler([this](const platform::WindowMessage& message) {
        if (message.message == kCloseMessage) requestStop();
    });

    bool ok = false;
    if (std::exception_ptr failure = model_->init()) {
        ui_.error(failure);
    } else if (!QorvConfig::instance().configured) {
        ui_.notify(W1250("Prosím nakonfigurujte pripojenie na QORVU").str());
    } else {
        try {
            if (checkPpekkReady()) {
                onStatus(model_->getFullInfo(true));
                ok = true;
            }
        } catch (const std::exception&) {
            ui_.error(std::current_exception());
        }
    }
    model_->openSalesDatabase();
    dispatcher_.invoke([this, ok] { model_->setListening(ok); });
    if (!ok) console_ << "RX7100N takes no bills until restarted" << std::endl;
    return true;
}

bool BridgeShell::checkPpekkReady() {
    const std::string noLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
    if (!model_->checkQorvState()) {
        try {
            model_->connectQorv();
            if (!model_->checkQorvState()) ui_.notify(noLink);
        } catch (const Qorv::Error&) {
            ui_.notify(noLink);
        }
    }
    if (!model_->testChduConnection()) {
        ui_.notify(W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str());
        return false;
    }
    if (!model_->isPrinterReady()) {
        ui_.notify(W1250("Tlačiareň nie je pripravená").str());
        return false;
    }
    return true;
}

void BridgeShell::waitForStop() {
    const sigset_t set = stopSignals();
    const int signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {signalFd, POLLIN, 0}};
    const nfds_t count = signalFd >= 0 ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) {
    }
    if (signalFd >= 0) ::close(signalFd);
}

// A bill in work is finished before anything goes: its sale, info.txt and journal are never left
// half-written.
void BridgeShell::shutDown() {
    ApplicationWindow::instance().stopReceiving();
    dispatcher_.invoke([this] { model_->setListening(false); });
    model_->joinWorker();
    // The worker reopens intake as it ends.
    dispatcher_.invoke([this] { model_->setListening(false); });
    dispatcher_.drain();
    model_.reset();
}
