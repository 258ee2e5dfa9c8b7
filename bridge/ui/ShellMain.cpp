#include "bridge/ui/ShellMain.h"

#include <QAction>
#include <QApplication>
#include <atomic>
#include <clocale>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/Codes.h"
#include "bridge/core/FileLog.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/MyIni.h"
#include "bridge/core/Paths.h"
#include "bridge/device/QorvClient.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/StartChecks.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/ui/SettingsWindow.h"
#include "bridge/ui/TrayCommands.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsFile.h"
#include "platform/qt/Binder.h"
#include "platform/qt/DesignFonts.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/SignalBridge.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/TrayHost.h"
#include "platform/qt/UiScripting.h"

using zelvo::config::FileConfigStorage;

using zelvo::core::exeDirectory;
using zelvo::core::FileLog;
using zelvo::core::LogLocator;
using zelvo::core::MyIni;
using zelvo::core::ProgressNotifierLocator;
using zelvo::core::UiLocator;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

using zelvo::forms::CoinCountPresenter;
using zelvo::forms::ConfigMainWindow;
using zelvo::forms::LocationPresenter;
using zelvo::forms::MainPresenter;
using zelvo::forms::ModelFactory;
using zelvo::forms::ModelPort;
using zelvo::forms::MoneyOperationsPresenter;
using zelvo::forms::ProgressPresenter;
using zelvo::forms::SettingsPresenter;
using zelvo::forms::zelvoModelFactory;

namespace zelvo::ui {

MainPresenter* formMain = nullptr;
MainWindow* formMainWindow = nullptr;
CoinCountPresenter* formMincovka = nullptr;
DeviceInfoWindow* formInfo = nullptr;
MoneyOperationsPresenter* formOperations = nullptr;
SettingsPresenter* formConfig = nullptr;
LocationPresenter* formLocation = nullptr;
ProgressPresenter* formProgress = nullptr;
SummaryOverviewWindow* FormPrehlad = nullptr;

MainForm::MainForm(ModelFactory modelFactory)
    : tray(window.trayHost()), presenter(window, boxes, tray, shell, std::move(modelFactory)) {}

std::unique_ptr<MainForm> FormFactory::makeMain(ModelFactory modelFactory) {
    return std::make_unique<MainForm>(std::move(modelFactory));
}
std::unique_ptr<CoinCountForm> FormFactory::makeCoinCount() { return std::make_unique<CoinCountForm>(); }
std::unique_ptr<DeviceInfoWindow> FormFactory::makeDeviceInfo() {
    return std::make_unique<DeviceInfoWindow>();
}
std::unique_ptr<MoneyOperationsForm> FormFactory::makeMoneyOperations() {
    return std::make_unique<MoneyOperationsForm>();
}
namespace {

// The main window's progress text and activity indicator, as the settings dialog asks for them.
class MainWindowProgress final : public ConfigMainWindow {
  public:
    void animate(const std::string& text) override {
        if (formMain) formMain->animate(text);
    }
    void stopAnimation() override {
        if (formMain) formMain->stopAnimation();
    }
    std::string localIPv4Address() override { return formMain ? formMain->shell().localIPv4Address() : ""; }
    void setTrayIcon(int index) override {
        if (formMain) formMain->tray().setIconIndex(index);
    }
    void infoCallback(const zelvo::core::FullInfo& info) override {
        if (formMain) formMain->infoCallback(info);
    }
    void setEnabled(bool enabled) override {
        if (formMain) formMain->setEnabled(enabled);
    }
};

}  // namespace

std::unique_ptr<SettingsPresenter> FormFactory::makeSettings() {
    static QtBoxes boxes;
    static QtFileDialog openDialog;
    static MainWindowProgress progress;
    return std::make_unique<SettingsPresenter>(std::make_unique<SettingsWindow>(), boxes, openDialog,
                                               progress);
}
std::unique_ptr<LocationForm> FormFactory::makeLocation() { return std::make_unique<LocationForm>(); }
std::unique_ptr<ProgressForm> FormFactory::makeProgress() { return std::make_unique<ProgressForm>(); }
std::unique_ptr<SummaryOverviewWindow> FormFactory::makeSummaryOverview() {
    return std::make_unique<SummaryOverviewWindow>();
}

void connectWindowCommands(MainWindow& window, MainPresenter& presenter) {
    auto on = [&window](const char* name, std::function<void(QAction*)> handler) {
        QAction* item = window.trayMenu()->findChild<QAction*>(QString::fromLatin1(name));
        QObject::connect(item, &QAction::triggered, &window,
                         [item, handler] { platform::qt::runGuarded([&] { handler(item); }); });
    };
    on("Konfigurcia1", [&presenter](QAction*) { presenter.Konfigurcia1Click(); });
    on("Poloha1", [&presenter](QAction*) { presenter.Poloha1Click(); });
    on("Mincovka1", [&presenter](QAction*) { presenter.Mincovka1Click(); });
    on("Info1", [&presenter](QAction*) { presenter.Info1Click(); });
    on("Ukon1", [&presenter](QAction*) { presenter.Ukon1Click(); });
    for (const char* name : {"Vklad1", "Vber1", "hradafaktry1", "Stornofaktry1"})
        on(name, [&presenter](QAction* item) { presenter.Vklad1Click(item->property("Tag").toInt()); });
    QObject::connect(&window.trayHost(), &platform::qt::TrayHost::doubleClicked, &window,
                     [&presenter] { platform::qt::runGuarded([&] { presenter.trayIconDblClick(); }); });
    window.setMinimizeHandler([&presenter] { presenter.appEventsMinimize(); });
}

namespace {

// The forms, owned as the application object owns them; destroyed after the end steps, before the
// application object.
struct Forms {
    std::unique_ptr<MainForm> main;
    std::unique_ptr<CoinCountForm> coinCount;
    std::unique_ptr<DeviceInfoWindow> deviceInfo;
    std::unique_ptr<MoneyOperationsForm> moneyOperations;
    std::unique_ptr<SettingsPresenter> settings;
    std::unique_ptr<LocationForm> location;
    std::unique_ptr<ProgressForm> progress;
    std::unique_ptr<SummaryOverviewWindow> summaryOverview;
    // The windows whose Enabled the main window switches.
    std::vector<std::unique_ptr<QtFormWindow>> operatorWindows;
    // The application window's default handler points at the main window.
    std::atomic<bool> messagesHandled{false};
    platform::Dispatcher* dispatcher = nullptr;
    // The settings as loaded; once the model has gone, its own, which the end saves.
    zelvo::config::Configuration configuration;
    bool closing = false;
    bool tornDown = false;

