/*
 * Runs the service settings form: it loads settings into named controls, checks what was typed and
 * saves it to files and to the running program. Showing the form copies units and groups into
 * working lists, which the add, rename and delete handlers change without touching the stored
 * ones. Closing asks whether to save; a yes checks the fields, writes the files and only then
 * passes the new values to the sales screen and stock form. A refused or failed save makes the
 * close handler return false. The targets class at the top is the bridge to those other forms.
 */
#include "pos/forms/ServiceSettingsPresenter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <iterator>

#include "platform/AtomicFile.h"
#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"
#include "platform/RichText.h"
#include "pos/forms/PriceListImportPresenter.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/forms/StockCardsPresenter.h"

using platform::writeFileAtomically;

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::fitField;
using pos::core::kCashierNameField;
using pos::core::kGroupCount;
using pos::core::kGroupNameField;
using pos::core::kTenderCount;
using pos::core::kTenderNameField;
using pos::core::kUnitCount;
using pos::core::kUnitNameField;
using pos::core::MessageBoxes;
using pos::core::PosSettings;
using pos::core::ScreenSettings;
using pos::core::stock_ini_path;
using pos::core::TSLM7100;
using pos::core::write_settings;

namespace pos::forms {

namespace {

constexpr const char* kUnitEdit = "Edit_mj";
constexpr const char* kUnitList = "CB_mj";
constexpr const char* kGroupEdit = "Edit_skladskupiny";
constexpr const char* kGroupList = "CB_skladskupiny";
constexpr const char* kModel = "CB_tlaciaren";
constexpr const char* kSerial = "Edit_vc";
constexpr const char* kLanPath = "Edit_lancennik";
constexpr const char* kCommandFile = "Edit_kvdesk";
constexpr const char* kServiceTitle = "KV7100 servis.";
// In the order a save converts them.
constexpr const char* kTimeFields[] = {"Edit_time_info", "Edit_time_dc", "Edit_time_dc_repeat"};
// Switched on and off together by the price-list flag, both when the form is shown and when its
// check box is clicked.
constexpr const char* kPathControls[] = {kLanPath, "BitBtn_lanfile", kCommandFile, "BitBtn_kvdesk"};

// Builds the name of a numbered control: "Edit_plat" and 0 give "Edit_plat0".
std::string indexed(const char* prefix, int n) { return prefix + std::to_string(n); }

// Keeps the trailing slash, so a file name can be appended directly: "/srv/pos/a.dbf" gives
// "/srv/pos/". A name without a slash gives an empty string.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Gives nullopt for a path that doesn't exist or isn't a regular file, such as a directory, before
// any read is tried.
std::optional<std::string> read_whole(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return platform::readWholeFile(path);
}

// Accepts the text only if the whole of it is one 32-bit decimal number. "15" and "-5" pass; "", "
// 15", "+15", "15a" and 3000000000 give nullopt, because from_chars skips no blanks, takes no plus
// sign and reports overflow.
std::optional<std::int32_t> to_integer(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || rest != end) return std::nullopt;
    return value;
}

}  // namespace

// Copies the sales screen's fields into a separate value, so a caller can edit the result freely;
// nothing reaches the screen until store_screen_values.
ScreenSettings FormsServiceTargets::screen_values() {
    ScreenSettings values;
    values.units = screen_.unit_names;
    values.groups = screen_.group_names;
    values.vc = screen_.serial_number;
    values.model = screen_.printer_model;
    values.servis_nazov = screen_.service_name;
    values.servis_tel = screen_.service_phone;
    return values;
}

// The reverse of screen_values, field for field. A setting added to one must be added to the
// other, or a save would lose it.
void FormsServiceTargets::store_screen_values(const ScreenSettings& values) {
    screen_.unit_names = values.units;
    screen_.group_names = values.groups;
    screen_.serial_number = values.vc;
    screen_.printer_model = values.model;
    screen_.service_name = values.servis_nazov;
    screen_.service_phone = values.servis_tel;
}

