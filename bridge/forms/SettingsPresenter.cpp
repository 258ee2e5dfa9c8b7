/*
 * Runs the settings dialog against a view that knows its controls by name: login, rights,
 * captions, cards and background work. Account edits go into workingUsers_, a copy of the
 * configuration's accounts that is taken afresh when the dialog is shown with a model set. Slow
 * work goes through startTask(), one thread per slot; post() lets such a thread run a closure on
 * the user-interface thread and wait for it, and finishTask() joins the thread there, which frees
 * the slot. shutdown() raises the stopping flag in TaskShared, which postings check under its
 * mutex before they touch the dialog, and then joins both threads.
 */
#include "bridge/forms/SettingsPresenter.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>

#include "bridge/device/QorvClient.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/IdentityCard.h"
#include "bridge/identity/OpenSSLv2.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/Dispatcher.h"

using zelvo::config::UserAccount;

namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

// Each name serves captionTable() as control name, translation key and default text alike. The
// array size must match the list: a larger one would leave null pointers at the end, and the table
// builds strings from them.
constexpr std::array<const char*, 54> kLabels{"labelLang",
                                              "labelAccessControl",
                                              "labelDeleteControl",
                                              "labelMsgId",
                                              "labelAppId",
                                              "labelDebug",
                                              "labelMsg",
                                              "labelInputTimer",
                                              "labelStartUpDelay",
                                              "labelException",
                                              "labelReleaseInput",
                                              "labelDelInput",
                                              "labelCopyInput",
                                              "labelCurrencies",
                                              "labelConnection",
                                              "labelEKasa",
                                              "labelVats",
                                              "labelEmail",
                                              "labelRound",
                                              "labelUsers",
                                              "labelExpert",
                                              "labelListener",
                                              "labelDelInfo",
                                              "labelTest",
                                              "labelSkuba",
                                              "labelUseTcpListener",
                                              "labelListenerPort",
                                              "labelListenerAddres",
                                              "labelFilterAddress",
                                              "labelListenerInactivity",
                                              "labelListenerTimeout",
                                              "labelName",
                                              "labelPass",
                                              "labelWrongPass",
                                              "labelOfflineMsg",
                                              "labelCalcSum",
                                              "labelPayer",
                                              "labelPortable",
                                              "labelEKV7100",
                                              "labelHeader",
                                              "labelFooter",
                                              "labelOpenDrw",
                                              "labelFontBold",
                                              "labelFontHigh",
                                              "labelFontNorm",
                                              "labelPrnInit",
                                              "labelTenders",
                                              "labelOutWidth",
                                              "labelSum",
                                              "labelOutSumWidth",
                                              "labelLogin",
                                              "labelLoginPass",
                                              "labelLoginName",
                                              "labelBillCopy"};
// These captions go to the label attached to the edit, because setText() on the edit itself would
// overwrite what the operator has entered there.
constexpr std::array<const char*, 18> kLabelledEdits{
    "editCertPass",  "editDph1",      "editDph2",      "editDph3",     "editDph5",       "editDph4",
    "editAuthPath",  "editIdPath",    "editTcpIp",     "editInfoPath", "editOutputPath", "editBillPath",
    "edKoeficient1", "edKoeficient2", "edKoeficient3", "edValidNum1",  "edValidNum2",    "edValidNum3"};
constexpr std::array<const char*, 15> kSpeedButtons{
    "btnUser",       "btnRound",     "btnKv7100",          "btnDphEmail",    "btnEKasa",
    "btnConnection", "btnListener",  "btnEKv7100Settings", "btnTenders",     "btnHeaderFooter",
    "btnFiles",      "btnTcpServer", "btnEkasaUser",       "btnEkasaImport", "btnExpert"};
constexpr std::array<const char*, 17> kPushButtons{
    "btnSaveDph",     "btnSetTest",      "btnRoundSet",   "btnInputDial",  "btnDeleteIp",    "btnAddIp",
    "btnListAuth",    "btnListIdentify", "btnLoadImport", "buttonLogin",   "btnRefreshAuth", "btnWriteImport",
    "btnRegisterMsg", "btnSaveConfig",   "btnInfoDial",   "btnOutputDial", "btnTestDrawer"};

