// Test host of the windowed bridge's entry routine: the real forms, a scripted model for the start-up
// load unless SHELL_HOST_LOAD says otherwise, and faults chosen through the environment.
//   SHELL_HOST_LOAD=model|throw     the load makes the real model (qorvcfg.ini in the program folder), or
//                                   its factory throws std::runtime_error
//   SHELL_HOST_THROW=<n>:std|other  the n-th form's constructor (1 to 8) throws
//   SHELL_HOST_FATAL=<code>         once the loop runs, a worker reports FmException <code> to the main
//                                   window
//   SHELL_HOST_REPORT=<file>        lines about the run: the decimal point before the entry and while
//                                   the main window is built, the entry's result
//   SHELL_HOST_PPEKK=<host:port>    a real model on that PPEKK, handed to the money operations, coin
//                                   count and location forms once the loop runs (the start-up load does not
//                                   exist here yet), intake open for one bill
//   SHELL_HOST_BILLS=<n>            with SHELL_HOST_PPEKK, intake reopens after each bill, n bills in all
//   SHELL_HOST_MENU=1               the first of the tray items "Info" and "Hotovostné Prehľady" makes the
//                                   real model (qorvcfg.ini in the program folder) and hands it to both
//                                   forms, as the end of the load does
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bridge/core/FmException.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/ui/ShellMain.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/WidgetScript.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace {

std::unique_ptr<zelvo::model::ZelvoModel> hostModel;

void report(const std::string& line) {
    if (const char* path = std::getenv("SHELL_HOST_REPORT"))
        std::ofstream(path, std::ios::app) << line << '\n';
}

std::string decimalPoint() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return text;
}

// The worker that reports the fatal error; joined after the entry returns.
std::thread fatalWorker;

void reportFatalOnceRunning() {
    const char* code = std::getenv("SHELL_HOST_FATAL");
    if (!code || !*code) return;
    const auto number = static_cast<std::int16_t>(std::stoi(code));
    platform::uiDispatcher().post([number] {
        fatalWorker = std::thread([number] {
            zelvo::ui::formMain->error(std::make_exception_ptr(FmException(number, "fatal from a worker")));
            report("worker returned");
        });
    });
}

std::unique_ptr<zelvo::forms::ModelPort> menuModel;

void makeMenuModel(QorvClient& client) {
    if (menuModel) return;
    menuModel = zelvo::forms::zelvoModelFactory(client)(zelvo::ui::formMain->configuration,
                                                        [](const zelvo::core::FullInfo&) {});
    zelvo::ui::formInfo->setModel(menuModel->model());
    zelvo::ui::FormPrehlad->model = menuModel->model();
}

// Connected before the main window's own handlers, so each form finds its model set when it opens.
void wireMenu(zelvo::ui::MainWindow& window, QorvClient& client) {
    QMenu* menu = window.trayMenu();
    for (const char* item : {"Info1", "menuItemPrehlady"})
        QObject::connect(menu->findChild<QAction*>(item), &QAction::triggered,
                         platform::qt::guarded([&client] { makeMenuModel(client); }));
}

// Intake open again once a bill has been taken and done, until SHELL_HOST_BILLS bills were open.
void reopenIntake() {
    const char* bills = std::getenv("SHELL_HOST_BILLS");
    if (!bills || !*bills) return;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, left = std::stoi(bills) - 1]() mutable {
        if (!hostModel || left <= 0) return poll->stop();
        if (hostModel->isAccepting() || hostModel->isWorkerBusy()) return;
        hostModel->acceptNextBill();
        --left;
    });
    poll->start(20);
}

class HostForms final : public zelvo::ui::FormFactory {
  public:
    explicit HostForms(QorvClient& client) : client_(client) {
        const char* spec = std::getenv("SHELL_HOST_THROW");
        if (spec && *spec) {
            const std::string s = spec;
            throwAt_ = std::stoi(s);
            standard_ = s.find("std") != std::string::npos;
        }
    }