// Must run before set_group_lists, which hands the units remembered here to the stock form.
void FormsServiceTargets::set_unit_lists(const std::vector<std::string>& units) {
    screen_view_.setItems("CB_mj", units);
    screen_view_.setItemIndex("CB_mj", 0);
    units_ = units;  // the stock form takes them with its groups
}

// Sends the groups together with the units last given to set_unit_lists; called first, it would
// pass on the previous units.
void FormsServiceTargets::set_group_lists(const std::vector<std::string>& filter,
                                          const std::vector<std::string>& groups) {
    stock_.set_name_lists(filter, groups, units_);
}

void FormsServiceTargets::set_sales_status(int index, const std::string& text) {
    screen_view_.setStatusPanel(index, text);
}

void FormsServiceTargets::set_header(const std::string& text) {
    screen_view_.setRichText("RE_hlavicka", text);
}

void FormsServiceTargets::requery_stock() { stock_.requery_stock(); }

void FormsServiceTargets::read_stock_ini() { screen_.read_stock_ini(); }

// A list of names with its edit box, its drop-down list, its texts and its slots.
struct ServiceSettingsPresenter::NameList {
    // A reference to the presenter's own vector, so the functions below change units_ or groups_
    // even through a const NameList.
    std::vector<std::string>& names;
    const char* edit;
    const char* list;
    // Shown when a name is to be added and the list already holds kListLimit names.
    std::string full_warning;
};

// The header text shown until a stored one is loaded: instructions for filling in the shop's
// details, with the CR LF line ends inside the literal.
std::string ServiceSettingsPresenter::builtin_header() {
    return W1250(
               "Vyplňte Vaše identifikačné údaje\r\n\r\n1. Stlačte tlačítko CENNÍK\r\n"
               "2. Stlačte tlačítko Servis\r\n3. Vyplňte údaje v jednotlivých záložkách")
        .str();
}

ServiceSettingsPresenter::ServiceSettingsPresenter(TSLM7100& main, ServiceTargets& targets,
                                                   ServiceSettingsView& view, MessageBoxes& boxes)
    : main_(main), targets_(targets), view_(view), boxes_(boxes) {}

ServiceSettingsPresenter::NameList ServiceSettingsPresenter::unit_list() {
    return {units_, kUnitEdit, kUnitList,
            W1250("Prekročili ste maximálny možný počet\r\nmerných jednotiek.").str()};
}

ServiceSettingsPresenter::NameList ServiceSettingsPresenter::group_list() {
    return {groups_, kGroupEdit, kGroupList,
            W1250("Prekročili ste maximálny možný počet\r\nskladových skupín.").str()};
}

// Fills what doesn't depend on the stored settings. The model list has to be in place before
// FormShow selects an entry in it.
void ServiceSettingsPresenter::FormCreate() {
    view_.setItems(kModel, printer_models());
    view_.setHeaderText(builtin_header());
    view_.setEnabled("CheckBox_lancennik", false);
    view_.setEnabled("BitBtn_uloz", false);
}