// The users card's right switches; a switch's Tag is its right's number, 1 to 9.
constexpr std::array<const char*, 9> kRightSwitches{"swFiles", "swConnection", "swEKasa",
                                                    "swDPH",   "swEmail",      "swRound",
                                                    "swUsers", "swExpert",     "swKv7100Right"};

// Must pair numbers and fields exactly as rightField() does: comboUserNameChange() shows a right
// through this function and swConnectionClick() stores it through the other, so a difference would
// show one right and change another. An unknown number reads as not granted.
bool right(const UserAccount& user, int number) {
    switch (number) {
        case 1:
            return user.listener;
        case 2:
            return user.connection;
        case 3:
            return user.ekasa;
        case 4:
            return user.dph;
        case 5:
            return user.email;
        case 6:
            return user.round;
        case 7:
            return user.users;
        case 8:
            return user.expert;
        case 9:
            return user.kv7100;
        default:
            return false;
    }
}

// The pointer leads into the given account, so a write through it changes that account directly.
// An unknown number gives null, which the caller has to test.
bool* rightField(UserAccount& user, int number) {
    switch (number) {
        case 1:
            return &user.listener;
        case 2:
            return &user.connection;
        case 3:
            return &user.ekasa;
        case 4:
            return &user.dph;
        case 5:
            return &user.email;
        case 6:
            return &user.round;
        case 7:
            return &user.users;
        case 8:
            return &user.expert;
        case 9:
            return &user.kv7100;
        default:
            return nullptr;
    }
}

constexpr int kEnter = 13;
// Positions of the two cards in cpanelConfig that need work when they are opened;
// cpanelConfigCardChange() turns them into card names to compare with.
constexpr int kCardUsers = 6;
constexpr int kCardExpert = 7;

}  // namespace

// Built once, on the first call, and handed out by reference from then on. A control added to one
// of the name arrays above gets its row here without further change.
const std::vector<ConfigCaption>& SettingsPresenter::captionTable() {
    static const std::vector<ConfigCaption> table = [] {
        using T = ConfigCaption::Target;
        std::vector<ConfigCaption> rows;
        for (const char* n : kLabels) rows.push_back({n, n, T::Caption, n});
        for (const char* n : kLabelledEdits) rows.push_back({n, n, T::AttachedLabel, n});
        for (const char* n : kSpeedButtons) rows.push_back({n, n, T::Caption, n});
        for (const char* n : kPushButtons) rows.push_back({n, n, T::Caption, n});
        rows.push_back({"chbLocalHost", "chbLocalHost", T::Caption, "Localhost"});
        rows.push_back({"labelQorvReadTout", "labelQorvReadTout", T::Caption, "Read timeout"});
        return rows;
    }();
    return table;
}

// The map sorts by text, so the two-digit prefix fixes the order in the combo box. The position is
// not the value: "03. TMT88III" stands at position 2 and has the value 6, so a selection must be
// looked up by its text.
const std::map<std::string, int>& SettingsPresenter::printerTypes() {
    static const std::map<std::string, int> table{
        {"01. TMT20", 0},    {"02. TMT88V", 1},    {"03. TMT88III", 6}, {"04. SRP350", 2},
        {"05. SRP350II", 3}, {"06. SRP350III", 8}, {"07. TM_H6000", 4}, {"08. RP320", 7},
        {"09. RP300", 5},    {"10. TSP650", 9}};
    return table;
}

// Sorted by text as well: the numbered entries come first, since digits sort before letters, then
// the "Read ..." ones with "Read FM Info" ahead of "Read cert date", as capitals sort before small
// letters.
const std::map<std::string, std::string>& SettingsPresenter::ppekkCommands() {
    static const std::map<std::string, std::string> table{
        {"1. Read status", "F11"},    {"2. Read CHDU Info", "B11"}, {"3. Printer Status", "F92"},
        {"Read FM Info", "E31"},      {"Read cert date", "E51"},    {"Read last receipt", "B41"},
        {"Read offline count", "B21"}};
    return table;
}

