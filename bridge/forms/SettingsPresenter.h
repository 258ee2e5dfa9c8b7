// The settings dialog's presenter: the login, the left column and its eight cards, the captions of the
// running language. Reaches its controls by name through SettingsView; holds no Qt.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/BusinessEntities.h"
#include "bridge/core/Languages.h"
#include "bridge/device/GetVarWrapper.h"
#include "bridge/forms/OpenDialog.h"
#include "bridge/forms/Services.h"
#include "bridge/forms/SettingsView.h"
#include "bridge/model/DeviceLock.h"

namespace zelvo::device {
class QorvClient;
class QorvConfig;
}  // namespace zelvo::device

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

using zelvo::model::ZelvoModel;

class IdentityCard;

// What the dialog asks of the main window.
class ConfigMainWindow {
  public:
    virtual ~ConfigMainWindow() = default;
    // The progress text with the activity indicator running; stopAnimation hides both.
    virtual void animate(const std::string& text) = 0;
    virtual void stopAnimation() = 0;
    // The computer's local IPv4 address as the main window reports it.
    virtual std::string localIPv4Address() = 0;
    // The main window's tray picture, its status display, and listening with its tray picture.
    virtual void setTrayIcon(int /*index*/) {}
    virtual void infoCallback(const zelvo::core::FullInfo& /*info*/) {}
    virtual void setEnabled(bool /*enabled*/) {}
};

// One caption the dialog takes from the language file.
struct ConfigCaption {
    enum class Target { Caption, AttachedLabel };
    std::string key;
    std::string control;
    Target target;
    std::string defaultText;
};

// The dialog's two thread slots: the save alone, and the load, link test and exception switch.
enum class TaskSlot { Save, Task };

// Actions that refuse while a slot is busy.
enum class GuardedAction {
    TestSerial,
    TestDrawer,
    SetTest,
    LoadImport,
    RefreshAuth,
    WriteImport,
    ExceptionSwitch,
    Connection,
    LoadTestMode,
    SendQorvCmd,
    FixReceipt,
    GetErrCode
};

struct Refusal {
    GuardedAction action;
    bool whileSaving;
    bool whileTask;
    bool showsBox;  // false: the action is just ignored
};

// Thrown inside a task when its postings can no longer run (dialog shut down, dispatcher stopped);
// the task then ends quietly.
class TaskStopped : public std::exception {
  public:
    const char* what() const noexcept override { return "settings dialog task stopped"; }
};

class SettingsPresenter {
  public:
    // The view is built with every control; construction then sets the dialog's starting state and
    // registers its language observer (withdrawn again by the destructor).
    SettingsPresenter(std::unique_ptr<SettingsView> view, Boxes& boxes, FileDialog& openDialog1,
                      ConfigMainWindow& mainWindow);
    ~SettingsPresenter();
    SettingsPresenter(const SettingsPresenter&) = delete;
    SettingsPresenter& operator=(const SettingsPresenter&) = delete;

    // The 106 captions: the labels, the edits' attached labels, the speed buttons and the push buttons
    // under their own names, then chbLocalHost and labelQorvReadTout.
    static const std::vector<ConfigCaption>& captionTable();
    // Printer-model entries to printer type numbers, and PPEKK command entries to the variable each
    // reads; both in the order their combo boxes list them.
    static const std::map<std::string, int>& printerTypes();
    static const std::map<std::string, std::string>& ppekkCommands();
    // The value an emptied numeric edit gets back, by the edit's name.
    const std::map<std::string, int>& numericDefaults() const { return numericDefaults_; }

    void setModel(ZelvoModel* model) { model_ = model; }
    // The shell's device client, the one the model runs on: the dialog reads the PPEKK through it and
    // shows its settings (qorvcfg.ini); a save puts the new ones into the model's.
    void setDevice(zelvo::device::QorvClient* client) { device_ = client; }
    // The settings the cards show and a save starts from: the model's once it runs, before that the
    // settings as loaded; none shows the defaults.
    void setSettings(const config::Configuration* settings) { settings_ = settings; }
    const config::Configuration& settings() const;
    // True while a save runs; read by the main window from any thread.
    bool isSaving() const { return saving_.load(); }
    bool slotBusy(TaskSlot slot) const;

    static const std::vector<Refusal>& refusalTable();
    // The guard of an action: true when it must not run now, after the "stillSaving" box where the
    // table shows one.
    bool refuses(GuardedAction action);

    // Starts a task from the user-interface thread into an empty slot: the progress text (none when
    // empty), the listed controls disabled, then `body` on a thread of its own. Once the body has
    // ended (an exception shown in the error box), one posting joins the thread, empties the slot and
    // runs `end` on the user-interface thread. False when the slot is busy or the dialog shut down.
    bool startTask(TaskSlot slot, const std::string& progress, const std::vector<std::string>& disable,
                   std::function<void()> body, std::function<void()> end);
    // From a task's thread: runs `posting` on the user-interface thread and waits for it; its
    // exception comes back. TaskStopped once the dialog shut down or the dispatcher stopped. Runs at
    // once on the user-interface thread.
    void post(std::function<void()> posting);
    // Refuses new tasks, turns later postings into no-ops and waits for the recorded threads. Called
    // on the user-interface thread before the model goes.
    void shutdown();
    void translate();
    // Shows the dialog modally, or brings it to the front when it is already shown.
    void open();