// Reloads the controls from the stored settings each time, so edits left from an earlier, unsaved
// showing are replaced.
void ServiceSettingsPresenter::FormShow() {
    const ScreenSettings screen = targets_.screen_values();
    const PosSettings& s = main_.settings;
    view_.setCurrentTab(0);
    fill_name_lists();
    const int models = static_cast<int>(printer_models().size());
    // A stored model outside the list selects nothing. With 3 models, 0 to 2 are selected and 3
    // becomes -1, which fields_valid refuses until the user picks one.
    view_.setItemIndex(kModel, screen.model >= 0 && screen.model < models ? screen.model : -1);
    view_.setText(kSerial, screen.vc);
    // Without a readable header file the view keeps the text it already has, at first the built-in
    // one.
    if (const auto header = read_whole(s.data_dir + "hlavicka.cfg")) {
        view_.setHeaderText(platform::richTextToPlain(*header));
    }
    // One loop serves both sets of boxes, so tender names and cashier names share the count
    // kTenderCount.
    for (int i = 0; i < kTenderCount; ++i) {
        view_.setText(indexed("Edit_plat", i), s.tender_names[static_cast<std::size_t>(i)]);
        view_.setText(indexed("Edit_pokl", i), s.cashier_names[static_cast<std::size_t>(i)]);
    }
    view_.setChecked("CB_pokladnik", s.pokladnik != 0);
    view_.setChecked("ChBox_platidla", s.show_payment != 0);
    view_.setChecked("ChBox_pokladna", s.pokl_start != 0);
    view_.setChecked("CheckBox_demo", s.demo != 0);
    view_.setChecked("CheckBox_lancennik", s.lan != 0);
    view_.setText("Edit_servis", screen.servis_nazov);
    view_.setText("Edit_telefon", screen.servis_tel);
    for (const char* name : kPathControls) view_.setEnabled(name, s.lan != 0);
    view_.setText(kLanPath, s.data_dir);
    view_.setText(kCommandFile, s.kv_desk_path);
    view_.setText("Edit_time_dc", std::to_string(s.lan_dc));
    view_.setText("Edit_time_info", std::to_string(s.lan_info));
    view_.setText("Edit_time_dc_repeat", std::to_string(s.lan_repeat));
    view_.setText("EditNamePPEKK", s.ppekk);
    view_.setText("EditNameRXW", s.rxw);
}

// Rebuilds both working lists from the screen's values, discarding unsaved changes to them. An
// empty list selects -1, otherwise its first name.
void ServiceSettingsPresenter::fill_name_lists() {
    const ScreenSettings screen = targets_.screen_values();
    units_.clear();
    for (const auto& unit : screen.units) {
        // Empty slots are dropped, so a list index can differ from the slot it came from: slots
        // "ks", "", "kg" load as "ks", "kg", and a save then writes "kg" to slot 1.
        if (!unit.empty()) units_.push_back(unit);
    }
    show_list(unit_list());
    view_.setItemIndex(kUnitList, units_.empty() ? -1 : 0);
    groups_.clear();
    for (const auto& group : screen.groups) {
        if (!group.empty()) groups_.push_back(group);
    }
    show_list(group_list());
    view_.setItemIndex(kGroupList, groups_.empty() ? -1 : 0);
}

// Returns false only when the user chose to save and the save was refused or failed. Answering no
// skips the save but still requeries the stock.
bool ServiceSettingsPresenter::FormClose() {
    const BoxAnswer answer =
        boxes_.show({main_.msg_table[Msg::kSaveSettings], main_.msg_table[Msg::kServiceSettingsTitle],
                     BoxButtons::yesNo, BoxAnswer::yes, BoxIcon::question, true, BoxOwner::form});
    if (answer == BoxAnswer::yes) {
        // Nothing applies until every field has been checked, so a refused save leaves all as it was.
        if (!fields_valid()) return false;
        if (!apply_and_write()) return false;
    }
    targets_.requery_stock();
    return true;
}

// Returns true when the key was handled. Escape goes through the view's close.
bool ServiceSettingsPresenter::FormKeyDown(bool escape) {
    if (!escape) return false;
    view_.close();
    return true;
}

// Shows a warning and then moves the focus to the control at fault; an empty name leaves the focus
// where it is.
void ServiceSettingsPresenter::warn(const std::string& text, const std::string& focus) {
    boxes_.show({text, main_.msg_table[Msg::kServiceSettingsTitle], BoxButtons::ok, BoxAnswer::ok,
                 BoxIcon::warning, true, BoxOwner::form});
    if (!focus.empty()) view_.focus(focus);
}