// What the dialog's threads and their postings share; outlives the dialog while a posting is queued.
struct SettingsPresenter::TaskShared {
    // Guards stopping, running and each posting's finished flag; a change to one of them that a
    // waiter may depend on is followed by a notification of changed.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    // Postings running on the dispatcher thread: the form goes only once none is.
    int running = 0;
};

namespace {

// One waiting posting. The queued closure owns the ticket: run or dropped by a stopping dispatcher,
// its end wakes the waiter.
struct PostingState {
    // Set once the posting has been called, even if it threw. Finished without ran therefore means
    // that the closure was dropped or found the dialog stopping, and post() reports that as
    // TaskStopped.
    bool ran = false;
    bool finished = false;
    std::exception_ptr error;
};

}  // namespace

SettingsPresenter::SettingsPresenter(std::unique_ptr<SettingsView> view, Boxes& boxes,
                                     FileDialog& openDialog1, ConfigMainWindow& mainWindow)
    : view_(std::move(view)),
      boxes_(boxes),
      openDialog1_(openDialog1),
      mainWindow_(mainWindow),
      shared_(std::make_shared<TaskShared>()) {
    identityCard_ = std::make_unique<IdentityCard>(*this, boxes_);
    view_->bind(this);
    loadedFromIniText_ = W1250("Načítané z ini súboru");
    loadedFromChduText_ = W1250("Načítané z CHDU");
    numericDefaults_ = {{"editPTlac", 300},         {"editDelay", 300},          {"editTcpServerPort", 12000},
                        {"editTcpMaxTimeout", 300}, {"editTcpServerRead", 2000}, {"editTcpConTime", 5000},
                        {"editTcpReadTime", 15000}, {"editHttpResTime", 2000},   {"editDph1", 20},
                        {"editDph2", 10},           {"editMailPort", 587},       {"editMailTime", 5000}};
    // Lists a table's keys in map order and selects the last one: ten printer types give position
    // 9, "10. TSP650", and seven commands give position 6, "Read offline count". An empty table
    // would give -1, no selection.
    auto fill = [this](const std::string& combo, const auto& table) {
        std::vector<std::string> entries;
        for (const auto& [text, value] : table) entries.push_back(text);
        view_->setItems(combo, entries);
        view_->setItemIndex(combo, static_cast<int>(entries.size()) - 1);
    };
    fill("comboQorvCommand", ppekkCommands());
    fill("comboPrinterType", printerTypes());
    lastIpEdit_ = "editTcpIpv4";
    view_->setActiveCard("cpanelId", 0);
    view_->setActiveCard("cpanelConfig", 0);
    view_->setActiveCard("cpanelFiles", 0);
    view_->setActiveCard("cpanelEKv7100", 0);
    // The login panel lies in front until buttonLogInClick() hides it after a successful login;
    // FormClose() brings it back for the next showing.
    view_->bringToFront("panelLogin");
    view_->setVisible("panelLogin", true);
    // The observer is given a plain pointer to this dialog, so the destructor has to take it off
    // the list again before the object is gone.
    languageObserver_ = std::make_shared<Lang::InitLangObserver<SettingsPresenter>>(this);
    Lang::addObserver(languageObserver_);
}

SettingsPresenter::~SettingsPresenter() {
    // The threads must be joined before the members go: their closures use this object, and
    // destroying a std::thread that is still joinable ends the program. After an earlier
    // FormDestroy() the second pass finds nothing left to join.
    FormDestroy();
    Lang::removeObserver(languageObserver_);
}

void SettingsPresenter::FormDestroy() { shutdown(); }

bool SettingsPresenter::slotBusy(TaskSlot slot) const {
    // A thread stays joinable after its function has returned, until someone joins it. A slot is
    // thus busy from startTask() until finishTask() has run on the user-interface thread, not just
    // while the body works.
    return slot == TaskSlot::Save ? saveThread_.joinable() : taskThread_.joinable();
}

const std::vector<Refusal>& SettingsPresenter::refusalTable() {
    using A = GuardedAction;
    static const std::vector<Refusal> table{
        {A::TestSerial, true, true, true},       {A::TestDrawer, true, false, true},
        {A::SetTest, true, false, true},         {A::LoadImport, true, false, true},
        {A::RefreshAuth, true, false, true},     {A::WriteImport, true, false, true},
        {A::ExceptionSwitch, false, true, true}, {A::Connection, true, false, false},
        {A::LoadTestMode, true, false, false},   {A::SendQorvCmd, true, false, true},
        {A::FixReceipt, true, false, true},      {A::GetErrCode, true, false, true}};
    return table;
}