    SettingsView& view() { return *view_; }
    ZelvoModel* model() const { return model_; }
    const config::UserAccounts& workingUsers() const { return workingUsers_; }
    const std::string& lastIpEdit() const { return lastIpEdit_; }
    bool cardsLoaded() const { return cardsLoaded_; }

    // Handlers of the form and its controls; a sender is a control's name, empty for none.
    void FormShow();
    // False while a save runs: the close then takes effect after the save's completion.
    bool FormClose();
    void FormDestroy();
    void FormKeyDown(int& key);
    void btnListenerClick(const std::string& sender);
    void btnConnectionClick(const std::string& sender);
    void btnTcpServerClick(const std::string& sender);
    void btnHeaderFooterClick(const std::string& sender);
    void btnEkasaUserClick();
    void btnEkasaImportClick();
    void cpanelConfigCardChange(const std::string& previousCard, const std::string& nextCard);
    void comboLangSelect();
    void comboUserNameChange();
    void timerImgTimer();

    // Login panel and users card.
    void buttonLogInClick();
    void editLoginPassKeyPress(int& key);
    void comboLoginNameKeyPress(int& key);
    // Focus leaving comboLoginName or comboUserName (the sender).
    void comboLoginNameExit(const std::string& sender);
    void Button2MouseDown();
    void Button2MouseUp();
    // A right switch clicked by the operator (the sender); a switch set from code raises nothing.
    void swConnectionClick(const std::string& sender);
    // Leaving the password box stores the digest of its text, or refuses a text the model cannot take.
    void editUserPassExit();
    void applyRights(const config::UserAccount& user);
    const config::UserAccount* loggedUser() const { return loggedUser_; }

    void loadUsers();

    // ---- expert card (SettingsPresenterExpert.cpp) ----
    // swTest and btnSetTest's caption from the model's test mode; nothing while a save runs.
    void loadTestMode();
    // Asks for the opposite of the model's test mode; the caption only shows it.
    void btnSetTestClick(const std::string& sender = {});
    void btnTestDrawerClick(const std::string& sender = {});
    // An item chosen or a typed name confirmed: the dialog closes, then the style applies.
    void comboStyleChange(const std::string& sender = {});
    void btnFixReceiptClick(const std::string& sender = {});
    // The PPEKK's error variable, raw, into editFixReceipt.
    void btnGetErrCodeClick(const std::string& sender = {});

    // ---- saving (SettingsPresenterSave.cpp) ----
    // Reads every card at the press; a value that does not convert focuses its box and starts nothing.
    void btnSaveConfigClick(const std::string& sender = {});
    void btnSaveConfigMouseUp();
    // Each reads one card into the new settings; BadSetting for a value that cannot be stored. The
    // device client's values become steps of `device`, run by the reload once no bill is in work.
    using DeviceSteps = std::vector<std::function<void(zelvo::device::QorvConfig&)>>;
    void saveEKv7100(config::Configuration& next, DeviceSteps& device);
    void saveMailCard(config::Configuration& next);
    void saveExpertCard(config::Configuration& next);
    void saveFilesCard(config::Configuration& next);
    void saveConnectCard(DeviceSteps& device);
    void saveIdCard(config::Configuration& next);
    struct BadSetting {
        std::string control;
        std::string message;
    };
    // Tenders and VAT rates: written into the device at once, refused while a save runs.
    void btnSetTendersClick(const std::string& sender = {});
    void btnTenderDefaultClick(const std::string& sender = {});
    void btnSaveDphClick(const std::string& sender = {});
    // The save thread's body: the reload with the new settings, then the main window's refresh. False
    // after a failure, which it has shown.
    bool runSave(config::Configuration next, const DeviceSteps& device);
    // labelSaved for the interval of timerImg.
    void showSaved();