// Stops at the first bad field, warns and focuses it. apply_and_write relies on these checks: it
// dereferences the converted times and indexes the model list without testing them again.
bool ServiceSettingsPresenter::fields_valid() {
    if (view_.text(kSerial).empty()) {
        warn(main_.msg_table[Msg::kEnterSerialNumber], kSerial);
        return false;
    }
    for (const char* field : kTimeFields) {
        const std::string text = view_.text(field);
        if (!to_integer(text)) {
            warn("'" + text + "' is not a valid integer value", field);
            return false;
        }
    }
    if (view_.itemIndex(kModel) < 0) {
        warn(W1250("Vyberte model tlačiarne.").str(), kModel);
        return false;
    }
    return true;
}

// Edits main_.settings in place but the screen's values in a local copy, so a failed write has
// only the settings to put back. Needs fields_valid to have passed just before.
bool ServiceSettingsPresenter::apply_and_write() {
    const ScreenSettings screen_before = targets_.screen_values();
    ScreenSettings screen = screen_before;
    PosSettings& s = main_.settings;
    const PosSettings before = s;
    // Stock cards keep their positions, so a deleted name moves the later ones up a slot.
    for (int n = 0; n < kUnitCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // Slots past the end of the list are blanked. With two units left, slots 0 and 1 hold them
        // and the rest become empty, so a deleted name doesn't linger.
        screen.units[i] = i < units_.size() ? fitField(units_[i], kUnitNameField) : std::string();
    }
    for (int n = 0; n < kGroupCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        screen.groups[i] = i < groups_.size() ? fitField(groups_[i], kGroupNameField) : std::string();
    }
    screen.model = view_.itemIndex(kModel);
    screen.vc = view_.text(kSerial);
    screen.servis_tel = view_.text("Edit_telefon");
    screen.servis_nazov = view_.text("Edit_servis");
    s.pokl_start = view_.checked("ChBox_pokladna") ? 1 : 0;
    s.demo = view_.checked("CheckBox_demo") ? 1 : 0;
    s.lan = view_.checked("CheckBox_lancennik") ? 1 : 0;
    s.data_dir = view_.text(kLanPath);
    s.kv_desk_path = view_.text(kCommandFile);
    s.lan_info = *to_integer(view_.text("Edit_time_info"));
    s.lan_dc = *to_integer(view_.text("Edit_time_dc"));
    s.lan_repeat = *to_integer(view_.text("Edit_time_dc_repeat"));
    s.ppekk = view_.text("EditNamePPEKK");
    s.rxw = view_.text("EditNameRXW");
    for (int i = 0; i < kTenderCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        s.tender_names[n] = fitField(view_.text(indexed("Edit_plat", i)), kTenderNameField);
        s.cashier_names[n] = fitField(view_.text(indexed("Edit_pokl", i)), kCashierNameField);
    }
    s.show_payment = view_.checked("ChBox_platidla") ? 1 : 0;

    // The files first: a write that fails is shown and changes nothing, in the files or in memory.
    const std::string header = before.data_dir + "hlavicka.cfg";
    const std::string files[] = {main_.pokladna_ini_path(), stock_ini_path(main_), header};
    std::optional<std::string> held[std::size(files)];
    // The old contents must be read before the first write, as they are the only copy a rollback
    // has.
    for (std::size_t i = 0; i < std::size(files); ++i) held[i] = read_whole(files[i]);
    const bool settings_written = write_settings(main_, screen);
    // The header is written only if the settings were. Either failure leads to the same rollback
    // of all three files.
    if (!settings_written || !platform::writeRichTextFile(header, view_.headerText())) {
        s = before;
        for (std::size_t i = 0; i < std::size(files); ++i) {
            if (held[i]) {
                // A file that had contents gets them back; one with nothing held is removed, so a
                // file created by the failed attempt doesn't stay behind.
                writeFileAtomically(files[i], *held[i]);
            } else {
                ::unlink(files[i].c_str());
            }
        }
        // Names the files concerned: the header if the settings had been written, otherwise the
        // two ini files.
        warn(main_.msg_table[Msg::kSettingsNotSaved] + "\r\n" +
             (settings_written ? header : files[0] + "\r\n" + files[1]));
        return false;
    }

    targets_.set_unit_lists(units_);
    // The filter list has an extra "all groups" entry in front, so group i stands at i + 1: groups
    // "A", "B" give a filter of three entries with "B" at 2.
    std::vector<std::string> filter = {W1250("Všetky skupiny").str()};
    filter.insert(filter.end(), groups_.begin(), groups_.end());
    targets_.set_group_lists(filter, groups_);
    targets_.set_sales_status(
        4, "7100-KV-" + screen.vc + "/" + printer_models()[static_cast<std::size_t>(screen.model)]);
    targets_.store_screen_values(screen);
    targets_.set_header(view_.headerText());
    // Uses the flag just saved, so switching demo on in this form already skips the detection.
    if (!s.demo) main_.detect_fm();
    return true;
}