// The action's first row decides, and an action without a row is never refused. A refusal whose
// row asks for no box is silent, so the caller simply returns.
bool SettingsPresenter::refuses(GuardedAction action) {
    for (const auto& row : refusalTable()) {
        if (row.action != action) continue;
        // Worked out before the box is shown and returned as it was then: a slot that becomes free
        // while the operator reads the message does not turn the refusal into a yes.
        const bool busy =
            (row.whileSaving && slotBusy(TaskSlot::Save)) || (row.whileTask && slotBusy(TaskSlot::Task));
        if (busy && row.showsBox)
            boxes_.message(Lang::tr("stillSaving", "Please wait until saving is finished"));
        return busy;
    }
    return false;
}

// Starts body on the slot's thread and has end run later on the user-interface thread, even after
// a body that failed with an ordinary exception. Nothing here undoes the animation or the disabled
// controls after a successful start, so end must do both. False means that no thread was started
// and end will not be called.
bool SettingsPresenter::startTask(TaskSlot slot, const std::string& progress,
                                  const std::vector<std::string>& disable, std::function<void()> body,
                                  std::function<void()> end) {
    if (slotBusy(slot)) return false;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return false;
    }
    if (!progress.empty()) mainWindow_.animate(progress);
    for (const auto& name : disable) view_->setEnabled(name, false);
    // The closure owns its share of TaskShared, so the stopping flag can still be read when the
    // dialog may be gone; this is to be used only after that check.
    auto run = [this, shared = shared_, slot, body = std::move(body), end]() {
        try {
            body();
        } catch (const TaskStopped&) {
            // The dialog is going away: no end is posted, and shutdown() is the one that joins
            // this thread.
            return;
        } catch (const platform::DispatcherStopped&) {
            return;
        } catch (...) {
            // Every failure reaches the operator; the task then ends as usual.
            try {
                // The text is made here, on the thread that caught the exception, so that only a
                // string crosses to the user-interface thread. The post() waits, which puts the
                // error display before end.
                const std::string text = ErrorUi::exceptionText(std::current_exception());
                post([text] { ErrorUi::show(ErrorUi::owner(), text); });
            } catch (...) {
                // The message could not be delivered, for instance because post() threw
                // TaskStopped; an exception leaving a thread's function would end the program.
                return;
            }
        }
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopping) return;
        }
        // Not waiting: the user-interface thread joins this thread, which has nothing left to post.
        platform::uiDispatcher().post([this, shared, slot, end] {
            {
                // Checked again because the dialog may have been shut down between queuing and
                // running. In that case only shared, which this closure owns, may be touched, not
                // this.
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) return;
            }
            finishTask(slot, end);
        });
    };
    // Set before the thread exists, so the body already finds it true when it begins.
    if (slot == TaskSlot::Save) saving_ = true;
    try {
        slotThread(slot) = std::thread(std::move(run));
    } catch (const std::system_error&) {
        // The thread could not be created, so no finishTask() will come. What was set above is
        // taken back here, and the failure is shown at once.
        saving_ = false;
        if (!progress.empty()) mainWindow_.stopAnimation();
        for (const auto& name : disable) view_->setEnabled(name, true);
        ErrorUi::showException(std::current_exception());
        return false;
    }
    return true;
}

// Runs on the user-interface thread as the last act of a task. The join comes first and is short,
// as the thread has nothing left to do after queuing this call; with the slot free, end may start
// the next task in it.
void SettingsPresenter::finishTask(TaskSlot slot, const std::function<void()>& end) {
    std::thread& thread = slotThread(slot);
    if (thread.joinable()) thread.join();
    if (slot == TaskSlot::Save) saving_ = false;
    // An exception from end is shown here, so it neither escapes into the dispatcher nor keeps a
    // pending close from being carried out.
    try {
        if (end) end();
    } catch (...) {
        ErrorUi::showException(std::current_exception());
    }
    // FormClose() refused while the save ran and left this note. The slot is free now, so the
    // close is asked for again; the note is cleared first, so one refusal leads to one repeat.
    if (slot == TaskSlot::Save && closePending_) {
        closePending_ = false;
        view_->close();
    }
}