    std::unique_ptr<zelvo::ui::MainForm> makeMain(zelvo::forms::ModelFactory model) override {
        // Before the file log is installed: discarded.
        LogLocator::get().log(-1, "logged while the main window is built");
        report("numeric-while-building " + decimalPoint());
        check(1);
        reportFatalOnceRunning();
        auto form = FormFactory::makeMain(std::move(model));
        if (const char* menu = std::getenv("SHELL_HOST_MENU"); menu && std::string(menu) == "1")
            wireMenu(form->window, client_);
        return form;
    }
    std::unique_ptr<zelvo::ui::CoinCountForm> makeCoinCount() override {
        return check(2), FormFactory::makeCoinCount();
    }
    std::unique_ptr<zelvo::ui::DeviceInfoWindow> makeDeviceInfo() override {
        return check(3), FormFactory::makeDeviceInfo();
    }
    std::unique_ptr<zelvo::ui::MoneyOperationsForm> makeMoneyOperations() override {
        check(4);
        auto form = FormFactory::makeMoneyOperations();
        if (const char* ppekk = std::getenv("SHELL_HOST_PPEKK")) {
            const std::string address = ppekk;
            auto* presenter = &form->presenter;
            QTimer::singleShot(0, [this, address, presenter] {
                client_.settings().localhost = false;  // never start a PPEKK
                client_.reconnect(address, 2000);
                hostModel = std::make_unique<zelvo::model::ZelvoModel>(zelvo::ui::formMain->configuration,
                                                                       client_, [](const auto&) {});
                hostModel->acceptNextBill();
                reopenIntake();
                presenter->setModel(hostModel.get());
                presenter->setSettings(&hostModel->settings());
                if (zelvo::ui::formMincovka) zelvo::ui::formMincovka->setModel(hostModel.get());
                if (zelvo::ui::formLocation) zelvo::ui::formLocation->attachModel(hostModel.get());
                // Gone while the user-interface thread still runs: the model's timers live on it. The
                // dispatcher stops first, as in the close path: a bill's worker handing its end to this
                // thread fails fast instead of waiting for the thread that waits for it.
                QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
                    platform::uiDispatcher().stop();
                    hostModel.reset();
                });
            });
        }
        return form;
    }
    std::unique_ptr<zelvo::forms::SettingsPresenter> makeSettings() override {
        return check(5), FormFactory::makeSettings();
    }
    std::unique_ptr<zelvo::ui::LocationForm> makeLocation() override {
        return check(6), FormFactory::makeLocation();
    }
    std::unique_ptr<zelvo::ui::ProgressForm> makeProgress() override {
        return check(7), FormFactory::makeProgress();
    }
    std::unique_ptr<zelvo::ui::SummaryOverviewWindow> makeSummaryOverview() override {
        return check(8), FormFactory::makeSummaryOverview();
    }

  private:
    void check(int form) const {
        if (form != throwAt_) return;
        if (standard_) throw std::runtime_error("form " + std::to_string(form) + " failed");
        throw form;
    }

    QorvClient& client_;
    int throwAt_ = 0;
    bool standard_ = false;
};

}  // namespace

// The scripted model of the default load; the widget script starts once the load has ended, so that
// its first click does not fall into the load.
class ReadyModel final : public zelvo::forms::ModelPort {
  public:
    explicit ReadyModel(std::string script) : script_(std::move(script)) {}
    zelvo::model::ZelvoModel* model() override { return nullptr; }
    std::exception_ptr init() override { return nullptr; }
    bool checkQorvState() override { return true; }
    void connectQorv() override {}
    bool testChduConnection() override { return true; }
    bool isPrinterReady() override { return true; }
    zelvo::core::FullInfo getFullInfo(bool) override { return {}; }
    zelvo::core::FullInfo tryGetFullInfo(bool) override { return {}; }
    CertificateExpiry getCertificateExpiry() override { return {100, 0}; }
    void openSalesDatabase() override {}
    void settleAtStart() override {}
    void setLocationCallback(std::function<void(const zelvo::bill::Location&)>) override {}
    void setListening(bool) override {
        if (script_.empty()) return;
        // After the window has gone to the tray: back, as the operator's double click brings it.
        QTimer::singleShot(0, [script = script_] {
            if (zelvo::ui::formMain) zelvo::ui::formMain->trayIconDblClick();
            new platform::qt::WidgetScript(QString::fromStdString(script), qApp);
        });
        script_.clear();
    }
    void onBillError(const FmException&) override {}
    void handleWindowMessage(platform::WindowMessage&, bool& handled) override { handled = false; }
    void printLastReceiptCopy() override {}
    void openDrawer() override {}
    void printOfflineReceipts() override {}
    std::array<std::string, 11> getChduInfo() override { return {}; }
    int getOfflineReceiptCount() override { return 0; }
    void sendOfflineReceipts() override {}
    bool hasInvalidReceiptsPending() override { return false; }
    void synchronizeSales() override {}
    void correctDocument(const std::string&) override {}
    void printDailyReport() override {}
    void printIntermediateReport() override {}
    void printMonthlyReport() override {}
    bool qorvConfigured() override { return true; }
    bool qorvLocalhost() override { return false; }
    void destroyParagon() override {}
    void killPpekk() override {}

  private:
    std::string script_;
};

int main() {
    std::setlocale(LC_ALL, "");
    report("numeric-before " + decimalPoint());
    // The device client and its settings, as the windowed bridge's start makes them.
    QorvConfig qorv{QorvConfig::defaultPath()};
    QorvClient client(qorv);
    HostForms forms(client);
    std::string script;
    if (const char* path = std::getenv(platform::qt::kScriptVariable)) script = path;
    zelvo::forms::ModelFactory factory = [script](const auto&,
                                                  auto) -> std::unique_ptr<zelvo::forms::ModelPort> {
        return std::make_unique<ReadyModel>(script);
    };
    if (const char* load = std::getenv("SHELL_HOST_LOAD"); load && *load) {
        const std::string mode = load;
        if (mode == "model") factory = zelvo::forms::zelvoModelFactory(client);
        if (mode == "throw")
            factory = [](const auto&, auto) -> std::unique_ptr<zelvo::forms::ModelPort> {
                throw std::runtime_error("the model cannot be made");
            };
    }
    if (!std::getenv("SHELL_HOST_LOAD")) unsetenv(platform::qt::kScriptVariable);
    const int result = zelvo::ui::runShell(forms, client, factory);
    if (fatalWorker.joinable()) fatalWorker.join();
    menuModel.reset();
    hostModel.reset();
    report("result " + std::to_string(result));
    return result;
}
