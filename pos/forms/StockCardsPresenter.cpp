/*
 * Runs the stock card form: a searchable list of stock rows beside a card that edits one of them.
 * Query_sklad feeds the list, and its scroll handler copies the current row through target_ into
 * the card's widgets. Table_sklad holds the edit or insert, and its state decides which side of
 * the form is enabled. While a card is edited its contents live in the widgets, until save_card
 * checks and posts them. The list is narrowed by search_, from the search text, together with
 * list_filter_, from the group or a code being typed. FormCreate must run before FormShow, which
 * fills the lists and opens the data.
 */
#include "pos/forms/StockCardsPresenter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/Cp1250Literal.h"
#include "pos/data/StockTable.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::MessageBoxes;
using pos::core::save_layout;
using pos::core::ScreenLayout;
using pos::core::ScreenSettings;

using pos::data::DataSetState;
using pos::data::state_name;
using pos::data::TDataSet;
using pos::data::TDM;
using pos::data::TQuery;
using pos::data::TTable;
namespace tables = platform::tables;

namespace pos::forms {

namespace {

// The class library's box for what a handler does not catch: the application's title, a stop icon.
constexpr int kMinColumn = 50;
// list_mouse_up holds dragged column widths between these two bounds. The name column can still
// end up wider, because fit_columns runs afterwards and gives it the spare width.
constexpr int kMaxColumn = 280;

// The view finds its widgets by these object names, so each must match the name on the form
// exactly.
const char* const kSearch = "Edit_filter";
const char* const kGroupFilter = "CB_clenenie_sklad";
const char* const kList = "SMDBGrid_sklad";
const char* const kCode = "DBEdit_kod";
const char* const kBarcode = "DBEdit_barcode";
const char* const kName = "DBEdit_nazov";
const char* const kName1 = "DBEdit_nazov1";
const char* const kName2 = "DBEdit_nazov2";
const char* const kPrice = "DBEdit_cena";
const char* const kQuantity = "DBEdit_mnozstvo";
const char* const kUnit = "CB_mj";
const char* const kVat = "ComboBox_hldph";
constexpr int kVatLevels = 3;  // Zvýšená, Znížená, Oslobodená
const char* const kGroup = "CB_clenenie_karta";
const char* const kPreferred = "DBChBox_preferovana";
const char* const kPackaging = "CheckBox_obal";
const char* const kNetCheck = "CB_bezdph";
const char* const kNetPrice = "Edit_cena_bezdph";
const char* const kSave = "BitBtn_uloz_kartu";
const char* const kCancel = "BitBtn_zrus";
const char* const kNew = "BitBtn_novy";

// The controls that are usable only while a card is edited or inserted. The save button is among
// them; the cancel button is not, because enable_card_edit gives it a narrower rule.
const std::vector<std::string>& card_controls() {
    static const std::vector<std::string> names = {kCode,      kBarcode,   kName,     kName1,    kName2,
                                                   kPrice,     kQuantity,  kUnit,     kVat,      kGroup,
                                                   kPreferred, kPackaging, kNetCheck, kNetPrice, kSave};
    return names;
}

bool is_numeric_field(const std::string& name) {
    return name == kPrice || name == kQuantity || name == kNetPrice;
}

bool is_card_edit(const std::string& name) {
    return name == kCode || name == kBarcode || name == kName || name == kName1 || name == kName2 ||
           is_numeric_field(name);
}

bool editing(DataSetState state) { return state == DataSetState::edit || state == DataSetState::insert; }

// Dropping empty names shifts the positions of those after them: {"kg", "", "l"} gives "l"
// position 1. Cards store these positions in MJ_IDX and SKLAD_IDX, so the order of the result
// matters.
std::vector<std::string> non_empty(const auto& names) {
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (!name.empty()) out.push_back(name);
    }
    return out;
}

}  // namespace

// Halves are whole-number divisions. An owner at left 100 and 800 wide centres a 400 wide window
// at 100 + 400 - 200 = 300. A window larger than its owner starts outside it, and the result may
// be negative.
WindowRect centred_over(const WindowRect& owner, int width, int height) {
    return {owner.left + owner.width / 2 - width / 2, owner.top + owner.height / 2 - height / 2, width,
            height};
}

// The fields in the order of the list's columns. Other methods rely on that order:
// set_search_column takes 0 as the name and 1 as the code, and fit_columns widens column 0.
const std::vector<std::string>& StockCardsPresenter::list_fields() {
    static const std::vector<std::string> fields = {"NAZOV", "KOD", "POCET", "MJ", "JC"};
    return fields;
}

// The buttons that button_click runs only while button_armed is set, and that key_down presses
// when Enter arrives on them.
bool StockCardsPresenter::is_picture_button(const std::string& name) {
    static const std::vector<std::string> buttons = {"BitBtn_oprav", "BitBtn_copy",   "BitBtn_vymaz",
                                                     "BitBtn_tlac",  "BitBtn_servis", "BitBtn_koniec",
                                                     kNew,           kCancel,         kSave};
    return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
}