// Runs posting on the user-interface thread and returns when it is done, rethrowing in the caller
// whatever it threw. Called on that thread already, it runs posting directly, since waiting for
// itself would never end. Throws TaskStopped when the dialog is stopping or the posting was
// dropped.
void SettingsPresenter::post(std::function<void()> posting) {
    platform::Dispatcher& dispatcher = platform::uiDispatcher();
    if (dispatcher.onDispatcherThread()) {
        posting();
        return;
    }
    const auto shared = shared_;
    const auto state = std::make_shared<PostingState>();
    struct Ticket {
        std::shared_ptr<TaskShared> shared;
        std::shared_ptr<PostingState> state;
        ~Ticket() {
            if (!shared) return;
            {
                std::lock_guard lock(shared->mutex);
                // Set under the mutex, so the waiter cannot test the flag, miss this change and
                // then sleep through the notification that follows.
                state->finished = true;
            }
            shared->changed.notify_all();
        }
    };
    auto ticket = std::make_shared<Ticket>();
    ticket->shared = shared;
    ticket->state = state;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) throw TaskStopped();
    }
    // The ticket is moved, not copied, into the closure. If this thread kept a reference, a
    // closure dropped by the dispatcher would not end the ticket, finished would stay false and
    // the wait below could hang.
    const bool queued = dispatcher.post([ticket = std::move(ticket), posting = std::move(posting)] {
        TaskShared& shared = *ticket->shared;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.stopping) return;
            // Counted under the same lock as the stopping check. Either shutdown() comes first and
            // this posting returns, or the posting is counted first and a shutdown() on another
            // thread waits for it.
            ++shared.running;
        }
        try {
            posting();
        } catch (...) {
            // Kept for the waiting thread to rethrow; let through, it would surface in the
            // dispatcher, and the count of running postings would never be lowered.
            ticket->state->error = std::current_exception();
        }
        ticket->state->ran = true;
        {
            std::lock_guard lock(shared.mutex);
            --shared.running;
        }
        shared.changed.notify_all();
    });
    if (!queued) throw TaskStopped();
    std::unique_lock lock(shared->mutex);
    // shutdown() waits for this thread on the user-interface thread, so it must not wait for us.
    shared->changed.wait(lock, [&] { return state->finished || shared->stopping; });
    // Reached with ran false when the closure was dropped, when it found the dialog stopping, or
    // when the wait ended through stopping before the posting was called.
    if (!state->ran) throw TaskStopped();
    // The error is taken out rather than shared: the state may end on the user-interface thread while
    // this thread still handles the exception.
    std::exception_ptr error = std::exchange(state->error, nullptr);
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

// The order matters: the flag first, so no new posting or task begins, then the wake-up, so that a
// thread waiting in post() gives up, and only then the join. Joining first would block the
// user-interface thread on a worker that is itself waiting for that thread.
void SettingsPresenter::shutdown() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    // Ended off the dispatcher thread, the form waits for a posting that is running there; on it, none
    // can be.
    if (!platform::uiDispatcher().onDispatcherThread()) {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [this] { return shared_->running == 0; });
    }
    // Lasts until the bodies return. A body is not interrupted; it meets the stop at its next
    // post() from the worker thread, which throws TaskStopped.
    for (std::thread* thread : {&saveThread_, &taskThread_})
        if (thread->joinable()) thread->join();
    // The finishTask() that would normally reset these does not run any more, because its posting
    // sees stopping and returns.
    saving_ = false;
    closePending_ = false;
}

void SettingsPresenter::translate() {
    for (const auto& row : captionTable()) {
        const std::string text = Lang::tr(row.key, row.defaultText);
        // An edit's own text is its value, so its caption has to go to the label beside it.
        if (row.target == ConfigCaption::Target::AttachedLabel)
            view_->setLabelText(row.control, text);
        else
            view_->setText(row.control, text);
    }
}

void SettingsPresenter::open() { view_->showModal(); }