// ---- units and groups

void ServiceSettingsPresenter::show_list(const NameList& list) { view_.setItems(list.list, list.names); }

// Appends the text, selects it as the last entry and empties the edit box for the next name. When
// the list is full the typed text stays in the box.
void ServiceSettingsPresenter::add_name(const NameList& list, const std::string& text) {
    if (static_cast<int>(list.names.size()) >= kListLimit) {
        warn(list.full_warning);
        return;
    }
    list.names.push_back(text);
    show_list(list);
    view_.setItemIndex(list.list, static_cast<int>(list.names.size()) - 1);
    view_.setText(list.edit, "");
}

// Enter in the drop-down renames the selected entry in place, keeping its index and so its slot.
// With no valid selection the text is appended instead and the first entry is selected.
void ServiceSettingsPresenter::enter_in_list(const NameList& list) {
    const std::string text = view_.text(list.list);
    const int index = view_.itemIndex(list.list);
    if (index >= 0 && index < static_cast<int>(list.names.size())) {
        list.names[static_cast<std::size_t>(index)] = text;
        show_list(list);
        view_.setItemIndex(list.list, index);
        return;
    }
    // Appending from here is held to the same limit as the edit box.
    if (static_cast<int>(list.names.size()) >= kListLimit) {
        warn(list.full_warning);
        return;
    }
    list.names.push_back(text);
    show_list(list);
    view_.setItemIndex(list.list, 0);
}

// Asks first, with no as the default answer. Typed text that matches no selected entry is only
// cleared; the list stays as it is.
void ServiceSettingsPresenter::delete_name(const NameList& list, const std::string& question) {
    if (view_.text(list.list).empty()) return;
    const BoxAnswer answer = boxes_.show(
        {question, kServiceTitle, BoxButtons::yesNo, BoxAnswer::no, BoxIcon::question, true, BoxOwner::form});
    if (answer != BoxAnswer::yes) return;
    // Taken before the text is cleared, so clearing can't affect which name is erased.
    const int index = view_.itemIndex(list.list);
    view_.setText(list.list, "");
    if (index < 0 || index >= static_cast<int>(list.names.size())) return;
    list.names.erase(list.names.begin() + index);
    show_list(list);
    if (!list.names.empty()) {
        // Selects the name that moved into the gap, or the new last one: deleting index 2 of 3
        // names selects min(2, 1) = 1.
        view_.setItemIndex(list.list, std::min(index, static_cast<int>(list.names.size()) - 1));
    }
}

void ServiceSettingsPresenter::BitBtn_mjvymazClick() {
    delete_name(unit_list(), W1250("Vymazať mernú jednotku '").str() + view_.text(kUnitList) + "'?");
}

