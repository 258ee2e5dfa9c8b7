/*
 * Carries out the commands of the tray menu. installTrayCommands creates a holder owned by the
 * main window, and connectTrayCommands ties menu entries to handlers by object name. Handlers that
 * need the model fetch it from the presenter at each click and, apart from STOPPPEKK1Click, do
 * nothing when there is none; several first refuse while a save runs. Failures go to the error box
 * or, for document corrections, to the log.
 */
#include "bridge/ui/TrayCommands.h"

#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "bridge/core/Codes.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/core/QorvException.h"
#include "bridge/device/PpekkProcess.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/QtServices.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/Guarded.h"

using zelvo::core::exeDirectory;
using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

using zelvo::forms::ErrorUi;
using zelvo::forms::MainPresenter;
using zelvo::forms::ModelPort;
using zelvo::forms::Tray;
namespace texts = zelvo::forms::texts;

namespace zelvo::ui {

namespace {

constexpr const char* kBoxTitle = "RX7100";
constexpr std::int16_t kLogged = code::kOther;
// The dated correction is sent at most this often.
constexpr int kDatedCorrectionAttempts = 2;

std::string tr(const texts::Message& message) { return Lang::tr(message.key, message.english); }

// An FmException is logged under its own code; any other exception gets the general code kLogged.
void logFailure(const std::exception& failure) {
    const auto* fm = dynamic_cast<const FmException*>(&failure);
    LogLocator::get().log(fm ? fm->code() : kLogged, failure.what());
}

}  // namespace

// The lambda reads main_ only when called, so it can be set up before main_ is. It captures this,
// so the object has to stay where it was built.
TrayCommands::TrayCommands(MainPresenter& main, std::function<bool()> isSaving)
    : checkPpekkReady([this] { return main_.checkPpekkReady(); }),
      main_(main),
      isSaving_(std::move(isSaving)) {}

// Returns true after telling the user that a save is running. Without an isSaving_ function
// nothing is refused. Callers test this before the model, so the message appears even when there
// is no model.
bool TrayCommands::refusedWhileSaving() {
    if (!isSaving_ || !isSaving_()) return false;
    main_.boxes().information(kBoxTitle, tr(texts::kStillSaving));
    return true;
}

std::string TrayCommands::supportToolPath() { return exeDirectory() + "/remsup"; }

void TrayCommands::Servisnpodpora1Click() {
    // Only the program folder's own tool runs: a file dropped into the current folder never does.
    const std::string tool = supportToolPath();
    // With an error code, a missing file gives false instead of an exception. The regular-file
    // test is needed because a directory can also pass the X_OK check. If either test fails, the
    // download page opens instead.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(tool, ignored) && ::access(tool.c_str(), X_OK) == 0)
        main_.shell().startProgram(tool, {});
    else
        main_.shell().openAddress(texts::kSupportToolDownload);
}

void TrayCommands::Kpiaposledndoklad1Click() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    // Only FmException is shown here; other exceptions leave the handler and reach the guarded
    // wrapper set in connectTrayCommands.
    try {
        model->printLastReceiptCopy();
    } catch (const FmException&) {
        main_.error(std::current_exception());
    }
}

// Reads the printer status again on request. Nothing on screen changes until the save, model and
// readiness checks have passed.
void TrayCommands::PripojenieKV71001Click() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    if (!checkPpekkReady()) return;
    Tray& tray = main_.tray();
    tray.setIconIndex(0);
    tray.showBalloon(tr(texts::kTrayConnecting), tr(texts::kPrinterConnected));
    try {
        // Not into info.txt: a bill handed over while the PPEKK was down waits for its own answer there.
        main_.infoCallback(model->tryReadStatus());
    } catch (const FmException&) {
        main_.error(std::current_exception());
    }
    // Also reached after a failed status read, since the catch does not return: the database is
    // opened and the window enabled either way.
    model->openSalesDatabase();
    main_.setEnabled(true);
}

void TrayCommands::linkZelvoClick() { main_.shell().openAddress(texts::kMakerPage); }

void TrayCommands::Overeniedokladu1Click() { main_.shell().openAddress(texts::kReceiptVerificationPage); }

void TrayCommands::Otvoreniezsuvky1Click() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    model->openDrawer();
}