// Gives a clear exception where a missing client would otherwise be a null pointer; thrown in a
// task's body, it reaches the operator as an error message.
zelvo::device::QorvClient& SettingsPresenter::device() const {
    if (!device_) throw std::logic_error("The settings dialog has no device client");
    return *device_;
}

const config::Configuration& SettingsPresenter::settings() const {
    // Stands in until a configuration is set, so callers can read default values without a null
    // test. It is static because a reference to it is returned.
    static const config::Configuration none;
    return settings_ ? *settings_ : none;
}

void SettingsPresenter::FormShow() {
    const std::string list = "listViewTcpServer";
    // The second column takes what the first leaves, less 10: a list 400 wide with a first column
    // of 120 gives 270, and the call below passes 270, 280 and 275.
    const int minimum = view_->width(list) - 10 - view_->columnWidth(list, 0);
    view_->setColumnWidth(list, 1, minimum, minimum + 10, minimum + 5);
    // A fresh copy drops account edits that were made in an earlier showing and not saved.
    if (model_) workingUsers_ = settings().userAccounts;
    if (!view_->items("comboLoginName").empty()) view_->setItemIndex("comboLoginName", 0);
    if (!view_->items("comboUserName").empty()) view_->setItemIndex("comboUserName", 0);
    view_->setText("editUserPass", "");
    view_->setActiveCard("cpanelConfig", 0);
    view_->setChecked("btnListener", true);
    view_->setFocus("comboLoginName");
    // Only the first showing loads all cards; later ones keep the controls as they are and refresh
    // just the identity card.
    if (cardsLoaded_) {
        // The identity card shows what the last write or save left; a busy slot starts no second task.
        startTask(TaskSlot::Task, "", {}, [this] { runIdCardLoader(); }, {});
        return;
    }
    mainWindow_.animate(Lang::tr("loadingConfig", "Loading configuration"));
    // Disabled until end runs, so the operator cannot change a card that the loader is still
    // filling.
    view_->setEnabled("panelConfig", false);
    loadUsers();
    loadFilesCard();
    loadConnectCard();
    loadMailCard();
    loadExpertCard();
    auto end = [this] {
        mainWindow_.stopAnimation();
        view_->setEnabled("panelConfig", true);
    };
    // Without a thread nobody else would call end, and the panel would stay disabled under a
    // running animation, so it is called here.
    if (!startTask(
            TaskSlot::Task, "", {}, [this] { runLoader(); }, end))
        end();
    cardsLoaded_ = true;
}

// Returns false to keep the dialog open. An allowed close puts the login panel back in front, so
// the next showing asks for a login again.
bool SettingsPresenter::FormClose() {
    // Waiting here for the save would block its postings; its completion closes the dialog instead.
    if (slotBusy(TaskSlot::Save)) {
        closePending_ = true;
        return false;
    }
    view_->setVisible("labelWrongPass", false);
    view_->bringToFront("panelLogin");
    view_->setVisible("panelLogin", true);
    // comboLangSelect() switches the language at once, before any save. Closing goes back to the
    // configured one, so a choice that was not saved is undone.
    if (Lang::language() != settings().lang) Lang::setLanguage(settings().lang);
    return true;
}

void SettingsPresenter::FormKeyDown(int& key) {
    constexpr int kEscape = 27;
    if (key != kEscape) return;
    key = 0;
    view_->close();
}

// The button's Tag is the position of the card it opens. Unlike its siblings below, this handler
// takes the Tag of whatever control sent the click.
void SettingsPresenter::btnListenerClick(const std::string& sender) {
    if (!sender.empty()) view_->setActiveCard("cpanelConfig", view_->tag(sender));
}

void SettingsPresenter::btnConnectionClick(const std::string& sender) {
    // The Tag is a card position only on the speed buttons; on a right switch, for example, it is
    // the number of a right. Other senders are therefore ignored.
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelConfig", view_->tag(sender));
}

void SettingsPresenter::btnTcpServerClick(const std::string& sender) {
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelFiles", view_->tag(sender));
}

void SettingsPresenter::btnHeaderFooterClick(const std::string& sender) {
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelEKv7100", view_->tag(sender));
}

