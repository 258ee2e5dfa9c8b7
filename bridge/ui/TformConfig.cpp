/*
 * Drives the settings dialog through controls that view_ finds by name. Construction fills the two
 * fixed combo lists, puts the card panels on their first card, raises the login panel and
 * subscribes to language changes; translate() rewrites the captions from one table. FormShow
 * renews the working copy of the user accounts and, on the first show, fills the user lists
 * through loadUsers. Click handlers switch cards by the sender's Tag or by a fixed number, and
 * cpanelConfigCardChange refreshes the users and expert cards as they open. FormClose restores the
 * login panel and the configured language.
 */
#include "bridge/ui/TformConfig.h"

#include <array>
#include <string_view>

#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::ui {

namespace {

// A name here serves as control name, language key and default text at once, so renaming a control
// means changing it in the form, in this list and in the language file together.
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
// These are kept apart from the other lists because their caption sits in an attached label; the
// text of the edit itself is the user's input.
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

// Maps a switch's Tag to the matching field of the account. The number is the Tag read from the
// view, not the switch's position in kRightSwitches, and a number outside 1 to 9 yields false, so
// such a switch shows as off.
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

// Positions of two cards within cpanelConfig, counted from 0 like the card numbers in the Tags.
// cpanelConfigCardChange turns them into card names to compare, so moving a card in the form means
// changing them here.
constexpr int kCardUsers = 6;
constexpr int kCardExpert = 7;

}  // namespace

// Built once, on the first call, and shared by every later one. The groups add up as 54 labels, 18
// edits, 15 speed buttons, 17 push buttons and the 2 single rows, 106 in all.
const std::vector<ConfigCaption>& TformConfig::captionTable() {
    static const std::vector<ConfigCaption> table = [] {
        using T = ConfigCaption::Target;
        std::vector<ConfigCaption> rows;
        for (const char* n : kLabels) rows.push_back({n, n, T::Caption, n});
        for (const char* n : kLabelledEdits) rows.push_back({n, n, T::AttachedLabel, n});
        for (const char* n : kSpeedButtons) rows.push_back({n, n, T::Caption, n});
        for (const char* n : kPushButtons) rows.push_back({n, n, T::Caption, n});
        // These two rows have a readable default text, where the rows above use the control's name
        // for it.
        rows.push_back({"chbLocalHost", "chbLocalHost", T::Caption, "Localhost"});
        rows.push_back({"labelQorvReadTout", "labelQorvReadTout", T::Caption, "Read timeout"});
        return rows;
    }();
    return table;
}

// The map sorts by text, and the two-digit prefix keeps "10. TSP650" after "09. RP300". The value
// is the printer type, not the list position: "03. TMT88III" stands at position 2 but has type 6,
// so a selection has to be looked up by its text.
const std::map<std::string, int>& TformConfig::printerTypes() {
    static const std::map<std::string, int> table{
        {"01. TMT20", 0},    {"02. TMT88V", 1},    {"03. TMT88III", 6}, {"04. SRP350", 2},
        {"05. SRP350II", 3}, {"06. SRP350III", 8}, {"07. TM_H6000", 4}, {"08. RP320", 7},
        {"09. RP300", 5},    {"10. TSP650", 9}};
    return table;
}

// Sorting is by character code: the numbered entries come first, and "Read FM Info" precedes "Read
// cert date" because capitals sort before small letters. A new entry therefore lands where its
// text puts it, not where it is written here.
const std::map<std::string, std::string>& TformConfig::ppekkCommands() {
    static const std::map<std::string, std::string> table{
        {"1. Read status", "F11"},    {"2. Read CHDU Info", "B11"}, {"3. Printer Status", "F92"},
        {"Read FM Info", "E31"},      {"Read cert date", "E51"},    {"Read last receipt", "B41"},
        {"Read offline count", "B21"}};
    return table;
}