void TrayCommands::mitemPrintOffClick() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    try {
        model->printOfflineReceipts();
    } catch (const std::exception&) {
        ErrorUi::showException(std::current_exception());
    }
}

// Uses positions 0, 1, 2, 5 and 6 of the 11 values. The last line has no line break, so
// CHDUInfo1Click starts its own addition with one.
std::ostream& TrayCommands::chduInfoText(std::ostream& out, const std::array<std::string, 11>& info) {
    out << "name:\t\t" << info[0] << "\r\n";
    out << "version:\t\t" << info[1] << "\r\n";
    out << "last receipt:\t" << info[2] << "\r\n";
    out << "capacity:\t\t" << info[5] << "\r\n";
    out << "free capacity:\t" << info[6];
    return out;
}

void TrayCommands::CHDUInfo1Click() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    try {
        // The text is completed before the box opens, so if either query fails the user sees the
        // error alone and no half-filled box.
        std::ostringstream text;
        chduInfoText(text, model->getChduInfo());
        text << "\r\nOffline count: ";
        text << model->getOfflineReceiptCount();
        main_.boxes().message(text.str());
    } catch (...) {
        main_.error(std::current_exception());
    }
}

void TrayCommands::Zruparagon1Click() {
    if (ModelPort* model = main_.modelPort()) model->destroyParagon();
}

// With no model to ask, the process is stopped directly, so the command works in both cases.
void TrayCommands::STOPPPEKK1Click() {
    if (ModelPort* model = main_.modelPort())
        model->killPpekk();
    else
        zelvo::device::killPpekk();
}

void TrayCommands::mitemSendOffClick() {
    ModelPort* model = main_.modelPort();
    if (refusedWhileSaving() || !model) return;
    try {
        model->sendOfflineReceipts();
    } catch (const std::exception&) {
        ErrorUi::showException(std::current_exception());
    }
}

void TrayCommands::Synchronize1Click() {
    ModelPort* model = main_.modelPort();
    if (!model) return;
    // Pending invalid receipts have to be corrected first; until then the command shows the
    // message and synchronizes nothing.
    if (model->hasInvalidReceiptsPending()) {
        main_.boxes().message(W1250("Vykonajte opravu dokladu pred synchronizáciou").str());
        return;
    }
    try {
        model->synchronizeSales();
        main_.boxes().message(W1250("Synchronizácia dokončená").str());
    } catch (const std::exception&) {
        main_.error(std::current_exception());
    }
}

// Writes local time as day, month, four-digit year, hour, minute and second without separators.
// Day 5 of month 3 at 14:07:09 gives 0503, the year, then 140709: 14 characters, well within the
// buffer.
std::string TrayCommands::correctionStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const std::size_t size = std::strftime(text, sizeof text, "%d%m%Y%H%M%S", &local);
    return std::string(text, size);
}

// Makes one undated correction and then a dated one. A failure of the first is logged and does not
// prevent the second.
void TrayCommands::OpravaDokladu1Click() {
    ModelPort* model = main_.modelPort();
    if (!model) return;
    // The operator sees nothing of either correction; the log keeps why one failed.
    try {
        model->correctDocument("");
    } catch (const std::exception& e) {
        logFailure(e);
    }
    for (int attempt = 0; attempt < kDatedCorrectionAttempts; ++attempt) {
        try {
            // The stamp is taken anew for each attempt. The first success returns, so the second
            // attempt runs only after a failure.
            model->correctDocument(correctionStamp(now()));
            return;
        } catch (const std::exception& e) {
            logFailure(e);
        }
    }
}

// Shared body of the three report commands, which differ only in the model operation passed as a
// member pointer. That operation must take no arguments and return nothing.
void TrayCommands::report(void (ModelPort::*operation)()) {
    ModelPort* model = main_.modelPort();
    if (!model) return;
    try {
        (model->*operation)();
    } catch (const std::exception&) {
        main_.error(std::current_exception());
    }
}

void TrayCommands::menuItemXReportClick() { report(&ModelPort::printIntermediateReport); }

void TrayCommands::menuItemDailyReportClick() { report(&ModelPort::printDailyReport); }