    ~Forms() {
        tearDown();
        formMain = nullptr;
        formMainWindow = nullptr;
        formMincovka = nullptr;
        formInfo = nullptr;
        formOperations = nullptr;
        formConfig = nullptr;
        formLocation = nullptr;
        formProgress = nullptr;
        FormPrehlad = nullptr;
    }

    // The close path's first steps, from the close query: nothing here waits. The dispatcher stops
    // before anything is awaited, so a thread handing work to this thread fails fast instead of waiting
    // for a thread that waits for it.
    void beginClose() {
        if (closing) return;
        closing = true;
        if (main) {
            MainPresenter& presenter = main->presenter;
            presenter.closing = true;
            presenter.tray().setVisible(false);
            if (ModelPort* model = presenter.modelPort()) model->setListening(false);
        }
        if (dispatcher) dispatcher->stop();
        // No operator is left to answer: a device wait still running goes on to the device client's
        // own time-out, as without a window, instead of taking the logged question's No as the wish to
        // end the process at once.
        if (main && &UiLocator::get() == &main->presenter) UiLocator::set(nullptr);
    }

    // The rest once the event loop has ended (a thread may wait for a box still on this thread's stack
    // until then); once, on the user-interface thread.
    void tearDown() {
        beginClose();
        if (tornDown) return;
        tornDown = true;
        MainPresenter* presenter = main ? &main->presenter : nullptr;
        if (settings) settings->shutdown();
        if (presenter) {
            // The load's waits end with the device client's time-outs.
            if (presenter->loadThread.joinable()) presenter->loadThread.join();
            if (messagesHandled) zelvo::model::ApplicationWindow::instance().setDefaultHandler({});
            std::unique_ptr<ModelPort> port = presenter->takeModel();
            if (port && port->model()) configuration = port->model()->settings();
            // Nothing keeps pointing into the model's settings once it has gone.
            if (settings) settings->setSettings(&configuration);
            if (moneyOperations) moneyOperations->presenter.setSettings(&configuration);
            port.reset();
            presenter->stopTimer();
        }
        if (presenter && &UiLocator::get() == presenter) UiLocator::set(nullptr);
        ProgressNotifierLocator::set(nullptr);
    }
};

template <typename T>
T* keep(std::unique_ptr<T>& slot, std::unique_ptr<T> made) {
    slot = std::move(made);
    return slot.get();
}

// The model to the other forms, on the load thread; then the window messages the model's hook leaves.
void handOver(Forms& forms, ModelPort& port) {
    zelvo::model::ZelvoModel* model = port.model();
    // A stand-in has no model to give.
    if (model) {
        formConfig->setModel(model);
        formConfig->setSettings(&model->settings());
        formLocation->model = model;
        formOperations->setModel(model);
        formOperations->setSettings(&model->settings());
        formMincovka->setModel(model);
        formInfo->setModel(model);
        FormPrehlad->model = model;
        port.setLocationCallback([](const zelvo::bill::Location& location) {
            if (formLocation) formLocation->showLocation(location);
        });
    }
    // Only the real model hooks the application window.
    if (!model) return;
    MainPresenter* presenter = &forms.main->presenter;
    zelvo::model::ApplicationWindow::instance().setDefaultHandler(
        [presenter](const platform::WindowMessage& message) { presenter->appEventsMessage(message); });
    forms.messagesHandled = true;
}

void connectLoad(Forms& forms) {
    MainPresenter& presenter = forms.main->presenter;
    MainWindow& window = forms.main->window;
    presenter.progress = formProgress;
    presenter.translateConfig = [] { formConfig->translate(); };
    presenter.handOverModel = [&forms](ModelPort& port) { handOver(forms, port); };
    presenter.closePath = [&forms] { forms.beginClose(); };
    // The window's close: hidden and the loop ended once the close query lets it go.
    auto close = [&presenter, &window] {
        if (!presenter.FormCloseQuery()) return;
        window.hide();
        QCoreApplication::exit(0);
    };
    presenter.closeQuery = close;
    window.setCloseHandler(close);
    window.setActivateHandler([&presenter] { presenter.FormActivate(); });
}

void makeForms(FormFactory& factory, ModelFactory modelFactory, Forms& forms) {
    formMain = &keep(forms.main, factory.makeMain(std::move(modelFactory)))->presenter;
    formMainWindow = &forms.main->window;
    formMincovka = &keep(forms.coinCount, factory.makeCoinCount())->presenter;
    formInfo = keep(forms.deviceInfo, factory.makeDeviceInfo());
    formOperations = &keep(forms.moneyOperations, factory.makeMoneyOperations())->presenter;
    formConfig = keep(forms.settings, factory.makeSettings());
    formLocation = &keep(forms.location, factory.makeLocation())->presenter;
    formProgress = &keep(forms.progress, factory.makeProgress())->presenter;
    FormPrehlad = keep(forms.summaryOverview, factory.makeSummaryOverview());
    auto window = [&forms](QWidget* form) {
        return forms.operatorWindows.emplace_back(std::make_unique<QtFormWindow>(form)).get();
    };
    formMain->setOperatorWindows(
        {window(&forms.coinCount->window), window(formInfo), window(&forms.moneyOperations->window),
         window(dynamic_cast<QWidget*>(&formConfig->view())), window(&forms.location->window),
         [](int mode) { formOperations->setMode(mode); }});
    connectWindowCommands(forms.main->window, *formMain);
    installTrayCommands(
        forms.main->window, *formMain, [] { return formConfig && formConfig->isSaving(); }, FormPrehlad);
    connectLoad(forms);
}

void applyStyle(const MyIni& style) {
    try {
        const std::string name = style.getString("STYLE", "style", "Glossy");
        platform::qt::StyleManager::trySetStyle(platform::qt::toQString(name), true);
    } catch (const std::exception&) {
        platform::qt::StyleManager::trySetStyle(QStringLiteral("Glossy"), true);
    }
}

// The file log stays installed to the end of the process, past the destructors of static objects.
void installFileLog(const std::string& folder) {
    static FileLog* const log = new FileLog(folder + "/errorLog.txt");
    LogLocator::set(log);
}

class QtTextsObserver final : public Lang::Observer {
  public:
    void update() override { platform::qt::useQtTranslations(QString::fromStdString(Lang::language())); }
};

// A start the settings refuse: shown in a box, and the program ends with the headless bridge's status
// for the same cause (README lists them), so that a caller reads one code from either bridge.
struct SettingsRefused : std::runtime_error {
    SettingsRefused(const std::string& text, int code) : std::runtime_error(text), status(code) {}
    int status;
};
// A value of config.ini outside what it allows, or a settings file that is not the user's own.
constexpr int kSettingsRefusedStatus = 17;
// A [PATHS] folder that fails its check, or a missing answer folder (infoPath).
constexpr int kPathsRefusedStatus = 16;

void runGuardedBlock(FormFactory& factory, QorvClient& device, ModelFactory modelFactory, Forms& forms) {
    const std::string folder = exeDirectory();
    // Read only; written at a normal end, and then only when the style changed.
    const std::string stylePath = folder + "/style.ini";
    MyIni style;
    const platform::SettingsFileRead styleFile = platform::readOwnSettingsFile(stylePath);
    if (styleFile.result == platform::SettingsFileRead::Result::read) {
        std::istringstream in(styleFile.content);
        style.parse(in);
    }
    const std::string styleBefore = style.getString("STYLE", "style", "");
    applyStyle(style);
    makeForms(factory, std::move(modelFactory), forms);
    installFileLog(folder);
    auto storage = std::make_shared<FileConfigStorage>(folder + "/config.ini");
    auto& configuration = forms.configuration;
    configuration.storage = storage;
    configuration.load();
    device.settings().load();
    auto found = zelvo::model::checkSettingsFiles(*storage, device.settings(), folder);
    int refusedStatus = kSettingsRefusedStatus;
    if (found.refusal.empty()) {
        const auto folders = zelvo::model::checkInterfaceFolders(configuration);
        found.warnings.insert(found.warnings.end(), folders.warnings.begin(), folders.warnings.end());
        found.refusal = folders.refusal;
        refusedStatus = kPathsRefusedStatus;
    }
    for (const std::string& text : found.warnings) {
        LogLocator::get().log(code::kOther, text);
        std::cerr << "RX7100N warning: " << text << std::endl;
    }
    if (!found.refusal.empty()) {
        // Refused in a box before the main window opens: nothing runs on a set-up nobody chose, and
        // no settings file is rewritten.
        LogLocator::get().log(code::kOther, found.refusal);
        std::cerr << "RX7100N error: " << found.refusal << std::endl;
        throw SettingsRefused(found.refusal, refusedStatus);
    }
    // Until the model runs, the forms show the settings as loaded.
    forms.main->presenter.configuration = configuration;
    formOperations->setSettings(&configuration);
    formConfig->setSettings(&configuration);
    formConfig->setDevice(&device);
    if (!Lang::setLanguage(configuration.lang)) {
        const std::string text = Lang::missingLanguageText(configuration.lang);
        LogLocator::get().log(code::kOther, text);
        std::cerr << "RX7100N warning: " << text << std::endl;
    }
    // Qt's own texts (standard buttons, dialogs, context menus) follow the language, also when the
    // settings dialog changes it.
    static const auto qtTexts = std::make_shared<QtTextsObserver>();
    Lang::addObserver(qtTexts);
    qtTexts->update();

    forms.main->presenter.endEventLoop = [] { QCoreApplication::exit(0); };
    // The stop signals take the exit command's path.
    platform::qt::SignalBridge stopSignals([](int) {
        if (formMain) formMain->Ukon1Click();
    });
    forms.main->window.show();
    QApplication::exec();
    // However the loop ended, the teardown runs before the end steps; a fatal end skips those.
    forms.tearDown();
    if (forms.main->presenter.fatalEnd) return;

    // A run that changed no setting leaves config.ini as its user wrote it.
    if (!storage->saveChanges(configuration)) LogLocator::get().log(code::kOther, "config.ini was not saved");
    // style.ini after config.ini, as the program always wrote them.
    const std::string styleName = platform::qt::fromQString(platform::qt::StyleManager::activeStyleName());
    if (styleFile.result == platform::SettingsFileRead::Result::missing || styleName != styleBefore) {
        style.setString("STYLE", "style", styleName);
        if (styleFile.result != platform::SettingsFileRead::Result::refused &&
            !platform::writeFileAtomically(stylePath, style.text())) {
            LogLocator::get().log(code::kOther, "style.ini was not saved");
        }
    }
}

}  // namespace

int runShell(FormFactory& factory, QorvClient& device, ModelFactory modelFactory) {
    int argc = 1;
    char name[] = "RX7100N";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RX7100N"));
    // A dialog closed while the main window sits in the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt took the locale from the environment; info.txt, bills and JSON need the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    platform::qt::QtDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    // The forms' device calls wait off this thread, so the windows and the tray keep answering.
    platform::qt::QtDeviceWaiter deviceWaiter;
    platform::setDeviceWaiter(&deviceWaiter);
    platform::qt::installUiScripting(&app);
    platform::qt::useDesignFonts();
    installErrorBoxes();
    int status = 0;
    {
        Forms forms;
        forms.dispatcher = &dispatcher;
        QtBoxes boxes;
        try {
            runGuardedBlock(factory, device, std::move(modelFactory), forms);
        } catch (const SettingsRefused& e) {
            boxes.exception(e.what());
            status = e.status;
        } catch (const std::exception& e) {
            boxes.exception(e.what());
        } catch (...) {
            boxes.exception("");
        }
        dispatcher.stop();
    }
    platform::setDeviceWaiter(nullptr);
    platform::setUiDispatcher(nullptr);
    return status;
}

int runWindowedBridge() {
    // The settings are read by the start and written only by the settings dialog's save.
    QorvConfig qorv{QorvConfig::defaultPath()};
    QorvClient client(qorv);
    FormFactory forms;
    return runShell(forms, client, zelvoModelFactory(client));
}

}  // namespace zelvo::ui