    // The one open-file dialog its file pickers share.
    OpenDialog& OpenDialog1() { return sharedOpenDialog_; }
    // The E-Kasa card's operations.
    IdentityCard& identityCard() { return *identityCard_; }
    // Files and TCP server cards: paths, the window message, the peer list and the numeric edits.
    // The edits whose emptied text editTcpPortExit gives back (numericDefaults, else "0").
    static const std::vector<std::string>& numericEdits();
    void btnRegisterMsgClick();
    void btnInputDialClick();
    void btnOutputDialClick();
    void btnInfoDialClick();
    void btnAddIpClick();
    void btnDeleteIpClick();
    // The check box of a row of listViewTcpServer changed.
    void listViewTcpServerItemChecked(int row);
    // Focus leaving editTcpIpv4 or editTcpIpv6 (the sender).
    void editTcpIpv6Exit(const std::string& sender);
    // Focus leaving one of numericEdits (the sender).
    void editTcpPortExit(const std::string& sender);
    // Focus leaving editHttpResTime; ConversionError for a text that is no whole number, kept as it is.
    void editHttpResTimeExit();
    // ---- connection card (SettingsPresenterConnection.cpp) ----
    // What the connection test takes from the card, copied before anything is disabled.
    struct PpekkTestData {
        std::string address;
        bool localhost = false;
        std::string port;
        std::optional<int> printerType;  // none: the combo shows no entry of printerTypes
        bool graphicHeader = false;
        int baud = 0;
        int connTimeout = 0;
        int readTimeout = 0;
        int startupDelay = 0;
    };
    void btnTestSerialClick();
    // Focus entering comboComPort: the port list anew, the selection kept by position.
    void comboComPortEnter();
    void editTcpIpExit();
    void btnSendQorvCmdClick();
    // The test's body on its own thread; every failure ends as a failed test.
    void runPpekkTest(const PpekkTestData& data);
    void finishPpekkTest(const zelvo::device::FmInfo& info, const std::string& error);
    void showPpekkTestResult(const zelvo::device::FmInfo& info, const std::string& error);

    // ---- exception-mode switch (SettingsPresenterException.cpp) ----
    // The operator turned swException: the state it now shows goes to the PPEKK on the task slot.
    void swExceptionClick();
    // The task's body: every failure is shown in the error box and ends as a refused change.
    void runExceptionSwitch(bool on);
    void finishExceptionSwitch(bool on, bool ok);
    // On the user-interface thread: a refused change puts the switch back.
    void showExceptionSwitchResult(bool on, bool ok);

    // ---- print settings card (SettingsPresenterConnection.cpp) ----
    // Focus entering a memo (the sender): it receives the sequence presets from then on.
    void memoCustomHeaderEnter(const std::string& sender);
    void comboCustomSeqChange();
    // Focus leaving the print width edits: an empty one gets its default back.
    void editOutWidthExit(const std::string& sender);
    void editSumOutWidthExit(const std::string& sender);
    // Fills the print settings, header and footer, sequences, barcode and tender names; on the loader
    // thread, the tender names from the device when `fromDevice` and it answers.
    void loadEKv7100(bool fromDevice);
    // "0x02,0x01,0x28,0x02" for 2, 1, 40, 2.
    static std::string barcodeText(const std::array<std::int32_t, 4>& params);
    const std::string& seqTargetMemo() const { return seqTargetMemo_; }

    // ---- loading the cards (SettingsPresenterLoad.cpp) ----
    // On the user-interface thread, from config.ini and qorvcfg.ini.
    void loadFilesCard();
    void loadConnectCard();
    void loadMailCard();
    void loadExpertCard();
    // On any thread; the device's values when `connected` and it answers, else the stored ones.
    void loadDphCard(bool connected);
    void loadIdCard(bool connected);
    // The loader thread's body: the device check under the model's device lock, then the three cards.
    void runLoader();
    // Later showings' loader: the identity card alone, with the same device check.
    void runIdCardLoader();

  private:
    // The client setDevice gave; std::logic_error before one was given.
    zelvo::device::QorvClient& device() const;
    // The box for a password with a character the code page lacks.
    void refusePassword();
    // The identity card's fill from the eKasa settings and the payer flag; user-interface thread.
    void fillIdCard(bool payer);
    // A stored multi-line text as memo lines.
    static std::vector<std::u16string> memoLines(const std::string& windows1250);
    // The model's device lock for the loader, waited for up to the link's read time-out; `connected`
    // tells whether the device answers.
    model::DeviceLock::Hold holdDevice(bool& connected);
    void addMemoLine(const std::string& memo, const std::string& line);

    std::unique_ptr<SettingsView> view_;
    Boxes& boxes_;
    FileDialog& openDialog1_;
    ConfigMainWindow& mainWindow_;

    std::string loadedFromIniText_;
    std::string loadedFromChduText_;
    bool cardsLoaded_ = false;
    config::UserAccount* loggedUser_ = nullptr;
    ZelvoModel* model_ = nullptr;
    zelvo::device::QorvClient* device_ = nullptr;
    const config::Configuration* settings_ = nullptr;
    std::string lastIpEdit_;
    std::string seqTargetMemo_;
    std::map<std::string, int> numericDefaults_;
    config::UserAccounts workingUsers_{};
    std::shared_ptr<core::Lang::Observer> languageObserver_;

    struct TaskShared;
    void finishTask(TaskSlot slot, const std::function<void()>& end);
    std::thread& slotThread(TaskSlot slot) { return slot == TaskSlot::Save ? saveThread_ : taskThread_; }

    std::shared_ptr<TaskShared> shared_;
    std::thread saveThread_;
    std::thread taskThread_;
    std::atomic<bool> saving_{false};
    bool closePending_ = false;
    OpenDialog sharedOpenDialog_{openDialog1_};
    std::unique_ptr<IdentityCard> identityCard_;
};

}  // namespace zelvo::forms