// Hooks the form into the shared data module. The handlers found there are kept and called first,
// so whatever else listens to these data sets goes on working.
StockCardsPresenter::StockCardsPresenter(TDM& dm, SalesScreenPort& screen, StockCardsView& view,
                                         MessageBoxes& boxes, char decimal_separator)
    : dm_(dm), screen_(screen), view_(view), boxes_(boxes), separator_(decimal_separator) {
    target_.enable_card_edit = [this] { enable_card_edit(); };
    dm_.stock_form = &target_;
    // The module's handlers fill the target; the form then shows what they wrote.
    prior_scroll_ = dm_.Query_sklad.after_scroll;
    // While the code field has the focus the card is not refreshed: code_changed reopens the list
    // at each typed character, and the row it lands on would overwrite the code being typed.
    dm_.Query_sklad.after_scroll = [this](TDataSet& set) {
        if (prior_scroll_) prior_scroll_(set);
        if (!target_.code_focused) card_to_view();
    };
    prior_state_ = dm_.Table_sklad.on_state_change;
    dm_.Table_sklad.on_state_change = [this](DataSetState state) {
        if (prior_state_) prior_state_(state);
        state_changed();
    };
}

// The handlers capture this object, so they must be gone before it is. Putting the earlier ones
// back also drops any handler installed after this form's. The module's target pointer is cleared
// only if it still points here, so that another form's target survives.
StockCardsPresenter::~StockCardsPresenter() {
    dm_.Query_sklad.after_scroll = prior_scroll_;
    dm_.Table_sklad.on_state_change = prior_state_;
    if (dm_.stock_form == &target_) dm_.stock_form = nullptr;
}

void StockCardsPresenter::FormCreate() {
    // Zero keeps fit_columns idle until FormShow has filled the form.
    shown = 0;
    search_by_name = 1;
    view_.setEnabled(kList, true);
    view_.setText(kSearch, "");
    view_.highlightTitle(0);
}

void StockCardsPresenter::FormShow() {
    // A stock height of zero or less in the layout means there is no stored place, and the form
    // keeps the one it has.
    if (screen_.screen_layout().stock.height > 0) view_.setGeometry(screen_.screen_rect());
    const ScreenSettings& settings = screen_.screen_settings();
    groups_ = non_empty(settings.groups);
    // "All groups" is put in front, so filter entry n stands for card group n - 1: entry 3 is
    // groups_[2].
    std::vector<std::string> filter_items = {dm_.main.msg_table[Msg::kAllGroups]};
    filter_items.insert(filter_items.end(), groups_.begin(), groups_.end());
    view_.setItems(kGroupFilter, filter_items);
    view_.setItems(kGroup, groups_);
    view_.setItemIndex(kGroupFilter, 0);
    view_.setItemIndex(kGroup, groups_.empty() ? -1 : 0);
    // The entries' positions are the values stored in DPH_IDX and the indexes into vat_rates, so
    // their order and number must agree with both and with kVatLevels.
    view_.setItems(kVat, {W1250("Zvýšená").str(), W1250("Znížená").str(), W1250("Oslobodená").str()});
    view_.setItemIndex(kVat, 0);
    units_ = non_empty(settings.units);
    view_.setItems(kUnit, units_);
    view_.setItemIndex(kUnit, units_.empty() ? -1 : 0);

    dm_.database_sklad_connected = true;
    if (dm_.Table_sklad.table_name.empty()) dm_.Table_sklad.table_name = dm_.stock_table_name;
    requery_stock();
    try {
        // A failure in opening is shown and the form still comes up; the steps after the catch set
        // its controls from whatever state the table is in.
        dm_.Table_sklad.open();
        dm_.DataSource_table.enabled = true;
        dm_.Query_sklad.open();
        dm_.DataSource_sklad.enabled = true;
    } catch (const std::exception& e) {
        show_db_error(e.what());
    }
    enable_card_edit();
    state_changed();
    // The filter stands at entry 0 by now, so this drops a group or code filter left from an
    // earlier showing.
    apply_group_filter();
    // Must be set before the next call, since fit_columns returns at once while it is 0.
    shown = 1;
    fit_columns();
    view_.setStatusPanel(1, "Ver. 1.03");
    view_.setVisible(kNetPrice, view_.checked(kNetCheck));
}

void StockCardsPresenter::FormClose() {
    screen_.focus_search_field();
    // The table is closed and opened again, so it is left open for use after the form is gone. A
    // failed open is shown but does not stop the layout from being saved.
    dm_.Table_sklad.close();
    try {
        dm_.Table_sklad.open();
    } catch (const std::exception& e) {
        show_db_error(e.what());
    }
    // The column widths and the place go to pokladna.ini with the rest of the layout.
    ScreenLayout& layout = screen_.screen_layout();
    const WindowRect place = view_.geometry();
    // Only left, top and height are kept for the form; its width is not part of the stored place.
    layout.stock = {place.left, place.top, place.height};
    layout.stock_form_widths.clear();
    for (int width : view_.columnWidths()) layout.stock_form_widths.push_back(width);
    save_layout(dm_.main, layout);
}