void ServiceSettingsPresenter::BitBtn_vymazskupinuClick() {
    delete_name(group_list(), W1250("Vymazať skladovú skupinu ?\r\n").str() + view_.text(kGroupList));
}

// Setting key to 0 swallows the keystroke. Time boxes are filtered for every key, the other
// controls react to Enter alone.
void ServiceSettingsPresenter::KeyPress(const std::string& control, char& key) {
    for (const char* field : kTimeFields) {
        if (control == field) {
            const bool allowed = (key >= '0' && key <= '9') || key == '\b' || key == '\t' || key == '\r';
            if (!allowed) key = 0;
            // Leaves even when the key is allowed, so Enter in a time box is passed on unchanged
            // and adds no name.
            return;
        }
    }
    if (key != '\r') return;
    if (control == kUnitEdit) {
        key = 0;
        const std::string text = view_.text(kUnitEdit);
        if (!text.empty()) add_name(unit_list(), text);
    } else if (control == kUnitList) {
        key = 0;
        enter_in_list(unit_list());
    } else if (control == kGroupEdit || control == "EditNamePPEKK" || control == "EditNameRXW" ||
               control == kLanPath || control == kCommandFile) {
        // These fields share the group box's handler: Enter adds the group box's text.
        key = 0;
        const std::string text = view_.text(kGroupEdit);
        if (!text.empty()) add_name(group_list(), text);
    } else if (control == kGroupList) {
        key = 0;
        enter_in_list(group_list());
    }
}

// ---- header, paths, flags

void ServiceSettingsPresenter::BitBtn_hlavickaClick() {
    if (main_.read_status_dump('h') == 0) {
        warn(W1250("Hlavičku sa nepodarilo vyčítať").str());
        return;
    }
    const auto paths = main_.link.answer_paths("Fm_sts.bin");
    if (paths.empty()) return;
    if (const auto text = read_whole(paths.front())) view_.setHeaderText(platform::richTextToPlain(*text));
}

// The user picks a file but only its folder is kept, with the trailing slash: "/data/cennik/a.dbf"
// gives "/data/cennik/". A cancelled choice changes nothing.
void ServiceSettingsPresenter::BitBtn_lanfileClick() {
    if (const auto file = view_.chooseFile(folder_of(view_.text(kLanPath)))) {
        view_.setText(kLanPath, folder_of(*file));
    }
}

// Unlike the price-list path, this one keeps the full name of the chosen file.
void ServiceSettingsPresenter::BitBtn_kvdeskClick() {
    if (const auto file = view_.chooseFile(folder_of(view_.text(kCommandFile)))) {
        view_.setText(kCommandFile, *file);
    }
}

// Either way the click puts the stored folder back in the path box, dropping a path typed but not
// yet saved.
void ServiceSettingsPresenter::CheckBox_lancennikClick() {
    const bool on = view_.checked("CheckBox_lancennik");
    for (const char* name : kPathControls) view_.setEnabled(name, on);
    view_.setText(kLanPath, main_.settings.data_dir);
}

// Takes effect in memory at the click, without waiting for the save question; apply_and_write
// doesn't read this box.
void ServiceSettingsPresenter::CB_pokladnikClick() {
    main_.settings.pokladnik = view_.checked("CB_pokladnik") ? 1 : 0;
}

// ---- price-list import

void ServiceSettingsPresenter::attach_import(PriceListImportPresenter& import) {
    import_ = &import;
    import.stock_ini_replaced = [this] { targets_.read_stock_ini();
    fill_name_lists();
};
}  // namespace pos::forms

// Does nothing while import_ is null, so the button may be pressed before an import presenter is
// attached.
void ServiceSettingsPresenter::BitBtn_nacitajClick() {
    if (import_) import_->BitBtn_nacitajClick();
}

void ServiceSettingsPresenter::BitBtn_nacitaj_ostatneClick() {
    if (import_) import_->BitBtn_nacitaj_ostatneClick();
}

}  // namespace pos::forms