void SettingsPresenter::btnEkasaUserClick() { view_->setActiveCard("cpanelId", 0); }

void SettingsPresenter::btnEkasaImportClick() { view_->setActiveCard("cpanelId", 1); }

void SettingsPresenter::cpanelConfigCardChange(const std::string&, const std::string& nextCard) {
    if (nextCard == view_->cardName("cpanelConfig", kCardUsers)) {
        // The first user is selected and the switches are filled by a direct call, so the card
        // does not open with switches left from another user.
        if (!view_->items("comboUserName").empty()) view_->setItemIndex("comboUserName", 0);
        comboUserNameChange();
    } else if (nextCard == view_->cardName("cpanelConfig", kCardExpert)) {
        loadTestMode();
        // Selects the style in use. If the list does not contain it, the selection stays as it
        // was.
        const std::string style = view_->activeStyleName();
        const auto styles = view_->items("comboStyle");
        for (std::size_t i = 0; i < styles.size(); ++i) {
            if (styles[i] != style) continue;
            view_->setItemIndex("comboStyle", static_cast<int>(i));
            break;
        }
    }
}

void SettingsPresenter::comboLangSelect() {
    if (view_->itemIndex("comboLang") < 0) return;
    Lang::setLanguage(view_->text("comboLang"));
}

void SettingsPresenter::comboUserNameChange() {
    const int i = view_->itemIndex("comboUserName");
    // Only positions 0 to 2 are used as an index; -1, no selection, is turned away here too,
    // before it could be converted to a huge unsigned number.
    if (i < 0 || i > 2) return;
    // A password typed for the previous user must not stay in the field; empty means unchanged to
    // editUserPassExit().
    view_->setText("editUserPass", "");
    for (const char* name : kRightSwitches)
        view_->setChecked(name, right(workingUsers_[static_cast<std::size_t>(i)], view_->tag(name)));
}

void SettingsPresenter::timerImgTimer() {
    // Makes the timer fire once for each showSaved(); left on, it would keep coming back to hide a
    // label that is hidden already.
    view_->setTimerEnabled("timerImg", false);
    view_->setVisible("labelSaved", false);
}

void SettingsPresenter::showSaved() {
    view_->setVisible("labelSaved", true);
    view_->setTimerEnabled("timerImg", true);
}

void SettingsPresenter::buttonLogInClick() {
    if (!model_ || view_->itemIndex("comboLoginName") < 0) return;
    const std::u16string password = view_->typedText("editLoginPass");
    loggedUser_ = model_->login(view_->typedText("comboLoginName"), password);
    // A password without a digest holds a character that cannot be used. The operator is told so,
    // as "wrong password" would only invite typing the same again.
    if (!loggedUser_ && !ZelvoModel::passwordDigest(password)) {
        refusePassword();
        return;
    }
    if (!loggedUser_) {
        // No count, no delay: the next attempt may follow at once.
        view_->setVisible("labelWrongPass", true);
        return;
    }
    // The login may have renewed the user's stored digest; a later save must not bring back the old.
    for (std::size_t i = 0; i < workingUsers_.size(); ++i) {
        // The login result points into the configuration's accounts, so the address finds the
        // position, which is the same in workingUsers_. Only the digest is copied; unsaved edits
        // to the rights stay.
        if (&settings().userAccounts[i] == loggedUser_) workingUsers_[i].pass = loggedUser_->pass;
    }
    applyRights(*loggedUser_);
    view_->setText("editLoginPass", "");
    view_->setVisible("labelWrongPass", false);
    view_->setVisible("panelLogin", false);
}

void SettingsPresenter::editLoginPassKeyPress(int& key) {
    if (key != kEnter) return;
    key = 0;
    buttonLogInClick();
}

void SettingsPresenter::comboLoginNameKeyPress(int& key) {
    if (key != kEnter) return;
    key = 0;
    view_->setFocus("editLoginPass");
}

void SettingsPresenter::comboLoginNameExit(const std::string& sender) {
    if (sender != "comboLoginName" && sender != "comboUserName") return;
    const std::string typed = view_->text(sender);
    const auto entries = view_->items(sender);
    // Typing a name does not have to select its entry, while the other handlers go by position, so
    // the exact match is selected here. Of equal names the last wins: "A" typed against A, B, A
    // gives 2. Without a match the selection is left alone.
    int match = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == typed) match = static_cast<int>(i);
    if (match >= 0) view_->setItemIndex(sender, match);
}