TformConfig::TformConfig(std::unique_ptr<TformConfigView> view, Boxes& boxes, FileDialog& openDialog1,
                         ConfigMainWindow& mainWindow)
    : view_(std::move(view)), boxes_(boxes), openDialog1_(openDialog1), mainWindow_(mainWindow) {
    // The view and the language observer below both receive this object's address, which is why
    // the class can be neither copied nor assigned.
    view_->bind(this);
    loadedFromIniText_ = W1250("Načítané z ini súboru");
    loadedFromChduText_ = W1250("Načítané z CHDU");
    numericDefaults_ = {{"editPTlac", 300},         {"editDelay", 300},          {"editTcpServerPort", 12000},
                        {"editTcpMaxTimeout", 300}, {"editTcpServerRead", 2000}, {"editTcpConTime", 5000},
                        {"editTcpReadTime", 15000}, {"editHttpResTime", 2000},   {"editDph1", 20},
                        {"editDph2", 10},           {"editMailPort", 587},       {"editMailTime", 5000}};
    // Lists the keys of a table in map order and selects the last one: position 6 of the 7
    // commands and position 9 of the 10 printer types. An empty table would give -1, no selection.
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
    view_->bringToFront("panelLogin");
    view_->setVisible("panelLogin", true);
    // Registered last, when the view and the fixed lists are already set up for a caption change.
    // The shared pointer is kept so that the destructor can withdraw this same observer.
    languageObserver_ = std::make_shared<Lang::InitLangObserver<TformConfig>>(this);
    Lang::addObserver(languageObserver_);
}

// The observer was given a plain pointer to this object, so it has to leave the language list
// before the object goes.
TformConfig::~TformConfig() { Lang::removeObserver(languageObserver_); }

void TformConfig::translate() {
    for (const auto& row : captionTable()) {
        const std::string text = Lang::tr(row.key, row.defaultText);
        // For an edit, setText would replace the typed value with the caption, so its text goes to
        // the attached label.
        if (row.target == ConfigCaption::Target::AttachedLabel)
            view_->setLabelText(row.control, text);
        else
            view_->setText(row.control, text);
    }
}

void TformConfig::open() { view_->showModal(); }

// Runs at each showing. The part up to the cardsLoaded_ test resets selection, password, card and
// focus every time; the rest loads the lists once in the object's life.
void TformConfig::FormShow() {
    const std::string list = "listViewTcpServer";
    // Gives the second column what the first one leaves, less 10. With a list 400 wide and a first
    // column of 150, minimum is 240 and the call passes 240, 250 and 245.
    const int minimum = view_->width(list) - 10 - view_->columnWidth(list, 0);
    view_->setColumnWidth(list, 1, minimum, minimum + 10, minimum + 5);
    // Starts each showing from the configured accounts, dropping changes left in the working copy.
    // Without a model the old copy stays, though loadUsers below still copies on the first show.
    if (model_) workingUsers_ = configuration.userAccounts;
    if (!view_->items("comboLoginName").empty()) view_->setItemIndex("comboLoginName", 0);
    if (!view_->items("comboUserName").empty()) view_->setItemIndex("comboUserName", 0);
    view_->setText("editUserPass", "");
    view_->setActiveCard("cpanelConfig", 0);
    view_->setChecked("btnListener", true);
    view_->setFocus("comboLoginName");
    // Later showings stop here and keep the lists filled by the first.
    if (cardsLoaded_) return;
    mainWindow_.animate(Lang::tr("loadingConfig", "Loading configuration"));
    // The controls stay locked while the lists are being filled and are released before the load
    // counts as done.
    view_->setEnabled("panelConfig", false);
    loadUsers();
    // The card loaders come with the loader thread; until then the load ends here.
    mainWindow_.stopAnimation();
    view_->setEnabled("panelConfig", true);
    cardsLoaded_ = true;
}

void TformConfig::FormClose() {
    view_->setVisible("labelWrongPass", false);
    view_->bringToFront("panelLogin");
    view_->setVisible("panelLogin", true);
    // comboLangSelect switches the language of the whole program at once, so a choice that never
    // reached the configuration is undone here. The comparison avoids a needless switch when
    // nothing changed.
    if (Lang::language() != configuration.lang) Lang::setLanguage(configuration.lang);
}

void TformConfig::FormKeyDown(int& key) {
    constexpr int kEscape = 27;
    if (key != kEscape) return;
    // Zeroing the caller's variable marks the key as used up, so Escape closes the dialog and does
    // nothing more.
    key = 0;
    view_->close();
}

