#include "bridge/ui/ShellMain.h"

#include <QAction>
#include <QApplication>
#include <clocale>
#include <optional>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/FileLog.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/MyIni.h"
#include "bridge/core/Paths.h"
#include "bridge/ui/TformConfigWindow.h"
#include "bridge/ui/TrayCommands.h"
#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/TrayHost.h"
#include "platform/qt/UiScripting.h"

namespace zelvo::ui {

TformMain* formMain = nullptr;
MainWindow* formMainWindow = nullptr;
TformMincovka* formMincovka = nullptr;
TformInfo* formInfo = nullptr;
TformOperations* formOperations = nullptr;
TformConfig* formConfig = nullptr;
TformLocation* formLocation = nullptr;
TformProgress* formProgress = nullptr;
TFormPrehlad* FormPrehlad = nullptr;

MainForm::MainForm(ModelFactory modelFactory)
    : tray(window.trayHost()), presenter(window, boxes, tray, shell, std::move(modelFactory)) {}

std::unique_ptr<MainForm> FormFactory::makeMain(ModelFactory modelFactory) {
    return std::make_unique<MainForm>(std::move(modelFactory));
}
std::unique_ptr<MincovkaForm> FormFactory::makeMincovka() { return std::make_unique<MincovkaForm>(); }
std::unique_ptr<TformInfo> FormFactory::makeInfo() { return std::make_unique<TformInfo>(); }
std::unique_ptr<OperationsForm> FormFactory::makeOperations() { return std::make_unique<OperationsForm>(); }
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
};

}  // namespace

std::unique_ptr<TformConfig> FormFactory::makeConfig() {
    static QtBoxes boxes;
    static QtFileDialog openDialog;
    static MainWindowProgress progress;
    return std::make_unique<TformConfig>(std::make_unique<TformConfigWindow>(), boxes, openDialog, progress);
}
std::unique_ptr<LocationForm> FormFactory::makeLocation() { return std::make_unique<LocationForm>(); }
std::unique_ptr<ProgressForm> FormFactory::makeProgress() { return std::make_unique<ProgressForm>(); }
std::unique_ptr<TFormPrehlad> FormFactory::makePrehlad() { return std::make_unique<TFormPrehlad>(); }

void connectWindowCommands(MainWindow& window, TformMain& presenter) {
    auto on = [&window](const char* name, std::function<void(QAction*)> handler) {
        QAction* item = window.trayMenu()->findChild<QAction*>(QString::fromLatin1(name));
        QObject::connect(item, &QAction::triggered, &window,
                         [item, handler] { platform::qt::runGuarded([&] { handler(item); }); });
    };
    on("Konfigurcia1", [&presenter](QAction*) { presenter.Konfigurcia1Click(); });
    on("Poloha1", [&presenter](QAction*) { presenter.Poloha1Click(); });
    on("Mincovka1", [&presenter](QAction*) { presenter.Mincovka1Click(); });
    on("Info1", [&presenter](QAction*) { presenter.Info1Click(); });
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
    std::unique_ptr<MincovkaForm> mincovka;
    std::unique_ptr<TformInfo> info;
    std::unique_ptr<OperationsForm> operations;
    std::unique_ptr<TformConfig> config;
    std::unique_ptr<LocationForm> location;
    std::unique_ptr<ProgressForm> progress;
    std::unique_ptr<TFormPrehlad> prehlad;
    // The windows whose Enabled the main window switches.
    std::vector<std::unique_ptr<QtFormWindow>> operatorWindows;

    ~Forms() {
        if (config) config->shutdown();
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
};

template <typename T>
T* keep(std::unique_ptr<T>& slot, std::unique_ptr<T> made) {
    slot = std::move(made);
    return slot.get();
}

void makeForms(FormFactory& factory, ModelFactory modelFactory, Forms& forms) {
    formMain = &keep(forms.main, factory.makeMain(std::move(modelFactory)))->presenter;
    formMainWindow = &forms.main->window;
    formMincovka = &keep(forms.mincovka, factory.makeMincovka())->presenter;
    formInfo = keep(forms.info, factory.makeInfo());
    formOperations = &keep(forms.operations, factory.makeOperations())->presenter;
    formConfig = keep(forms.config, factory.makeConfig());
    formLocation = &keep(forms.location, factory.makeLocation())->presenter;
    formProgress = &keep(forms.progress, factory.makeProgress())->presenter;
    FormPrehlad = keep(forms.prehlad, factory.makePrehlad());
    auto window = [&forms](QWidget* form) {
        return forms.operatorWindows.emplace_back(std::make_unique<QtFormWindow>(form)).get();
    };
    formMain->setOperatorWindows(
        {window(&forms.mincovka->window), window(formInfo), window(&forms.operations->window),
         window(dynamic_cast<QWidget*>(&formConfig->view())), window(&forms.location->window),
         [](int mode) { formOperations->setMode(mode); }});
    connectWindowCommands(forms.main->window, *formMain);
    installTrayCommands(
        forms.main->window, *formMain, [] { return formConfig && formConfig->isSaving(); }, FormPrehlad);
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

void runGuardedBlock(FormFactory& factory, ModelFactory modelFactory, Forms& forms, QApplication& app) {
    const std::string folder = exeDirectory();
    MyIni style(folder + "/style.ini");
    applyStyle(style);
    makeForms(factory, std::move(modelFactory), forms);
    installFileLog(folder);
    configuration.storage = std::make_shared<FileConfigStorage>(folder + "/config.ini");
    configuration.load();
    Lang::setLanguage(configuration.lang);

    // Until the close query of the tray's exit exists, closing the main window ends the loop.
    forms.main->window.setCloseHandler([&app, &forms] {
        forms.main->window.hide();
        app.quit();
    });
    forms.main->presenter.endEventLoop = [] { QCoreApplication::exit(0); };
    forms.main->window.show();
    app.exec();
    // A fatal error ended the loop: no end steps.
    if (forms.main->presenter.fatalEnd) return;

    style.setString("STYLE", "style",
                    platform::qt::fromQString(platform::qt::StyleManager::activeStyleName()));
    if (!configuration.save()) LogLocator::get().log(-999, "config.ini was not saved");
}

}  // namespace

int runShell(FormFactory& factory, ModelFactory modelFactory) {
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
    platform::qt::installUiScripting(&app);
    {
        Forms forms;
        QtBoxes boxes;
        try {
            runGuardedBlock(factory, std::move(modelFactory), forms, app);
        } catch (const std::exception& e) {
            boxes.exception(e.what());
        } catch (...) {
            boxes.exception("");
        }
        dispatcher.stop();
    }
    platform::setUiDispatcher(nullptr);
    return 0;
}

int runWindowedBridge() {
    FormFactory forms;
    return runShell(forms, zelvoModelFactory());
}

}  // namespace zelvo::ui
