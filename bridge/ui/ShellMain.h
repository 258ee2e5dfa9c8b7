// The entry routine of the windowed bridge: the application object, the style, the eight forms, the
// file log, the settings and the language, the event loop, and at its end the style and the settings
// written back.
#pragma once

#include <memory>

#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/ModelPort.h"
#include "bridge/forms/ProgressPresenter.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/ui/CoinCountWindow.h"
#include "bridge/ui/DeviceInfoWindow.h"
#include "bridge/ui/LocationWindow.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/MoneyOperationsWindow.h"
#include "bridge/ui/ProgressWindow.h"
#include "bridge/ui/QtServices.h"
#include "bridge/ui/SummaryOverviewWindow.h"
#include "bridge/ui/WindowedBridge.h"

namespace zelvo::ui {

// The main window: its widgets, the services its presenter uses, and the presenter.
struct MainForm {
    explicit MainForm(forms::ModelFactory modelFactory);
    MainWindow window;
    QtBoxes boxes;
    QtTray tray;
    QtShell shell;
    forms::MainPresenter presenter;
};

// The progress window: its widgets and its presenter.
struct ProgressForm {
    ProgressWindow window;
    forms::ProgressPresenter presenter{window};
};

// Makes the eight forms; the entry calls these in the order of the forms' creation.
class FormFactory {
  public:
    virtual ~FormFactory() = default;
    virtual std::unique_ptr<MainForm> makeMain(forms::ModelFactory modelFactory);
    virtual std::unique_ptr<CoinCountForm> makeCoinCount();
    virtual std::unique_ptr<DeviceInfoWindow> makeDeviceInfo();
    virtual std::unique_ptr<MoneyOperationsForm> makeMoneyOperations();
    virtual std::unique_ptr<forms::SettingsPresenter> makeSettings();
    virtual std::unique_ptr<LocationForm> makeLocation();
    virtual std::unique_ptr<ProgressForm> makeProgress();
    virtual std::unique_ptr<SummaryOverviewWindow> makeSummaryOverview();
};

// The forms while the entry runs; nullptr before they are made and after they are gone.
extern forms::MainPresenter* formMain;
extern MainWindow* formMainWindow;
extern forms::CoinCountPresenter* formMincovka;
extern DeviceInfoWindow* formInfo;
extern forms::MoneyOperationsPresenter* formOperations;
extern forms::SettingsPresenter* formConfig;
extern forms::LocationPresenter* formLocation;
extern forms::ProgressPresenter* formProgress;
extern SummaryOverviewWindow* FormPrehlad;

// The tray menu's window commands, the tray's double click and the window's minimise button to the
// presenter's handlers.
void connectWindowCommands(MainWindow& window, forms::MainPresenter& presenter);

// Runs the bridge with windows on the calling thread, which becomes the user-interface thread; takes no
// arguments. A failure is shown in the exception box (an empty text for one outside std::exception).
// Always 0. `device` is the device client the settings dialog and the model use: its settings are
// loaded from their file at start.
int runShell(FormFactory& factory, zelvo::device::QorvClient& device, forms::ModelFactory modelFactory);

}  // namespace zelvo::ui