// Takes over new names while the form exists. `filter` must start with the "all groups" entry,
// because apply_group_filter reads entry n as group n - 1.
void StockCardsPresenter::set_name_lists(const std::vector<std::string>& filter,
                                         const std::vector<std::string>& groups,
                                         const std::vector<std::string>& units) {
    groups_ = groups;
    units_ = units;
    view_.setItems(kGroupFilter, filter);
    view_.setItemIndex(kGroupFilter, 0);
    view_.setItems(kGroup, groups_);
    view_.setItemIndex(kGroup, 0);
    view_.setItems(kUnit, units_);
}

// Rebuilds the search condition and the order from the search field and opens the list afresh. The
// group or code filter in force is added, not replaced. Returns 1 on success, or 0 after a
// failure, which is shown to the user and leaves the list closed.
int StockCardsPresenter::requery_stock() {
    TQuery& q = dm_.Query_sklad;
    q.close();
    const std::string text = view_.text(kSearch);
    const char* field = search_by_name ? "NAZOV" : "KOD";
    // search_ is a member because reopen_list applies it again when only the other filter changes.
    // An empty search text leaves it empty, and then every row passes it.
    search_.clear();
    // The text is bound, so an apostrophe or a wildcard in it is only a character.
    if (!text.empty()) search_.push_back(tables::Predicate::contains(field, text));
    // The row id after the order's field keeps equal names in one order from window to window.
    q.sql = {"SELECT * FROM KV7100_SKLAD",
             std::string("ORDER BY ") + field + (search_by_name ? " COLLATE SLOVAK" : "") + ",rowid"};
    q.filter = search_;
    if (list_filtered_) q.filter.insert(q.filter.end(), list_filter_.begin(), list_filter_.end());
    try {
        q.open();
    } catch (const std::exception& e) {
        // The query is left closed after a failure, and the view is told so before the box
        // appears, so the list does not go on showing rows of a query that is no longer open.
        q.close();
        view_.listChanged();
        // The search failed, and why.
        boxes_.show({dm_.main.msg_table[Msg::kStockSearchFailed] + "\r\n" + e.what(),
                     dm_.main.msg_table[Msg::kStockTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning,
                     true, BoxOwner::form});
        return 0;
    }
    view_.listChanged();
    return 1;
}

// Applies a changed list_filter_ while keeping the search text's condition and the order as
// requery_stock last set them. On a closed query only the filter is stored, to count at the next
// open.
void StockCardsPresenter::reopen_list() {
    TQuery& q = dm_.Query_sklad;
    q.filter = search_;
    if (list_filtered_) q.filter.insert(q.filter.end(), list_filter_.begin(), list_filter_.end());
    if (!q.active()) return;
    q.close();
    try {
        q.open();
    } catch (const std::exception& e) {
        view_.listChanged();
        show_db_error(e.what());
        return;
    }
    view_.listChanged();
}

void StockCardsPresenter::set_search_column(int column) {
    // The list can be searched only by its first two columns, name and code; a click on any other
    // title changes nothing.
    if (column < 0 || column > 1) return;
    view_.highlightTitle(column);
    view_.setText("Label_filter", dm_.main.msg_table[column == 0 ? Msg::kSearchByName : Msg::kSearchByCode]);
    search_by_name = column == 0 ? 1 : 0;
    requery_stock();
}

// Turns the chosen group into the list's filter. It also replaces the prefix filter that
// code_changed leaves in the same member, so saving and cancelling call it to return to the
// group's list.
void StockCardsPresenter::apply_group_filter() {
    if (editing(dm_.Query_sklad.state())) return;
    const int entry = view_.itemIndex(kGroupFilter);
    // Entry 0 is "all groups" and -1 is no choice; both show every group. Entry 2 filters on
    // SKLAD_IDX 1.
    if (entry <= 0) {
        list_filtered_ = false;
    } else {
        list_filter_ = {tables::Predicate::equal("SKLAD_IDX", std::int64_t{entry - 1})};
        list_filtered_ = true;
    }
    reopen_list();
}

// Opens or locks the card by the state of Table_sklad. Cancel is enabled only for a card being
// inserted, not for one being edited.
int StockCardsPresenter::enable_card_edit() {
    const DataSetState state = dm_.Table_sklad.state();
    for (const auto& name : card_controls()) view_.setEnabled(name, editing(state));
    view_.setEnabled(kCancel, state == DataSetState::insert);
    return 1;
}

// The counterpart of enable_card_edit: the list, its filters and the buttons that start something
// new are locked while a card is edited or inserted, so the row under work cannot be changed from
// the list.
void StockCardsPresenter::state_changed() {
    view_.setStatusPanel(0, state_name(dm_.Table_sklad.state()));
    const bool browse = !editing(dm_.Table_sklad.state());
    for (const char* name :
         {kNew, "BitBtn_copy", "BitBtn_oprav", "BitBtn_vymaz", kSearch, kGroupFilter, kList})
        view_.setEnabled(name, browse);
}

// The 0 it returns is the same failure value requery_stock uses, so a caller can show the text and
// return in one step.
int StockCardsPresenter::show_warning(const std::string& text) {
    boxes_.show({text, dm_.main.msg_table[Msg::kStockTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning,
                 true, BoxOwner::form});
    return 0;
}

void StockCardsPresenter::show_error(const std::string& text) {
    boxes_.show({text, dm_.main.msg_table[Msg::kAppTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::error,
                 true, BoxOwner::form});
}

void StockCardsPresenter::show_db_error(const std::string& text) {
    show_error(dm_.main.msg_table[Msg::kDatabaseError] + "\r\n" + text);
}

// Works the price with VAT out of the net price at the rate of the chosen level: net 10 at a rate
// of 20 gives 10 * 120 * 0.01, shown as 12.00. With no level chosen the index is -1, and the clamp
// takes the first rate.
void StockCardsPresenter::price_from_net(double net) {
    const int level = std::clamp(view_.itemIndex(kVat), 0, static_cast<int>(dm_.main.vat_rates.size()) - 1);
    const int rate = dm_.main.vat_rates[static_cast<std::size_t>(level)];
    view_.setText(kPrice, number_text(net * (100 + rate) * 0.01));
}

// Gives the list's unused width to the name column. Widths of 200, 60, 50, 50 and 60 in a list 500
// wide leave 80 spare, so the name becomes 280. Columns that already fill the list are left alone.
void StockCardsPresenter::fit_columns() {
    if (!shown) return;
    std::vector<int> widths = view_.columnWidths();
    if (widths.empty()) return;
    int total = 0;
    for (int width : widths) total += width;
    const int client = view_.listClientWidth();
    if (total >= client) return;
    // Widened pixel by pixel until a column would be cut, then one back: the name takes the spare width.
    view_.setColumnWidth(0, widths[0] + client - total);
}

void StockCardsPresenter::list_mouse_up() {
    // Setting a width may make the view report a change and lead back here; the flag makes such a
    // nested call return at once.
    if (clamping_) return;
    clamping_ = true;
    const std::vector<int> widths = view_.columnWidths();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int clamped = std::clamp(widths[i], kMinColumn, kMaxColumn);
        if (clamped != widths[i]) view_.setColumnWidth(static_cast<int>(i), clamped);
    }
    fit_columns();
    clamping_ = false;
}

// Asks, with "no" as the default answer, deletes the table's current card and brings the list back
// to about the same place. The list is queried again whatever the answer was.
void StockCardsPresenter::delete_card() {
    TQuery& q = dm_.Query_sklad;
    // Read before the deletion, since requery_stock closes the query and loses the position.
    const std::size_t rec_no = q.rec_no();
    TTable& table = dm_.Table_sklad;
    if (!table.active() || table.record_count() == 0) return;
    const std::string name = tables::asText(table.field("NAZOV"));
    const BoxAnswer answer = boxes_.show({dm_.main.msg_table[Msg::kDeleteStockCard] + name + "?",
                                          dm_.main.msg_table[Msg::kDeleteStockCardTitle], BoxButtons::yesNo,
                                          BoxAnswer::no, BoxIcon::question, true, BoxOwner::form});
    if (answer == BoxAnswer::yes) {
        try {
            if (!table.active()) table.open();
            table.delete_current("KOD");
        } catch (const std::exception& e) {
            show_db_error(e.what());
        }
    }
    requery_stock();
    if (q.active() && q.record_count() > 0) {
        // rec_no counts from 1 and move_to from 0. Deleting row 5 of 10 gives min(5, 9) - 1 = 4,
        // the row that moved up; deleting row 5 of 5 gives min(5, 4) - 1 = 3, the new last row.
        // With no current row, rec_no is 0 and nothing is subtracted, which keeps the unsigned
        // value from wrapping.
        q.move_to(std::min(rec_no, q.record_count()) - (rec_no > 0 ? 1 : 0));
        view_.listChanged();
    }
}

int StockCardsPresenter::create_stock_table() { return pos::data::create_stock_table(dm_, boxes_); }

// Copies target_, as the module's handler filled it for the current row, into the widgets. It
// writes over anything typed in the card, which is why the scroll handler holds it back while the
// code is being entered.
void StockCardsPresenter::card_to_view() {
    view_.setItemIndex(kUnit, target_.mj_idx);
    // A level outside the list shows none, never the level of the card shown before.
    view_.setItemIndex(kVat, target_.dph_idx >= 0 && target_.dph_idx < kVatLevels ? target_.dph_idx : -1);
    view_.setItemIndex(kGroup, target_.sklad_idx);
    view_.setChecked(kPreferred, target_.pref);
    view_.setText(kCode, target_.kod);
    view_.setText(kBarcode, target_.barcode);
    view_.setText(kName, target_.nazov);
    view_.setText(kName1, target_.nazov1);
    view_.setText(kName2, target_.nazov2);
    // The data module writes its numbers with a decimal comma; the card shows the locale's separator.
    auto local = [this](std::string text) {
        std::replace(text.begin(), text.end(), ',', separator_);
        return text;
    };
    view_.setText(kPrice, local(target_.jc));
    view_.setText(kQuantity, local(target_.pocet));
    view_.setChecked(kPackaging, target_.obal);
}

// Puts the table into edit and the cursor into the code. An error from edit() is passed on before
// the focus moves, and each caller catches it and shows its own message.
bool StockCardsPresenter::start_edit() {
    dm_.Table_sklad.edit();
    view_.setEnabled(kCode, true);
    view_.focus(kCode);
    return true;
}

void StockCardsPresenter::clear_net_price() {
    view_.setText(kNetPrice, "");
    view_.setEnabled(kNetPrice, true);
}

// Starts an empty card. The defaults go into the widgets only; nothing reaches the table until
// save_card posts them.
void StockCardsPresenter::new_card() {
    TTable& table = dm_.Table_sklad;
    try {
        if (!table.active()) table.open();
    } catch (const std::exception& e) {
        show_warning(e.what());
    }
    view_.setChecked(kPreferred, false);
    view_.setChecked(kPackaging, false);
    const int filter_entry = view_.itemIndex(kGroupFilter);
    // A new card starts in the group the list is filtered by: filter entry 3 is group 2. Under
    // "all groups" it starts in the first group.
    view_.setItemIndex(kGroup, filter_entry > 0 ? filter_entry - 1 : 0);
    for (const char* name : {kCode, kBarcode, kName, kName1, kName2}) view_.setText(name, "");
    view_.setText(kPrice, "0");
    view_.setText(kQuantity, "0");
    view_.setItemIndex(kUnit, 0);
    view_.setItemIndex(kVat, 0);
    try {
        table.append();
        view_.setEnabled(kCode, true);
        view_.focus(kCode);
    } catch (const std::exception& e) {
        show_warning(e.what());
        view_.setEnabled(kCode, true);
        view_.focus(kCode);
    }
    clear_net_price();
}

// Starts a new card from the one shown. The text fields are left as they stand, and the three
// lists are set from the list's current row. The code is carried over as well, and save_card
// refuses it until it is changed to a free one.
void StockCardsPresenter::copy_card() {
    const TQuery& q = dm_.Query_sklad;
    if (!q.active() || q.record_count() == 0 || q.eof()) return;
    try {
        // The positions are read before append() is called, so a value that cannot be read ends
        // the copy with the table untouched.
        const int mj_idx = static_cast<int>(tables::asInteger(q.field("MJ_IDX")));
        const int dph_idx = static_cast<int>(tables::asInteger(q.field("DPH_IDX")));
        const int sklad_idx = static_cast<int>(tables::asInteger(q.field("SKLAD_IDX")));
        TTable& table = dm_.Table_sklad;
        if (!table.active()) table.open();
        // The new row lives in memory until it is saved; the save writes what the card shows.
        table.append();
        view_.setItemIndex(kGroup, sklad_idx);
        view_.setItemIndex(kUnit, mj_idx);
        view_.setItemIndex(kVat, dph_idx);
        view_.setEnabled(kCode, true);
        view_.focus(kCode);
    } catch (const std::exception&) {
        // A copy that cannot start ends silently.
    }
}

// Checks the card, posts it and returns the list to its normal view with the saved card selected.
// Each refusal returns early with the table still in its edit or insert, so the user can correct
// the field and save again.
void StockCardsPresenter::save_card() {
    clear_net_price();
    if (view_.text(kName).empty()) {
        view_.focus(kName);
        return;
    }
    const std::string code = view_.text(kCode);
    const auto& msg = dm_.main.msg_table;
    const BoxRequest duplicate{msg[Msg::kStockCodeTaken],
                               msg[Msg::kStockCardTitle],
                               BoxButtons::ok,
                               BoxAnswer::ok,
                               BoxIcon::warning,
                               true,
                               BoxOwner::none};
    std::size_t count = 0;
    TQuery& look_up = dm_.Query_kod;
    try {
        look_up.close();
        look_up.sql = {"SELECT KOD FROM KV7100_SKLAD"};
        look_up.filter = {tables::Predicate::equal("KOD", code)};
        look_up.open();
        count = look_up.record_count();
        look_up.close();
    } catch (const std::exception& e) {
        look_up.close();
        // What failed, and no word of a duplicate code nobody found.
        show_db_error(e.what());
        // Without knowing whether the code is taken, the card is not saved.
        view_.focus(kCode);
        return;
    }
    TTable& table = dm_.Table_sklad;
    // Only an insert is refused here. When a card is edited, the lookup finds that card's own row,
    // so a count of 1 proves nothing; an edited code that clashes with another card is caught by
    // the key when the row is posted.
    if (table.state() == DataSetState::insert && count > 0) {
        boxes_.show(duplicate);
        view_.focus(kCode);
        return;
    }
    if (code.empty()) {
        boxes_.show({msg[Msg::kEnterStockCode], msg[Msg::kStockCardTitle], BoxButtons::ok, BoxAnswer::ok,
                     BoxIcon::warning, true, BoxOwner::none});
        view_.focus(kCode);
        return;
    }
    const int vat = view_.itemIndex(kVat);
    // card_to_view shows no level for a stored value outside the list, which gives -1 here. The
    // user must choose one before the card can be written.
    if (editing(table.state()) && (vat < 0 || vat >= kVatLevels)) {
        boxes_.show({msg[Msg::kVatRateUnknown], msg[Msg::kStockCardTitle], BoxButtons::ok, BoxAnswer::ok,
                     BoxIcon::warning, true, BoxOwner::none});
        view_.focus(kVat);
        return;
    }
    if (editing(table.state())) {
        double price = 0, quantity = 0;
        // Both numbers are converted before anything is written, so a bad quantity cannot leave a
        // card with only its price changed.
        try {
            price = to_number(view_.text(kPrice));
            quantity = to_number(view_.text(kQuantity));
        } catch (const std::invalid_argument& e) {
            show_error(e.what());
            return;
        }
        const int unit = view_.itemIndex(kUnit);
        // The unit is stored twice, as its position and as its text. With no unit chosen the
        // position is -1 and the text is empty.
        const std::string unit_text = unit >= 0 && static_cast<std::size_t>(unit) < units_.size()
                                          ? units_[static_cast<std::size_t>(unit)]
                                          : std::string();
        const tables::Fields fields = {
            {"DPH_IDX", std::int64_t{vat}},
            {"MJ_IDX", std::int64_t{unit}},
            {"MJ", unit_text},
            {"SKLAD_IDX", std::int64_t{view_.itemIndex(kGroup)}},
            {"PREF", std::int64_t{view_.checked(kPreferred) ? 1 : 0}},
            {"KOD", code},
            {"BARCODE", view_.text(kBarcode)},
            {"NAZOV", view_.text(kName)},
            {"Nazov1", view_.text(kName1)},
            {"Nazov2", view_.text(kName2)},
            {"OBAL", std::int64_t{view_.checked(kPackaging) ? 1 : 0}},
            {"JC", price},
            {"POCET", quantity},
        };
        try {
            table.post(fields, "KOD");
        } catch (const tables::TableError& e) {
            // Another card holds the code: the primary key refuses it. Anything else says what failed.
            if (e.constraint()) {
                boxes_.show(duplicate);
            } else {
                show_db_error(e.what());
            }
            view_.focus(kCode);
            return;
        }
        dm_.refresh_live();
    }
    view_.setEnabled(kNew, true);
    view_.focus(kNew);
    // The list is held still while it is filtered, queried and moved. The two calls below catch a
    // failed open themselves, so such a failure still reaches the line that releases the list.
    view_.suspendList(true);
    view_.setText(kSearch, "");
    // Replaces the code prefix filter left by typing the code; the query after it then drops the
    // old search text, which was cleared above. Otherwise the saved card could be hidden by
    // either.
    apply_group_filter();
    requery_stock();
    TQuery& q = dm_.Query_sklad;
    if (q.active() && q.record_count() > 0) {
        // The saved card's row, or the last row when it is not in the list.
        const std::int64_t row = q.find_row("KOD", last_code);
        q.move_to(row < 0 ? q.record_count() - 1 : static_cast<std::size_t>(row));
    }
    view_.suspendList(false);
    view_.listChanged();
    table.refresh();
    view_.focus(kSearch);
}

void StockCardsPresenter::cancel_card() {
    TTable& table = dm_.Table_sklad;
    // The row being inserted exists only in memory: dropping it writes nothing.
    table.cancel();
    table.refresh();
    // The prefix filter from typing the abandoned code must go too, or the list would stay
    // narrowed to it.
    apply_group_filter();
    requery_stock();
    view_.focus(kSearch);
    clear_net_price();
}

void StockCardsPresenter::print() {
    const int entry = view_.itemIndex(kGroupFilter);
    // The caption is the chosen group's name, entry 2 giving groups_[1], and is empty for "all
    // groups".
    const std::string caption =
        entry > 0 && static_cast<std::size_t>(entry) <= groups_.size() ? groups_[entry - 1] : std::string();
    if (hooks.print_price_list) hooks.print_price_list(caption);
    if (dm_.Query_sklad.active()) {
        dm_.Query_sklad.first();
        view_.listChanged();
    }
}

// Runs a button by its object name. The two filter buttons only move the focus and act at any
// time; the picture buttons need button_armed, and names that are neither are ignored.
void StockCardsPresenter::button_click(const std::string& name) {
    if (name == "Btn_filter") {
        view_.focus(kSearch);
        return;
    }
    if (name == "Btn_skupina") {
        view_.focus(kGroupFilter);
        return;
    }
    if (!is_picture_button(name) || !button_armed) return;
    if (name == "BitBtn_oprav") {
        try {
            start_edit();
        } catch (const std::exception& e) {
            show_db_error(e.what());
        }
    } else if (name == "BitBtn_copy") {
        copy_card();
    } else if (name == "BitBtn_vymaz") {
        delete_card();
    } else if (name == "BitBtn_tlac") {
        print();
    } else if (name == "BitBtn_servis") {
        if (hooks.open_service) hooks.open_service(view_.geometry());
    } else if (name == "BitBtn_koniec") {
        view_.close();
    } else if (name == kNew) {
        new_card();
    } else if (name == kCancel) {
        cancel_card();
    } else if (name == kSave) {
        save_card();
    }
}

// Handles a key for the focused control and returns true when it was used up. Form-wide keys come
// first, then those of the search field, the list and the card's controls, so Escape or F12 means
// the same wherever the focus is.
bool StockCardsPresenter::key_down(const std::string& focused, StockCardsKey key, bool alt) {
    using K = StockCardsKey;
    if (key == K::enter && is_picture_button(focused)) {
        // The button acts first, while the focus still arms it.
        button_click(focused);
        return true;
    }
    // Disarms the picture buttons on each key unless Alt is held. The shortcuts below therefore
    // call arm() after this line; before it, their click would be ignored.
    button_armed = alt ? 1 : 0;
    switch (key) {
        case K::escape:
            view_.close();
            return true;
        case K::f12:
            arm();
            button_click("BitBtn_tlac");
            return true;
        case K::insert:
            arm();
            button_click(kNew);
            return true;
        case K::f1:
            if (view_.enabled(kSearch)) view_.focus(kSearch);
            return true;
        case K::f2:
            if (view_.enabled(kGroupFilter)) view_.focus(kGroupFilter);
            return true;
        default:
            break;
    }
    TQuery& q = dm_.Query_sklad;
    if (focused == kSearch) {
        switch (key) {
            case K::left:
                if (!search_by_name) set_search_column(0);
                return true;
            case K::right:
                if (search_by_name) set_search_column(1);
                return true;
            case K::up:
                // rec_no counts from 1 and rows from 0, so the row above the current one is rec_no
                // - 2: from record 5, row 4, to row 3. Going down, rec_no itself is the next row.
                // The cursor stays in the search field while the list moves.
                if (q.active() && q.rec_no() > 1) list_row_chosen(static_cast<int>(q.rec_no()) - 2);
                return true;
            case K::down:
                if (q.active() && q.rec_no() < q.record_count())
                    list_row_chosen(static_cast<int>(q.rec_no()));
                return true;
            case K::enter:
                view_.focus(kList);
                return true;
            // In the search field K::del is left for editing the text; in the list, further down,
            // it deletes the card.
            case K::clear:
                arm();
                button_click("BitBtn_vymaz");
                return true;
            default:
                return false;
        }
    }
    if (focused == kList) {
        if (key == K::enter) {
            try {
                start_edit();
            } catch (const std::exception&) {
                show_warning(dm_.main.msg_table[Msg::kStockCardNotEditable]);
            }
            return true;
        }
        if (key == K::del) {
            arm();
            button_click("BitBtn_vymaz");
            return true;
        }
        return false;
    }
    if (focused == kGroupFilter && key == K::enter) {
        if (view_.enabled(kList)) view_.focus(kList);
        return true;
    }
    if (is_card_edit(focused)) {
        if (key == K::up) view_.focusPrevious();
        if (key == K::down || key == K::enter) view_.focusNext();
        return key == K::up || key == K::down || key == K::enter;
    }
    if (focused == kUnit) {
        if (key == K::enter || key == K::down) view_.focusNext();
        if (key == K::up) view_.focusPrevious();
        return key == K::enter || key == K::down || key == K::up;
    }
    // K::up is used up here as well, but the focus stays where it is.
    if (focused == kGroup) {
        if (key == K::enter || key == K::down) view_.focusNext();
        return key == K::enter || key == K::down || key == K::up;
    }
    if (focused == kVat) {
        if (key == K::enter) view_.focus(kSave);
        if (key == K::up) view_.focusPrevious();
        return key == K::enter || key == K::up || key == K::down;
    }
    if (focused == kNew && (key == K::up || key == K::down)) {
        view_.focus(kSearch);
        return true;
    }
    return false;
}

// Filters a typed character and returns the one to enter, or 0 to drop it. Codes take no spaces.
// Number fields take digits and one decimal separator, so a minus sign cannot be typed.
char StockCardsPresenter::key_press(const std::string& focused, char ch) {
    if (focused == kCode && ch == ' ') return 0;
    if (!is_numeric_field(focused)) return ch;
    if (ch >= '0' && ch <= '9') return ch;
    if (ch == '.' || ch == ',') {
        // Either a point or a comma becomes the locale's separator, the one to_number expects:
        // with a comma locale, "12" followed by '.' gives "12,". A second separator is dropped.
        return view_.text(focused).find(separator_) == std::string::npos ? separator_ : 0;
    }
    if (ch == 8 || ch == 9 || ch == 12) return ch;
    return 0;
}

void StockCardsPresenter::search_changed() { requery_stock(); }

void StockCardsPresenter::group_filter_changed() { apply_group_filter(); }

void StockCardsPresenter::code_entered() {
    // Set before edit(), so a scroll that follows already leaves the card alone.
    target_.code_focused = true;
    try {
        dm_.Table_sklad.edit();
    } catch (const std::exception& e) {
        show_db_error(e.what());
    }
}

void StockCardsPresenter::code_left() {
    target_.code_focused = false;
    last_code = view_.text(kCode);
}

// Narrows the list to matching codes while one is typed, which shows the user what is already
// taken. The search text still applies along with it. Clearing the field brings the group filter
// back.
void StockCardsPresenter::code_changed() {
    if (!target_.code_focused) return;
    const std::string text = view_.text(kCode);
    if (text.empty()) {
        apply_group_filter();
        return;
    }
    // Codes that begin with the text, with case; it stands in for the group filter until that runs.
    list_filter_ = {tables::Predicate::prefix("KOD", text, false)};
    list_filtered_ = true;
    reopen_list();
}

// Sends the focus back to the name for as long as it is empty.
void StockCardsPresenter::name_left() {
    if (!view_.text(kName).empty()) return;
    const auto& msg = dm_.main.msg_table;
    boxes_.show({msg[Msg::kEmptyItemName], msg[Msg::kEmptyItemNameTitle], BoxButtons::ok, BoxAnswer::ok,
                 BoxIcon::warning, true, BoxOwner::none});
    view_.focus(kName);
}

void StockCardsPresenter::net_price_left() {
    const std::string text = view_.text(kNetPrice);
    // An empty net price leaves the price as it is, so a price typed directly is not lost.
    if (text.empty()) return;
    try {
        price_from_net(to_number(text));
    } catch (const std::invalid_argument& e) {
        show_db_error(e.what());
    }
}

// Keeps the net price fixed and works the price out again: net 10 goes from 12.00 to 11.00 when
// the rate changes from 20 to 10. Without a net price in view, a changed level leaves the price
// alone.
void StockCardsPresenter::vat_changed() {
    if (view_.visible(kNetPrice) && !view_.text(kNetPrice).empty()) net_price_left();
}

void StockCardsPresenter::net_price_toggled() {
    const bool on = view_.checked(kNetCheck);
    // The field is shown and enabled before the focus is moved to it; when it is switched off, the
    // focus goes to the ordinary price instead.
    view_.setVisible(kNetPrice, on);
    view_.setEnabled(kNetPrice, on);
    view_.focus(on ? kNetPrice : kPrice);
}

// `row` counts from 0. The check also covers an empty list and a row number left over from a
// longer one.
void StockCardsPresenter::list_row_chosen(int row) {
    TQuery& q = dm_.Query_sklad;
    if (!q.active() || row < 0 || static_cast<std::size_t>(row) >= q.record_count()) return;
    q.move_to(static_cast<std::size_t>(row));
    view_.listChanged();
}

void StockCardsPresenter::list_double_click() {
    try {
        start_edit();
    } catch (const std::exception& e) {
        show_db_error(e.what());
    }
}

void StockCardsPresenter::title_clicked(int column) { set_search_column(column); }

double StockCardsPresenter::to_number(const std::string& text) const {
    std::string plain = text;
    // strtod gets a point in place of the form's separator: "12,5" becomes "12.5" with a comma
    // locale.
    for (char& c : plain) {
        if (c == separator_) c = '.';
    }
    const char* begin = plain.c_str();
    char* end = nullptr;
    const double value =
        plain.empty() || std::isspace(static_cast<unsigned char>(plain[0])) ? 0 : std::strtod(begin, &end);
    // The whole text must be a finite number: an empty field, "12x" and "inf" are all refused with
    // an exception the callers show.
    if (plain.empty() || end == begin || *end != '\0' || !std::isfinite(value))
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return value;
}

// 1.005 times 100 is a little under 100.5 in binary and would round down to 100; the small
// addition lifts it over, giving 101 and the text "1.01", or "1,01" with a comma separator.
std::string StockCardsPresenter::number_text(double value) const {
    // "0.00": two decimals, half a cent away from zero (a hair above the binary value's error).
    const double cents = std::round(value * 100.0 + (value >= 0 ? 1e-7 : -1e-7));
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", cents / 100.0);
    std::string out = text;
    for (char& c : out) {
        if (c == '.') c = separator_;
    }
    return out;
}

}  // namespace pos::forms