void TrayCommands::menuItemMonthlyReportClick() { report(&ModelPort::printMonthlyReport); }

void TrayCommands::menuItemPrehladyClick() {
    // Ignored while the program is still loading, and when no overview window was given to
    // installTrayCommands.
    if (main_.loading.load() || !overview) return;
    // A window already open is brought forward rather than shown modally a second time.
    if (overview->isVisible())
        overview->restoreAndFocus();
    else
        overview->showModal();
}

namespace {

// A label that runs its handler when clicked, as a link does.
class LabelClick final : public QObject {
  public:
    // The label becomes the parent and deletes this object with itself, so connectTrayCommands can
    // create it without keeping a pointer.
    LabelClick(QLabel* label, std::function<void()> handler) : QObject(label), handler_(std::move(handler)) {
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts on the release of any mouse button. The event is then passed on, so the label still
        // handles it as usual.
        if (event->type() == QEvent::MouseButtonRelease) platform::qt::runGuarded(handler_);
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> handler_;
};

}  // namespace

// The names must match the object names in the tray menu, because findChild returns null for an
// unknown one. The connections hold a reference to commands, which therefore has to live as long
// as they can fire.
void connectTrayCommands(MainWindow& window, TrayCommands& commands) {
    struct Item {
        const char* name;
        void (TrayCommands::*handler)();
    };
    static constexpr Item kItems[] = {
        {"Servisnpodpora1", &TrayCommands::Servisnpodpora1Click},
        {"Kpiaposledndoklad1", &TrayCommands::Kpiaposledndoklad1Click},
        {"PripojenieKV71001", &TrayCommands::PripojenieKV71001Click},
        {"Overeniedokladu1", &TrayCommands::Overeniedokladu1Click},
        {"Otvoreniezsuvky1", &TrayCommands::Otvoreniezsuvky1Click},
        {"mitemPrintOff", &TrayCommands::mitemPrintOffClick},
        {"CHDUInfo1", &TrayCommands::CHDUInfo1Click},
        {"Zruparagon1", &TrayCommands::Zruparagon1Click},
        {"STOPPPEKK1", &TrayCommands::STOPPPEKK1Click},
        {"mitemSendOff", &TrayCommands::mitemSendOffClick},
        {"Synchronize1", &TrayCommands::Synchronize1Click},
        {"OpravaDokladu1", &TrayCommands::OpravaDokladu1Click},
        {"menuItemXReport", &TrayCommands::menuItemXReportClick},
        {"menuItemDailyReport", &TrayCommands::menuItemDailyReportClick},
        {"menuItemMonthlyReport", &TrayCommands::menuItemMonthlyReportClick},
        {"menuItemPrehlady", &TrayCommands::menuItemPrehladyClick},
    };
    for (const Item& item : kItems) {
        QAction* action = window.trayMenu()->findChild<QAction*>(QString::fromLatin1(item.name));
        QObject::connect(
            action, &QAction::triggered, &window,
            platform::qt::guarded([&commands, handler = item.handler] { (commands.*handler)(); }));
    }
    for (const char* name : {"Label21", "labelLoading"}) {
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
        new LabelClick(label, [&commands] { commands.linkZelvoClick(); });
    }
}

namespace {

// Keeps the shell's commands and the overview's window as long as the main window lives.
class CommandsHolder final : public QObject {
  public:
    CommandsHolder(MainWindow& window, MainPresenter& main, std::function<bool()> isSaving, QWidget* overview)
        : QObject(&window), commands(main, std::move(isSaving)), overviewWindow(overview) {
        // The pointer leads to a member of this same holder, so the commands and the window they
        // show live equally long.
        if (overview) commands.overview = &overviewWindow;
    }
    TrayCommands commands;
    QtFormWindow overviewWindow;
};

}  // namespace

TrayCommands& installTrayCommands(MainWindow& window, MainPresenter& main, std::function<bool()> isSaving,
                                  QWidget* overview) {
    // The main window is the holder's parent and deletes it, so the returned reference is valid
    // only as long as that window exists.
    auto* holder = new CommandsHolder(window, main, std::move(isSaving), overview);
    connectTrayCommands(window, holder->commands);
    return holder->commands;
}

}  // namespace zelvo::ui
