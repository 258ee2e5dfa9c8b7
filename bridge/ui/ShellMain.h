// The entry routine of the windowed bridge: the application object, the style, the eight forms, the
// file log, the settings and the language, the event loop, and at its end the style and the settings
// written back.
#pragma once

#include <memory>

#include "bridge/ui/MainWindow.h"
#include "bridge/ui/ModelPort.h"
#include "bridge/ui/OperatorForms.h"
#include "bridge/ui/ProgressWindow.h"
#include "bridge/ui/QtServices.h"
#include "bridge/ui/TformConfig.h"
#include "bridge/ui/TformMain.h"
#include "bridge/ui/TformMincovkaWindow.h"
#include "bridge/ui/TformOperationsWindow.h"
#include "bridge/ui/TformProgress.h"
#include "bridge/ui/WindowedBridge.h"

namespace zelvo::ui {

// The main window: its widgets, the services its presenter uses, and the presenter.
struct MainForm {
    explicit MainForm(ModelFactory modelFactory);
    MainWindow window;
    QtBoxes boxes;
    QtTray tray;
    QtShell shell;
    TformMain presenter;
};

// The progress window: its widgets and its presenter.
struct ProgressForm {
    ProgressWindow window;
    TformProgress presenter{window};
};

// Makes the eight forms; the entry calls these in the order of the forms' creation.
class FormFactory {
  public:
    virtual ~FormFactory() = default;
    virtual std::unique_ptr<MainForm> makeMain(ModelFactory modelFactory);
    virtual std::unique_ptr<MincovkaForm> makeMincovka();
    virtual std::unique_ptr<TformInfo> makeInfo();
    virtual std::unique_ptr<OperationsForm> makeOperations();
    virtual std::unique_ptr<TformConfig> makeConfig();
    virtual std::unique_ptr<LocationForm> makeLocation();
    virtual std::unique_ptr<ProgressForm> makeProgress();
    virtual std::unique_ptr<TFormPrehlad> makePrehlad();
};

// The forms while the entry runs; nullptr before they are made and after they are gone.
extern TformMain* formMain;
extern MainWindow* formMainWindow;
extern TformMincovka* formMincovka;
extern TformInfo* formInfo;
extern TformOperations* formOperations;
extern TformConfig* formConfig;
extern TformLocation* formLocation;
extern TformProgress* formProgress;
extern TFormPrehlad* FormPrehlad;

// The tray menu's window commands, the tray's double click and the window's minimise button to the
// presenter's handlers.
void connectWindowCommands(MainWindow& window, TformMain& presenter);

// Runs the bridge with windows on the calling thread, which becomes the user-interface thread; takes no
// arguments. A failure is shown in the exception box (an empty text for one outside std::exception).
// Always 0.
int runShell(FormFactory& forms, ModelFactory modelFactory);

}  // namespace zelvo::ui