void SettingsPresenter::Button2MouseDown() { view_->setPasswordShown("editLoginPass", true); }

void SettingsPresenter::Button2MouseUp() {
    view_->setPasswordShown("editLoginPass", false);
    view_->clearFocus();
}

void SettingsPresenter::swConnectionClick(const std::string& sender) {
    if (refuses(GuardedAction::Connection)) return;
    bool isSwitch = false;
    // The sender must be one of the nine switches, because its Tag is used as the number of a
    // right and other controls use theirs for something else.
    for (const char* name : kRightSwitches) isSwitch = isSwitch || sender == name;
    const int i = view_->itemIndex("comboUserName");
    if (!isSwitch || i < 0 || i > 2) return;
    UserAccount& user = workingUsers_[static_cast<std::size_t>(i)];
    // Changes the working copy only; the configuration keeps the old right until a save.
    if (bool* field = rightField(user, view_->tag(sender))) *field = view_->checked(sender);
    // The logged-in user's buttons follow the edit before any save.
    if (i == view_->itemIndex("comboLoginName")) applyRights(user);
}

void SettingsPresenter::editUserPassExit() {
    const std::u16string password = view_->typedText("editUserPass");
    const int i = view_->itemIndex("comboUserName");
    // An empty field means that the password is not to change, so just passing through it keeps
    // the stored digest.
    if (password.empty() || i < 0 || i > 2) return;
    const std::optional<std::string> digest = ZelvoModel::passwordDigest(password);
    // The account keeps its former digest when the new password is refused.
    if (!digest) {
        refusePassword();
        return;
    }
    workingUsers_[static_cast<std::size_t>(i)].pass = *digest;
}

void SettingsPresenter::refusePassword() {
    boxes_.message(
        Lang::tr("passwordRefused",
                 "The password contains a character that cannot be used. Please use other characters."));
}

void SettingsPresenter::applyRights(const UserAccount& user) {
    if (model_) model_->onUserLogin();
    // Each card takes its button's own flag: the button reads disabled while the first load still
    // disables the whole panel, and its card would stay so after the load.
    const std::tuple<const char*, const char*, bool> rights[] = {
        {"btnListener", "cardFiles", user.listener}, {"btnConnection", "cardConnect", user.connection},
        {"btnEKasa", "cardId", user.ekasa},          {"btnDphEmail", "cardDphEmail", user.dph || user.email},
        {"btnKv7100", "cardKv7100", user.kv7100},    {"btnRound", "cardRound", user.round},
        {"btnUser", "cardUsers", user.users},        {"btnExpert", "cardExpert", user.expert}};
    for (const auto& [button, card, on] : rights) {
        view_->setEnabled(button, on);
        view_->setEnabled(card, on);
    }
    // The shared card opens for either right, and these two lines separate its halves: with email
    // granted and dph not, the card and gbEmail are enabled and panelDph is disabled.
    view_->setEnabled("gbEmail", user.email);
    view_->setEnabled("panelDph", user.dph);
}

void SettingsPresenter::loadUsers() {
    workingUsers_ = settings().userAccounts;
    std::vector<std::string> names;
    for (const auto& user : workingUsers_) names.push_back(user.name);
    view_->setItems("comboUserName", names);
    // No user is selected yet; opening the users card or showing the dialog again selects the
    // first. Until then the handlers that edit an account return without doing anything.
    view_->setItemIndex("comboUserName", -1);
    // The names cannot change inside the dialog, so the login list keeps its selected position.
    const int selected = view_->itemIndex("comboLoginName");
    view_->setItems("comboLoginName", names);
    // Both lists hold the same names in the same order, which lets swConnectionClick() compare
    // their positions to recognise the logged-in user. A kept position beyond the end becomes no
    // selection: with three names, 1 stays 1 and 3 becomes -1.
    view_->setItemIndex("comboLoginName", selected < static_cast<int>(names.size()) ? selected : -1);
}

}  // namespace zelvo::forms