// The Tag of the clicked control is the number of the card to show. Unlike the three handlers
// after it, this one takes any named sender, not just a speed button.
void TformConfig::btnListenerClick(const std::string& sender) {
    if (!sender.empty()) view_->setActiveCard("cpanelConfig", view_->tag(sender));
}

void TformConfig::btnConnectionClick(const std::string& sender) {
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelConfig", view_->tag(sender));
}

void TformConfig::btnTcpServerClick(const std::string& sender) {
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelFiles", view_->tag(sender));
}

void TformConfig::btnHeaderFooterClick(const std::string& sender) {
    if (!sender.empty() && view_->isSpeedButton(sender))
        view_->setActiveCard("cpanelEKv7100", view_->tag(sender));
}

void TformConfig::btnEkasaUserClick() { view_->setActiveCard("cpanelId", 0); }

void TformConfig::btnEkasaImportClick() { view_->setActiveCard("cpanelId", 1); }

void TformConfig::cpanelConfigCardChange(const std::string&, const std::string& nextCard) {
    // The cards arrive by name, so the fixed positions are translated through the view before
    // comparing. Cards other than these two need no refresh and fall through.
    if (nextCard == view_->cardName("cpanelConfig", kCardUsers)) {
        if (!view_->items("comboUserName").empty()) view_->setItemIndex("comboUserName", 0);
        // Called directly so that password field and switches match the first user whenever the
        // card opens.
        comboUserNameChange();
    } else if (nextCard == view_->cardName("cpanelConfig", kCardExpert)) {
        loadTestMode();
        const std::string style = view_->activeStyleName();
        const auto styles = view_->items("comboStyle");
        // Selects the first entry equal to the running style; if none matches, the combo keeps its
        // selection.
        for (std::size_t i = 0; i < styles.size(); ++i) {
            if (styles[i] != style) continue;
            view_->setItemIndex("comboStyle", static_cast<int>(i));
            break;
        }
    }
}

void TformConfig::comboLangSelect() {
    if (view_->itemIndex("comboLang") < 0) return;
    Lang::setLanguage(view_->text("comboLang"));
}

// Shows the rights of the selected user. The combo lists names in the order of workingUsers_, so
// its position is also the index there; both must keep the same order. Positions outside 0 to 2,
// including -1 for no selection, leave the card as it is.
void TformConfig::comboUserNameChange() {
    const int i = view_->itemIndex("comboUserName");
    if (i < 0 || i > 2) return;
    view_->setText("editUserPass", "");
    for (const char* name : kRightSwitches)
        view_->setChecked(name, right(workingUsers_[static_cast<std::size_t>(i)], view_->tag(name)));
}

void TformConfig::timerImgTimer() {
    // Switching the timer off first makes it fire once for each showSaved, which turns it on
    // again.
    view_->setTimerEnabled("timerImg", false);
    view_->setVisible("labelSaved", false);
}

void TformConfig::showSaved() {
    view_->setVisible("labelSaved", true);
    view_->setTimerEnabled("timerImg", true);
}

// Replaces the working copy and both name lists from the configuration. comboUserName ends with no
// selection, so comboUserNameChange does nothing until FormShow or the opening of the users card
// selects a name.
void TformConfig::loadUsers() {
    workingUsers_ = configuration.userAccounts;
    std::vector<std::string> names;
    for (const auto& user : workingUsers_) names.push_back(user.name);
    view_->setItems("comboUserName", names);
    view_->setItemIndex("comboUserName", -1);
    // The names cannot change inside the dialog, so the login list keeps its selected position.
    const int selected = view_->itemIndex("comboLoginName");
    view_->setItems("comboLoginName", names);
    // A position past the new end becomes -1: with three names, 2 is kept and 3 is not. An earlier
    // -1 stays -1.
    view_->setItemIndex("comboLoginName", selected < static_cast<int>(names.size()) ? selected : -1);
}

void TformConfig::loadTestMode() {
    if (isSaving() || !model_) return;
    const bool mode = model_->isTestMode();
    // The button names the action a click offers, not the present state, so it reads "Cancel test
    // mode" while test mode is on; swTest shows the state itself.
    view_->setText("btnSetTest", mode ? Lang::tr("cancelTestMode", "Cancel test mode")
                                      : Lang::tr("btnSetTest", "Set test mode"));
    view_->setChecked("swTest", mode);
}

}  // namespace zelvo::ui
