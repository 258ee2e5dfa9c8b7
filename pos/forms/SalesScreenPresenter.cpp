/*
 * Runs the sales screen's logic against an abstract view: it fills the widgets, answers keys,
 * clicks and focus changes, and writes sold rows into the sales table. A search in the price list
 * fills Query_predaj, whose scroll hook copies the current card into entry_ and from there into
 * the entry fields; confirm_item checks those fields, add_row stores them as a row, and
 * recalc_total sums the document again in whole cents. FormShow has to run before anything is
 * sold, since it reads the settings, fills the VAT and unit lists and opens the tables that the
 * other methods rely on. The search mode, the record of what the list now shows and the armed flag
 * for buttons are shared between the key, focus and click handlers.
 */
#include "pos/forms/SalesScreenPresenter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"
#include "platform/ReadFile.h"
#include "platform/RichText.h"
#include "pos/data/StockTable.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::MessageBoxes;
using pos::core::save_layout;
using pos::core::ScreenSettings;
using pos::core::TSLM7100;
using pos::core::WindowPlace;

using pos::data::add_search_indexes;
using pos::data::create_stock_table;
using pos::data::Query_predajAfterScroll;
using pos::data::RowDiscount;
using pos::data::SalesRow;
using pos::data::TDataSet;
using pos::data::TDM;

namespace pos::forms {

namespace {

namespace tables = platform::tables;

// WMSysCommand compares this with the low four bits of the command masked off, because Windows
// uses those bits itself.
constexpr std::uint32_t kScMinimize = 0xF020;
// The default binding of each stock column. A column takes its field from the saved layout instead
// when the layout names one, and the titles in field_titles follow the order given here.
constexpr std::array<const char*, 4> kStockFields = {"NAZOV", "KOD", "JC", "MJ"};
// The document grid has a fixed order: show_grid_columns picks the title, the alignment and the
// number format by position in this list, so a reordering here has to be carried over there.
constexpr std::array<const char*, 5> kDocumentFields = {"KOD", "NAZOV", "POCET", "MJ", "CENA"};

// Links are followed, and only a regular file counts. An error, such as a folder on the path that
// may not be read, gives the same answer as a missing file.
bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folder_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unreadable file gives empty text, so callers that must tell the two apart ask file_exists
// first.
std::string read_file(const std::string& path) { return platform::readWholeFile(path).value_or(""); }

// Pads to at least two digits, 7 to "07". The 12 bytes hold the longest 32-bit integer with its
// sign and the terminator.
std::string two_digits(int value) {
    char text[12];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Cents of an amount, half a cent away from zero, then truncated; callers keep the amount within
// the row limit, so the conversion never overflows.
std::int64_t cents_of(double amount) {
    // The cast cuts toward zero, so the half cent has to carry the sign of the amount: 12.348
    // becomes 12.353 and then 1235, while -0.996 becomes -1.001 and then -100.
    return static_cast<std::int64_t>((amount >= 0 ? amount + 0.005 : amount - 0.005) * 100);
}

// Only goods sold take a discount: the receipt prints a discount line for no other row, and the bridge
// refuses a receipt whose lines do not sum to its total.
bool takes_discount(double quantity, bool obal) { return quantity > 0 && !obal; }

// The largest row amount the till prints, as the document limit of the print.
constexpr double kRowLimit = 5000.00;

}  // namespace

// The printer_model setting is an index into this list, so a model's position is part of what is
// stored: inserting one in the middle would rename the printers of existing installations.
const std::vector<std::string>& printer_models() {
    static const std::vector<std::string> models = {"SRP350", "SRP350.1", "SRP350.2", "TMT20",   "TMT88",
                                                    "SRP275", "TMU220",   "TMH6000",  "PP6800",  "TSP650",
                                                    "RP300",  "OK085",    "TMU950",   "HSP7000", "SP500"};
    return models;
}

// dm and the other references are kept, not copied, so they must outlive the presenter. The
// constructor also hangs its own entry_ and a scroll hook into dm, which the destructor takes out
// again.
SalesScreenPresenter::SalesScreenPresenter(TSLM7100& main, TDM& dm, SalesScreenView& view,
                                           MessageBoxes& boxes, char separator,
                                           std::function<std::time_t()> clock)
    : main_(main),
      dm_(dm),
      view_(view),
      boxes_(boxes),
      separator_(separator),
      clock_(std::move(clock)),
      sales_(dm, boxes),
      book_(main, dm, boxes) {
    // Gives each column a width before any layout has been read.
    layout.document_widths.resize(kDocumentFields.size(), 50);
    layout.stock_widths.resize(kStockFields.size(), 50);
    layout.stock_fields.resize(kStockFields.size());
    dm_.sales_entry = &entry_;
    // Runs when the price list cursor moves: first the card's values go into entry_, then
    // show_entry copies them to the widgets. The other order would show the previous card.
    dm_.Query_predaj.after_scroll = [this](TDataSet&) {
        Query_predajAfterScroll(dm_, entry_);
        show_entry();
    };
}

SalesScreenPresenter::~SalesScreenPresenter() {
    // The hook captures this and sales_entry points into this object. Both have to go, or the next
    // scroll in dm_ would reach a destroyed presenter.
    dm_.Query_predaj.after_scroll = nullptr;
    dm_.sales_entry = nullptr;
}

// The common form of the screen's warnings. FormShow calls boxes_ directly for its service notices
// because they carry the information icon.
BoxAnswer SalesScreenPresenter::box(std::string text, std::string title, BoxButtons buttons,
                                    BoxAnswer byDefault) {
    return boxes_.show(
        {std::move(text), std::move(title), buttons, byDefault, BoxIcon::warning, true, BoxOwner::form});
}

void SalesScreenPresenter::show_db_error(const std::string& text) { box(text, msg(Msg::kSaleTitle)); }

// Reads a number as typed on the screen. With a comma as separator_, " 12,5 " gives 12.5, and a
// point is accepted as well. Empty text, "12a" or a blank inside the digits throws
// ConversionError.
double SalesScreenPresenter::number_of(std::string_view text) const {
    std::string t(text);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    for (char& c : t) {
        if (c == separator_) c = '.';
    }
    double value = 0;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    // The parse has to consume the whole text, otherwise "12a" would pass as 12. from_chars also
    // accepts "inf" and "nan", which is why the amounts built from these numbers are tested with
    // isfinite.
    if (t.empty() || ec != std::errc() || ptr != end) {
        throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

// The counterpart of number_of: 1234.5 becomes "1234,50" when separator_ is a comma. There is no
// grouping of thousands, so number_of can read the text back.
std::string SalesScreenPresenter::amount_text(double value) const {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value + 0.0);  // no "-0.00" for a negative zero
    std::string out = text;
    for (char& c : out) {
        if (c == '.') c = separator_;
    }
    return out;
}

// ---- lifecycle

void SalesScreenPresenter::FormCreate() {
    const std::string dir = main_.settings.data_dir;
    std::error_code error;
    // An empty setting fails at once, without an attempt to create a folder; an existing folder
    // skips the creation.
    if (!folder_exists(dir) && (dir.empty() || !std::filesystem::create_directories(dir, error))) {
        throw std::runtime_error(msg(Msg::kDataFolderNotCreated));
    }
    receipt_started = false;
    total_cents = 0;
    program_dir = main_.app_dir;
}

// The order of the steps matters: the settings of step 4 supply the units, printer and service
// texts of the later steps and the column bindings that set_search_column reads, and the sales
// table is opened before it is filtered and summed.
void SalesScreenPresenter::FormShow() {
    // 1. The paragon fields with the present moment; the e-mail variant stays off.
    const std::time_t now = clock_();
    std::tm local{};
    localtime_r(&now, &local);
    view_.setVisible("CheckBox_paragon", true);
    view_.setChecked("CheckBox_paragon", false);
    view_.setVisible("Edit_paragon", true);
    view_.setText("Edit_paragon", "");
    view_.setVisible("MaskEdit_paragon_date", true);
    // Written as bare digits without separators, year first: 5 March 2024 gives "20240305".
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    view_.setText("MaskEdit_paragon_date", std::to_string(local.tm_year + 1900) +
                                               two_digits(local.tm_mon + 1) + two_digits(local.tm_mday));
    view_.setVisible("MaskEdit_paragon_time", true);
    view_.setText("MaskEdit_paragon_time",
                  two_digits(local.tm_hour) + two_digits(local.tm_min) + two_digits(local.tm_sec));
    for (const char* name : {"CheckBox_email", "Edit_email"}) {
        view_.setVisible(name, true);
        view_.setEnabled(name, false);
    }
    // 2.
    hide_on_close = true;
    // 3. The databases are their folder; a missing stock table is made.
    const bool folder_there = folder_exists(dm_.stock_dir);
    // Both connections stand or fall with the stock folder; no database file is opened to decide
    // this.
    dm_.database_sklad_connected = dm_.database_predaj_connected = folder_there;
    // The file is looked for again on the next line because making the table can fail, and indexes
    // can only be added to a table that is there.
    if (folder_there && !file_exists(dm_.stock_table_path)) create_stock_table(dm_, boxes_);
    if (folder_there && file_exists(dm_.stock_table_path)) add_search_indexes(dm_);
    // 4.
    help_shown = false;
    read_screen_settings();
    // A height of 0 means that no place was saved, and the window then gets a default position
    // near the top left corner.
    view_.setPlace(layout.sales.height != 0 ? layout.sales : WindowPlace{5, 5, 0});
    // 5.
    if (main_.online_sts(1, 0) != 0) {
        // Without an answer from the device the screen still opens, after a warning, so the price
        // list can be used.
        main_.link.lan_get_info(main_.settings.lan_info, false);
    } else {
        box(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nebude možno tlačiť."), msg(Msg::kAppTitle));
    }
    // 6.
    if (main_.settings.demo) {
        // With both numbers at 0, add_row marks the rows of a demo sale as closing 1, receipt 1,
        // since it adds one to each.
        main_.vat_rates.fill(0);
        main_.doc_info.closing_number = 0;
        main_.doc_info.number = 0;
        view_.setText(kFormName, msg(Msg::kSaleDemo));
    } else {
        view_.setText(kFormName, msg(Msg::kSale));
    }
    // 7.
    const std::string service = service_name + "\r\nTel: " + service_phone + "\r\n\n";
    if (main_.status.flag(9)) {
        boxes_.show({service + msg(Msg::kServiceDue), msg(Msg::kServiceDueTitle), BoxButtons::ok,
                     BoxAnswer::ok, BoxIcon::information, true, BoxOwner::form});
    }
    if (main_.status.flag(8)) {
        boxes_.show({service + msg(Msg::kServiceBlocks), msg(Msg::kServiceTitle), BoxButtons::ok,
                     BoxAnswer::ok, BoxIcon::information, true, BoxOwner::form});
        // This blocks the F12 shortcut too, because F12_tlacExecute asks whether the button is
        // enabled before it acts.
        view_.setEnabled("BitBtn_tlac", false);
    }
    // 8.
    currency_text = main_.currency_codes[0];
    if (main_.settings.demo) {
        view_.setText("Label_dkp", W1250("DEMO MÓD"));
    } else {
        // The reported length can exceed what the dump holds, so the smaller of the two is used;
        // line ends and blanks at the tail are then cut off.
        const std::size_t length = main_.read_status_dump('D');
        std::string code = main_.status_dump.substr(0, std::min(length, main_.status_dump.size()));
        while (!code.empty() && (code.back() == '\r' || code.back() == '\n' || code.back() == ' ')) {
            code.pop_back();
        }
        view_.setText("Label_dkp", code);
    }
    // 9.
    std::vector<std::string> rates;
    // The first four rates are listed whatever their value; the fifth is left out when it is 99.
    // As only the last can drop out, a position in CB_dph is also the index of the rate in
    // vat_rates.
    for (int i = 0; i < 5; ++i) {
        if (i < 4 || main_.vat_rates[i] != 99) rates.push_back(std::to_string(main_.vat_rates[i]));
    }
    view_.setItems("CB_dph", rates);
    // The number of valid VAT positions: show_entry and confirm_item check a card's index against
    // it.
    dph_count_ = static_cast<int>(rates.size());
    std::vector<std::string> units;
    // Blank names are skipped, so a position in CB_mj need not match the index in unit_names.
    // show_entry therefore sets the unit by its text.
    for (const auto& unit : unit_names) {
        if (!unit.empty()) units.push_back(unit);
    }
    view_.setItems("CB_mj", units);
    mj_count_ = static_cast<int>(units.size());
    view_.setItemIndex("CB_mj", 0);
    // 10.
    view_.setStatusPanel(0, main_.doc_info.date);
    view_.setStatusPanel(1, main_.doc_info.unique_number);
    view_.setStatusPanel(2, main_.manager.ekasa_socket ? "TEST SOCKET" : "eKASA");
    view_.setStatusPanel(3, main_.doc_info.time);
    const auto& models = printer_models();
    // A model number outside the list leaves the name blank instead of reading past the end.
    const std::string model = printer_model >= 0 && printer_model < static_cast<int>(models.size())
                                  ? models[static_cast<std::size_t>(printer_model)]
                                  : std::string();
    view_.setStatusPanel(4, "7100-KV-" + serial_number + "/" + model);
    view_.setStatusPanel(6, "Ver. 2.00");
    // 11.
    const std::string header = main_.settings.data_dir + "hlavicka.cfg";
    if (file_exists(header)) view_.setRichText("RE_hlavicka", platform::richTextToPlain(read_file(header)));
    const std::string backups = main_.settings.data_dir + "zaloha";
    if (folder_there && !folder_exists(backups)) platform::makePrivateFolder(backups);  // copies of sales
    // 12.
    sales_.open_sales_table();
    view_.setText("Edit_predaj", "");
    // Selects the first column as the search key and at the same time runs the first search, so
    // Edit_predaj has to be emptied before it.
    set_search_column(0);
    view_.setEnabled("SMDBGrid_sklad", true);
    // The filter comes before the sum, because recalc_total adds up whatever rows the table lets
    // through.
    filter_open_document();
    recalc_total();
    // A hand-over left standing by a crash or a silent bridge is settled before anything is sold.
    if (!main_.settings.demo && book_.standing()) settle_handover();
    shown_once_ = true;
    view_.fitColumns(SalesGrid::stock);
    view_.fitColumns(SalesGrid::document);
    view_.focus("Edit_predaj");
    enable_item_entry(false);
}

// Closing has two meanings. With hide_on_close set, the screen stores its layout, closes its data
// sets and hides; after BitBtn_koniec has cleared the flag, it ends the program instead.
void SalesScreenPresenter::FormClose() {
    if (!hide_on_close) {
        receipt_started = false;
        // The close_main_form hook has priority, and main_.quit is called only when that hook is
        // empty.
        if (close_main_form) {
            close_main_form();
        } else if (main_.quit) {
            main_.quit();
        }
        return;
    }
    // The layout is read while the widgets still hold it.
    const FormGeometry g = view_.geometry();
    layout.sales = {g.left, g.top, g.height};
    const auto document = view_.columnWidths(SalesGrid::document);
    // A view that reports no widths leaves the earlier layout in place instead of wiping it.
    if (!document.empty()) layout.document_widths.assign(document.begin(), document.end());
    const auto stock = view_.columnWidths(SalesGrid::stock);
    if (!stock.empty()) {
        layout.stock_widths.assign(stock.begin(), stock.end());
        layout.stock_fields.resize(stock.size());
        // Each width is saved together with the field it belongs to. A column beyond
        // stock_columns_ gets no new field here, and a blank field falls back to the default when
        // the layout is read.
        for (std::size_t n = 0; n < stock.size() && n < stock_columns_.size(); ++n) {
            layout.stock_fields[n] = stock_columns_[n].field;
        }
    }
    view_.hideForm();
    // The data sets are closed before the connection flags drop, so none is left active on a
    // database marked as disconnected.
    for (TDataSet* set : std::initializer_list<TDataSet*>{
             &dm_.Table_doklad, &dm_.Query_predaj, &dm_.Query_sklad, &dm_.Query_maxidx, &dm_.Query_verzia}) {
        set->close();
    }
    dm_.database_sklad_connected = dm_.database_predaj_connected = false;
    save_layout(main_, layout);
}

bool SalesScreenPresenter::WMSysCommand(std::uint32_t command) {
    // 0xF022 counts as minimize as well: the mask turns it into 0xF020. Other commands return
    // false and are left to the caller.
    if ((command & 0xFFF0) != kScMinimize) return false;
    view_.minimizeApplication();
    return true;
}

// ---- settings

void SalesScreenPresenter::read_stock_ini() {
    // A scratch object: only the units and groups are taken from it, and the rest of what is read
    // is dropped.
    ScreenSettings screen;
    // The namespace has to be written out, because inside the class the plain name means this
    // method and hides the free function.
    pos::core::read_stock_ini(main_, screen);
    unit_names = screen.units;
    group_names = screen.groups;
}

void SalesScreenPresenter::read_screen_settings() {
    // Fills unit_names and group_names, which are not copied from the screen object below.
    read_stock_ini();
    ScreenSettings screen;
    // Writes straight into the layout member, so show_grid_columns at the end already works with
    // the saved widths and bindings.
    pos::core::read_screen_settings(main_, screen, layout);
    serial_number = screen.vc;
    printer_model = screen.model;
    service_name = screen.servis_nazov;
    service_phone = screen.servis_tel;
    show_grid_columns();
}

void SalesScreenPresenter::show_grid_columns() {
    std::vector<GridColumn> document;
    for (std::size_t n = 0; n < kDocumentFields.size(); ++n) {
        // Positions 2 and 4 are POCET and CENA, the numeric columns; CENA also gets two decimals.
        const bool right = n == 2 || n == 4;
        document.push_back({kDocumentFields[n], document_titles[n],
                            n < layout.document_widths.size() ? layout.document_widths[n] : 50, right,
                            n == 4 ? "#0.00" : ""});
    }
    view_.setColumns(SalesGrid::document, document);
    stock_columns_.clear();
    for (std::size_t n = 0; n < kStockFields.size(); ++n) {
        // A layout with fewer entries than columns, or with a blank one, falls back to the default
        // field of that position.
        const std::string bound = n < layout.stock_fields.size() ? layout.stock_fields[n] : std::string();
        GridColumn column;
        column.field = bound.empty() ? kStockFields[n] : bound;
        column.title = column.field;
        // The title follows the bound field, not the position: KOD keeps its own title in whatever
        // column it stands. A field outside the four defaults shows its plain name.
        for (std::size_t f = 0; f < kStockFields.size(); ++f) {
            if (column.field == kStockFields[f]) column.title = field_titles[f];
        }
        column.width = n < layout.stock_widths.size() ? layout.stock_widths[n] : 50;
        // Alignment and format come from the field descriptions of the query. A field without one
        // keeps the defaults of GridColumn.
        for (const auto& spec : dm_.Query_predaj.fields) {
            if (spec.name == column.field) {
                column.right_aligned = spec.right_aligned;
                column.display_format = spec.display_format;
            }
        }
        stock_columns_.push_back(column);
    }
    view_.setColumns(SalesGrid::stock, stock_columns_);
    view_.markSearchColumn(search_column_);
}

// ---- the price list

namespace {

// A typed code the code index can narrow to: printable ASCII without LIKE's wildcards, whose upper case
// is the only one the index's case folding has to cover.
bool narrowable_code(const std::string& typed) {
    // The test for empty text also protects past_prefix, which changes the last character and so
    // needs at least one.
    return !typed.empty() && std::all_of(typed.begin(), typed.end(), [](char c) {
        return c >= 0x20 && c <= 0x7E && c != '%' && c != '_';
    });
}

// The first text after every text that starts with `prefix`, letters compared without regard to case.
std::string past_prefix(std::string prefix) {
    // NOCASE compares in lower case, so the bound must be lower case before its last letter is
    // raised. "AZ" gives "a{", which lies after "az"; raised in upper case it would give "A[",
    // which sorts before "az" and would cut off the very rows looked for.
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // For text that narrowable_code accepts, the last character is at most 0x7E, so the step to
    // the next one cannot overflow.
    prefix.back() = static_cast<char>(prefix.back() + 1);
    return prefix;
}

}  // namespace

// Builds the query for the current search_mode from the text in Edit_predaj, reads it and shows
// the rows. The listed_ members then record what the list holds, so that KeyDown and Enter can
// avoid a second read. Returns false after a failed read, once the user has been told.
bool SalesScreenPresenter::search_stock() {
    // Folded to upper case because the patterns are compared with UPPER() of the column. KeyDown
    // folds the same way before it compares with listed_text_.
    const std::string typed = tables::upperWindows1250(view_.text("Edit_predaj"));
    auto& q = dm_.Query_predaj;
    q.close();
    q.database = dm_.stock_dir;
    q.sql = {"SELECT * FROM KV7100_SKLAD"};
    q.params.clear();
    // The typed text is a bound pattern: '%' and '_' match as in LIKE, an apostrophe is just a letter.
    // The row id after the order's fields keeps equal rows in one order from window to window.
    if (search_mode == 0) {
        // LIKE itself ignores the case of ASCII letters, and no other letter's upper case is one: a text
        // of ASCII alone finds the same names without UPPER's conversion of every name.
        const bool ascii = std::all_of(typed.begin(), typed.end(), [](char c) { return (c & 0x80) == 0; });
        if (typed.empty()) {
            // What "%%" matches, without a pattern matched against every name: the count of 100,000
            // cards takes a third of the time.
            q.sql.push_back("WHERE NAZOV IS NOT NULL");
        } else {
            // A name matches anywhere in the text: "mlie" is bound as "%MLIE%". Once a letter
            // outside ASCII is typed, UPPER has to fold the names too.
            q.sql.push_back(ascii ? "WHERE NAZOV LIKE :T" : "WHERE UPPER(NAZOV) LIKE :T");
            q.params.emplace_back("T", "%" + typed + "%");
        }
        // Without typed text the cards with the highest PREF come first; as soon as something is
        // typed, the plain name order applies.
        q.sql.push_back(typed.empty() ? "ORDER BY PREF DESC,NAZOV COLLATE SLOVAK,rowid"
                                      : "ORDER BY NAZOV COLLATE SLOVAK,rowid");
    } else if (search_mode == 1) {
        if (narrowable_code(typed)) {
            // The same rows, found through the code and barcode indexes instead of a scan.
            q.sql.push_back(
                "WHERE (KOD >= :L COLLATE NOCASE AND KOD < :H COLLATE NOCASE AND UPPER (KOD) LIKE :T)");
            q.sql.push_back("OR (BARCODE = :B COLLATE NOCASE AND UPPER (BARCODE) LIKE :B)");
            // The range finds the candidates and LIKE still decides. Typing "12a" binds L as "12A"
            // and H as "12b", so a code such as "12a9" falls inside the range.
            q.params.emplace_back("L", typed);
            q.params.emplace_back("H", past_prefix(typed));
        } else {
            q.sql.push_back("WHERE UPPER (KOD) LIKE :T");
            q.sql.push_back("OR UPPER (BARCODE) LIKE :B");
        }
        // Shared by both forms of the query: a code matches from its start, while a barcode has to
        // match as a whole.
        q.params.emplace_back("T", typed + "%");
        q.params.emplace_back("B", typed);
        q.sql.push_back(typed.empty() ? "ORDER BY PREF DESC,KOD,rowid" : "ORDER BY KOD,rowid");
    } else {
        // In price mode the text does not narrow the list; it only takes PREF out of the order.
        q.sql.push_back(typed.empty() ? "ORDER BY PREF DESC,JC,rowid" : "ORDER BY JC,rowid");
    }
    // No search mode has the value -1, so while the read runs, and after it fails, the list counts
    // as showing nothing known and the next look reads it again.
    listed_mode_ = -1;
    // Taken before the read: a change written meanwhile makes the next look read again.
    listed_file_ = stock_file_stamp();
    try {
        q.open();
    } catch (const std::exception&) {
        show_stock();
        box(msg(Msg::kSaleSearchFailed), msg(Msg::kPriceList));
        return false;
    }
    // Recorded only after a successful read, because these values are what allows a later read to
    // be skipped.
    listed_text_ = typed;
    listed_mode_ = search_mode;
    show_stock();
    return true;
}

// Identifies the state of the stock file by device, inode, size, modification time in nanoseconds
// and the change counter that SQLite keeps at byte 24 of its header. A replaced file differs in
// its inode even when size and time agree.
std::array<std::int64_t, 5> SalesScreenPresenter::stock_file_stamp() const {
    const int fd = ::open(dm_.stock_table_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    unsigned char counter[4] = {};
    // The file's times move in steps of a clock tick: the counter tells two commits within one apart.
    const bool read = ::fstat(fd, &st) == 0 && ::pread(fd, counter, sizeof counter, 24) == sizeof counter;
    ::close(fd);
    // All zeros stand for "no stamp". lists_whole_price_list rejects that value, so an unreadable
    // file leads to a fresh read and never to a match of two failures.
    if (!read) return {};
    // The counter is stored with its highest byte first: the bytes 0, 0, 1, 2 make 258. Its first
    // byte is widened before the shift by 24, which could overflow an int.
    return {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t{counter[0]} << 24 | counter[1] << 16 | counter[2] << 8 | counter[3]};
}

// True only when the rows on screen are the unfiltered list in the current search mode and the
// file still carries the stamp taken before they were read. The stamp comes last, so the file is
// opened only when everything else fits.
bool SalesScreenPresenter::lists_whole_price_list() const {
    return dm_.Query_predaj.active() && listed_mode_ == search_mode && listed_text_.empty() &&
           listed_file_ != std::array<std::int64_t, 5>{} && listed_file_ == stock_file_stamp();
}

void SalesScreenPresenter::set_search_column(int column) {
    if (column < 0 || column > 2) return;  // the unit column is not searched
    search_column_ = column;
    view_.markSearchColumn(column);
    // The field bound to the column decides the search mode, not the column's position, since a
    // saved layout can place the fields differently.
    const std::string field = static_cast<std::size_t>(column) < stock_columns_.size()
                                  ? stock_columns_[column].field
                                  : kStockFields[column];
    // A column bound to some other field leaves the mode and the label as they were; the search
    // below then runs in the earlier mode.
    if (field == "NAZOV") {
        search_mode = 0;
        view_.setText("Label_vloz", msg(Msg::kEnterName));
    } else if (field == "KOD") {
        search_mode = 1;
        view_.setText("Label_vloz", msg(Msg::kEnterCode));
    } else if (field == "JC") {
        search_mode = 2;
        view_.setText("Label_vloz", msg(Msg::kEnterPrice));
    }
    search_stock();
}

void SalesScreenPresenter::step_search_column(int delta) {
    // Stops at the first and last searchable column instead of wrapping round.
    set_search_column(std::clamp(search_column_ + delta, 0, 2));
}

void SalesScreenPresenter::TitleClick(int column) { set_search_column(column); }

void SalesScreenPresenter::show_stock() { view_.showRows(SalesGrid::stock, dm_.Query_predaj); }

void SalesScreenPresenter::show_document() { view_.showRows(SalesGrid::document, dm_.Table_doklad); }

void SalesScreenPresenter::StockRowChanged(std::size_t row) {
    // A row number that no longer fits, such as 7 after the list has shrunk to 3 rows, is ignored.
    if (dm_.Query_predaj.active() && row < dm_.Query_predaj.record_count()) dm_.Query_predaj.move_to(row);
}

void SalesScreenPresenter::DocumentRowChanged(std::size_t row) {
    // Keeps the table's cursor on the row the user picked, because delete_row removes the row
    // under that cursor.
    if (dm_.Table_doklad.active() && row < dm_.Table_doklad.record_count()) dm_.Table_doklad.move_to(row);
}

void SalesScreenPresenter::StockDblClick() { enter_from_search(); }

void SalesScreenPresenter::show_entry() {
    // The card's price may carry a comma. It is changed to the screen's separator, since number_of
    // would reject "1,50" where separator_ is a point.
    std::string price = entry_.edit_jc;
    for (char& c : price) {
        if (c == ',') c = separator_;
    }
    view_.setText("Edit_nazov", entry_.edit_nazov);
    view_.setText("Edit_nazov1", entry_.edit_nazov1);
    view_.setText("Edit_nazov2", entry_.edit_nazov2);
    view_.setText("Edit_kod", entry_.edit_kod);
    view_.setText("Edit_jc", price);
    stock_group = entry_.stock_group;
    view_.setText("CB_mj", entry_.cb_mj_text);
    // Remembered apart from the widget, because confirm_item could not tell from the combo alone
    // whether the rate shown belongs to this card.
    entry_vat_known_ = entry_.cb_dph_index >= 0 && entry_.cb_dph_index < dph_count_;
    view_.setItemIndex("CB_dph", entry_.cb_dph_index);
    view_.setText("Edit_pocet", entry_.edit_pocet);
    // Comes last, since the discount is worked out from the price and quantity just written to the
    // fields.
    update_discount_amount();
}

// ---- entry

void SalesScreenPresenter::enable_item_entry(bool enabled) {
    // The price, quantity, unit and discount fields are not in this list, so locking a card's
    // description leaves them as they are.
    for (const char* name : {"Edit_nazov", "Edit_nazov1", "Edit_nazov2", "Edit_kod", "CB_dph"}) {
        view_.setEnabled(name, enabled);
    }
}

// Works out the discount amount from price, quantity and percent: 2.50 times 4 at 10 percent gives
// 1.00. add_row later takes this amount, not the percent, off the row.
void SalesScreenPresenter::update_discount_amount() {
    if (view_.text("Edit_zlava").empty()) view_.setText("Edit_zlava", "0");
    const std::string quantity = view_.text("Edit_pocet");
    // A lone minus sign is the start of a negative quantity still being typed, so the amount waits
    // for the next character.
    if (quantity == "-") return;
    try {
        const std::string price = view_.text("Edit_jc");
        const double q = quantity.empty() ? 0 : number_of(quantity);
        const double p = price.empty() ? 0 : number_of(price);
        double n = number_of(view_.text("Edit_zlava"));
        // A negative quantity takes no discount, in line with takes_discount, so the percent field
        // is put back to 0 as well.
        if (q < 0) {
            view_.setText("Edit_zlava", "0");
            n = 0;
        }
        view_.setText("Edit_zlava_eur", amount_text(p * q * n / 100));
    } catch (const ConversionError&) {
        // Half-typed or unreadable input shows a zero amount rather than the amount of an earlier
        // value.
        view_.setText("Edit_zlava_eur", amount_text(0));
    }
}

// Checks the entry fields step by step and stores the row only when all checks pass. Each refusal
// puts the focus where the user can go on, and nothing is written before add_row.
void SalesScreenPresenter::confirm_item() {
    const double price = number_of(view_.text("Edit_jc"));
    // The limit applies to the product and in both directions: a price of 10 with a quantity of
    // 600 or of -600 makes 6000 and is refused.
    const double quantity = number_of(view_.text("Edit_pocet"));
    // A barcode typed into the quantity or a runaway price: refused before any question or cents.
    if (!std::isfinite(price * quantity) || std::fabs(price * quantity) > kRowLimit) {
        box(msg(Msg::kItemOutOfRange), msg(Msg::kSaleTitle));
        view_.focus("Edit_pocet");
        return;
    }
    // A card whose VAT index is not in the device's list would take the VAT shown before it.
    const int vat = view_.itemIndex("CB_dph");
    if (!entry_vat_known_ || vat < 0 || vat >= dph_count_) {
        box(msg(Msg::kVatRateUnknown), msg(Msg::kSaleTitle));
        view_.focus("Edit_predaj");
        return;
    }
    // The preset answer is No, so a habitual Enter does not add an item for nothing.
    if (price == 0 && box(msg(Msg::kZeroPriceAdd), msg(Msg::kSaleTitle), BoxButtons::yesNo, BoxAnswer::no) !=
                          BoxAnswer::yes) {
        view_.focus("Edit_jc");
        return;
    }
    // Exactly 1000 passes without a question. Here the preset answer is Yes, unlike for the zero
    // price.
    if (quantity > 1000 && box(msg(Msg::kQuantityOver1000), msg(Msg::kSaleTitle), BoxButtons::yesNo,
                               BoxAnswer::yes) != BoxAnswer::yes) {
        view_.focus("Edit_pocet");
        return;
    }
    if (view_.text("Edit_nazov").size() < 3) {
        box(msg(Msg::kNameTooShort), msg(Msg::kSaleTitle));
        // The name is normally locked for a card from the list, so it has to be unlocked before it
        // can take the focus.
        view_.setEnabled("Edit_nazov", true);
        view_.focus("Edit_nazov");
        return;
    }
    if (!add_row()) {
        // The entry keeps its values for another try.
        box(msg(Msg::kItemNotSaved), msg(Msg::kSaleTitle));
        return;
    }
    // The document grid becomes usable once a row is in it; F1_DokladExecute tests that same
    // enabled state.
    dm_.DS_doklad.enabled = true;
    view_.setEnabled("SMDBGrid_doklad", true);
    view_.focus("Edit_predaj");
    if (dm_.Table_doklad.active()) {
        try {
            dm_.Table_doklad.refresh();
        } catch (const tables::TableError& e) {
            // The row is already stored at this point, so a failed refresh is only reported and
            // does not undo the sale.
            show_db_error(e.what());
        }
    }
    show_document();
}

// Turns the entry fields into one stored row. The order is to compute the cents, read OBAL, probe
// the table, write, then sum again; false means that the row was not accepted, and confirm_item
// then keeps the entry.
bool SalesScreenPresenter::add_row() {
    show_receipt_view(false);
    const double p = number_of(view_.text("Edit_jc"));
    const double q = number_of(view_.text("Edit_pocet"));
    // Half a cent away from zero, in binary floating point, then truncated.
    const double amount = p * q;
    // Tested again here because cents_of depends on it. isfinite is needed beside the limit, since
    // NaN compares false with everything and would slip past the second test.
    if (!std::isfinite(amount) || std::fabs(amount) > kRowLimit) return false;
    std::int64_t cents = cents_of(amount);
    std::int64_t discount = 0;
    bool obal = false;
    try {
        // Read from the card under the price list cursor. Without an open list or a current card,
        // the item counts as not being obal.
        obal = dm_.Query_predaj.active() && !dm_.Query_predaj.eof() &&
               tables::asInteger(dm_.Query_predaj.field("OBAL")) != 0;
    } catch (const std::exception& e) {
        box(msg(Msg::kSaleDatabaseError) + "\r\n" + e.what(), msg(Msg::kSaleTitle));
        return false;
    }
    const bool discounted = takes_discount(q, obal);
    if (discounted) {
        const double off = number_of(view_.text("Edit_zlava_eur"));
        if (!std::isfinite(off) || std::fabs(off) > kRowLimit) return false;
        // The row stores its price after discount: 1000 cents with an amount of 1.00 in
        // Edit_zlava_eur leaves 900 in cents and 100 in discount.
        discount = cents_of(off);
        cents -= discount;
    } else {
        // Clears the fields so that the screen agrees with the row, which is stored without a
        // discount.
        view_.setText("Edit_zlava", "0");
        view_.setText("Edit_zlava_eur", "0");
    }
    // sql_max_idx: the table answers before anything is written.
    auto& maxidx = dm_.Query_maxidx;
    // The maximum itself is not used. The query is a probe: if the table cannot be read, the
    // method stops before writing.
    maxidx.close();
    maxidx.database = dm_.sales_dir;
    maxidx.sql = {"SELECT MAX(ID_PRIMARY) AS MAX_IDX", "FROM " + dm_.sales_table_name};
    try {
        maxidx.open();
        maxidx.close();
    } catch (const std::exception& e) {
        maxidx.close();
        box(msg(Msg::kDatabaseError) + "\r\n" + e.what(), msg(Msg::kSaleTitle));
        return false;
    }
    // The first row of a new document must not inherit the discount figures of the one before it.
    if (!dm_.Table_doklad.active() || dm_.Table_doklad.record_count() == 0) {
        doc_discount_percent = 0;
        gross_total = 0;
        discount_total_cents = 0;
        net_total = 0;
    }
    SalesRow row;
    row.kod = view_.text("Edit_kod");
    row.nazov = view_.text("Edit_nazov");
    row.nazov1 = view_.text("Edit_nazov1");
    row.nazov2 = view_.text("Edit_nazov2");
    row.mj = view_.text("CB_mj");
    row.pocet = q;
    row.jc = p;
    // Conversions sit inside the try together with the write, so unreadable text in CB_dph or
    // Edit_zlava ends as a reported failure with no row added.
    try {
        row.obal = obal;
        // The combo's text is the rate itself, while idx_dph on the next line is its position in
        // the device's list.
        row.dph = static_cast<std::int32_t>(number_of(view_.text("CB_dph")));
        row.idx_dph = view_.itemIndex("CB_dph");
        // doc_info describes the last finished document, so open rows belong to the next one:
        // after receipt 41 they carry 42.
        row.du = main_.doc_info.closing_number + 1;
        row.doklad = main_.doc_info.number + 1;
        row.moment = clock_();
        row.sklad = static_cast<std::int32_t>(stock_group);
        row.cena_int = cents;
        row.zlava_int = discount;
        row.zlava_perc = discounted ? static_cast<std::int32_t>(number_of(view_.text("Edit_zlava"))) : 0;
        sales_.add_row(row);
        // A sales table that is not open yet is opened now, provided it has been given a database,
        // so that recalc_total can see the new row.
        if (!dm_.Table_doklad.active() && dm_.Table_doklad.database.size()) dm_.Table_doklad.open();
    } catch (const std::exception& e) {
        box(msg(Msg::kSaleDatabaseError) + "\r\n" + e.what(), msg(Msg::kSaleTitle));
        return false;
    }
    recalc_total();
    // Only a notice: the row has been stored and stays in the document.
    if (total_cents > kWarnAboveCents) box(msg(Msg::kAmountUnusual), msg(Msg::kAmountUnusualTitle));
    enable_item_entry(false);
    return true;
}

// Sums CENA_INT over the rows the filter lets through, in whole cents so that no rounding error
// builds up. A closed table gives 0 and leaves the screen untouched.
double SalesScreenPresenter::recalc_total() {
    auto& table = dm_.Table_doklad;
    if (!table.active()) return 0;
    view_.setText("GroupBox_cena", msg(Msg::kTotal));
    std::int64_t sum = 0;
    try {
        table.refresh();
        // The column is looked up once before the loop; a missing one is thrown into the handler
        // below, like a failed read.
        const int column = table.rows().column("CENA_INT");
        if (column < 0) throw tables::TableError("no field CENA_INT");
        for (const auto& row : table.rows().values)
            sum += tables::asInteger(row[static_cast<std::size_t>(column)]);
    } catch (const std::exception& e) {
        view_.setText("L_celkom", amount_text(0));
        show_db_error(e.what());
        return 0;
    }
    total_cents = sum;
    // The division by 100 is for display only: 1234 cents are shown as 12.34, while total_cents
    // keeps the exact figure.
    view_.setText("L_celkom", amount_text(static_cast<double>(sum) / 100));
    show_document();
    return static_cast<double>(sum) / 100;
}

void SalesScreenPresenter::delete_row() {
    auto& table = dm_.Table_doklad;
    if (!table.active() || table.record_count() == 0) return;
    if (!rows_free()) return;
    // rec_no counts from 1, row positions from 0. The position is noted before the row disappears.
    const std::size_t at = table.rec_no() - 1;
    try {
        sales_.delete_row(tables::asInteger(table.field("ID_PRIMARY")));
        // The cursor stays at the same position or moves to the new last row: deleting the last of
        // three rows gives min(2, 1), which is position 1.
        if (table.record_count() > 0) table.move_to(std::min(at, table.record_count() - 1));
    } catch (const std::exception& e) {
        show_db_error(e.what());
    }
    recalc_total();
    // Set after recalc_total, because that shows the rows anew.
    if (table.record_count() > 0) view_.setCurrentRow(SalesGrid::document, table.rec_no() - 1);
}

// Prepares the entry for an item that is not in the price list: the descriptive fields are opened,
// the code is fixed, and the price starts at 0, so confirm_item asks if nobody changes it.
void SalesScreenPresenter::new_free_item() {
    for (const char* name : {"Edit_nazov", "Edit_nazov1", "Edit_nazov2", "CB_dph"})
        view_.setEnabled(name, true);
    view_.setEnabled("Edit_kod", false);
    view_.setText("Edit_kod", "X0000");
    view_.setItemIndex("CB_dph", 0);
    // Position 0 was chosen here, not taken from a card. Without this line, an earlier card with
    // an unknown VAT index would make confirm_item refuse the free item.
    entry_vat_known_ = true;
    view_.setItemIndex("CB_mj", 0);
    view_.setText("Edit_jc", "0");
    view_.setText("Edit_pocet", "1");
    for (const char* name : {"Edit_nazov", "Edit_nazov1", "Edit_nazov2"}) view_.setText(name, "");
    update_discount_amount();
    view_.focus("Edit_nazov");
}

// Works out each row again from POCET and JC, not from its stored price, so a second call replaces
// the earlier discount instead of adding to it: 10 percent after 5 percent is 10 percent.
bool SalesScreenPresenter::apply_document_discount(std::int32_t percent) {
    if (!rows_free()) return false;
    auto& table = dm_.Table_doklad;
    gross_total = 0;
    discount_total_cents = 0;
    total_cents = 0;
    try {
        if (!table.active()) throw tables::TableError("the sales table is not open");
        table.refresh();
        std::vector<RowDiscount> rows;
        for (std::size_t i = 0; i < table.record_count(); ++i) {
            const auto& values = table.rows();
            const double q = tables::asNumber(values.at(i, "POCET"));
            const double c = tables::asNumber(values.at(i, "JC")) * q;
            gross_total += c;
            const bool discounted = takes_discount(q, tables::asInteger(values.at(i, "OBAL")) != 0);
            // Two pieces at 5.00 with 10 percent make c 10.00, z 100 cents and n 900. Rounding the
            // full price and the discount separately keeps n plus z equal to the full price in
            // cents.
            const std::int64_t z = discounted ? cents_of(percent * c / 100) : 0;
            const std::int64_t n = cents_of(c) - z;
            total_cents += n;
            discount_total_cents += z;
            rows.push_back({tables::asInteger(values.at(i, "ID_PRIMARY")), n, z,
                            discounted ? percent : std::int32_t{0}});
        }
        // The new values are gathered for the whole document first, so an unreadable row stops the
        // work before any row is rewritten.
        sales_.rewrite_discounts(rows);
    } catch (const std::exception& e) {
        box(msg(Msg::kSaleDatabaseError) + "\r\n" + e.what(), msg(Msg::kSaleTitle));
        return false;
    }
    // Reads the total back from the table, so the screen shows what was stored and not the sum
    // kept during the loop.
    net_total = recalc_total();
    if (total_cents > kWarnAboveCents) box(msg(Msg::kAmountUnusual), msg(Msg::kAmountUnusualTitle));
    return true;
}

bool SalesScreenPresenter::filter_open_document() {
    auto& table = dm_.Table_doklad;
    // Set even while the table is closed; the filter then waits there for the time it is opened.
    table.filter = sales_.own_open();
    table.filtered = true;
    try {
        if (table.active()) table.refresh();
    } catch (const std::exception& e) {
        show_db_error(e.what());
        return false;
    }
    show_document();
    return true;
}

int SalesScreenPresenter::center_left(int width) const {
    const FormGeometry g = view_.geometry();
    // For a screen at left 100 with width 800, a form 300 wide starts at 100 + 400 - 150 = 350. A
    // form wider than the screen starts to the left of it.
    return g.left + g.width / 2 - width / 2;
}

int SalesScreenPresenter::center_top(int height) const {
    const FormGeometry g = view_.geometry();
    return g.top + g.height / 2 - height / 2;
}

void SalesScreenPresenter::show_receipt_view(bool shown) {
    view_.setVisible("RE_doklad", shown);
    // Kept in step with the widget, because KeyDown uses it to decide whether the first key has to
    // bring the document back.
    receipt_view_shown = shown;
}

// ---- keys and clicks

void SalesScreenPresenter::FormKeyDown(SalesKey key, bool alt) {
    // Decided anew at each key: an ordinary key disarms the buttons, so a click that follows it
    // does nothing until a mouse press or a focus change arms them again.
    action_armed = alt || key == SalesKey::ins || key == SalesKey::f12;
    view_.setStatusPanel(0, msg(Msg::kClosingLabel) + std::to_string(main_.doc_info.closing_number + 1));
    view_.setStatusPanel(1, msg(Msg::kReceiptLabel) + std::to_string(main_.doc_info.number + 1));
}

void SalesScreenPresenter::enter_from_search() {
    const std::string price = view_.text("Edit_jc");
    // A card with a price goes straight on to the quantity, while an empty or zero price is asked
    // for first. The test for empty text must come first, since number_of throws on it.
    view_.focus(!price.empty() && number_of(price) > 0 ? "Edit_pocet" : "Edit_jc");
}

void SalesScreenPresenter::step_item(std::string_view combo, int delta) {
    const int count = combo == "CB_dph" ? dph_count_ : mj_count_;
    // With no entries the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (count == 0) return;
    view_.setItemIndex(combo, std::clamp(view_.itemIndex(combo) + delta, 0, count - 1));
}

// Handles the keys that move between fields, rows and columns. It returns true for a key dealt
// with here and false for one left to the control.
bool SalesScreenPresenter::KeyDown(std::string_view control, SalesKey key) {
    using K = SalesKey;
    const bool enter = key == K::enter, up = key == K::up, down = key == K::down;
    if (control == "Edit_predaj") {
        // The first key in the search field ends the help or receipt view, so the document is in
        // sight again while the user types.
        if (help_shown || receipt_view_shown) {
            view_.setText("GroupBox_doklad", msg(Msg::kReceiptTitle));
            show_receipt_view(false);
            help_shown = false;
        }
        if (!dm_.Table_doklad.active() || dm_.Table_doklad.record_count() == 0) recalc_total();
        switch (key) {
            case K::enter:
                enter_from_search();
                return true;
            case K::left:
            case K::right:
                step_search_column(key == K::left ? -1 : 1);
                return true;
            case K::up:
            case K::down: {
                auto& q = dm_.Query_predaj;
                if (q.active() && q.record_count() > 0) {
                    // Moves the stock cursor while the focus stays in the search field. It stops
                    // at both ends of the list, and rec_no is turned into a position counted from
                    // 0.
                    const std::size_t at = q.rec_no() - 1;
                    const std::size_t to =
                        up ? (at > 0 ? at - 1 : 0) : std::min(at + 1, q.record_count() - 1);
                    q.move_to(to);
                    view_.setCurrentRow(SalesGrid::stock, to);
                }
                return true;
            }
            case K::ctrl:
            case K::alt:
                return false;
            default:
                // A key arrives before the text it changes, whose own change searches then: the list
                // of a text and mode it already shows is not read again.
                if (!dm_.Query_predaj.active() || listed_mode_ != search_mode ||
                    listed_text_ != tables::upperWindows1250(view_.text("Edit_predaj")))
                    search_stock();
                return false;
        }
    }
    if (control == "SMDBGrid_sklad") {
        if (enter) {
            enter_from_search();
            return true;
        }
        if (key == K::left || key == K::right) {
            step_search_column(key == K::left ? -1 : 1);
            return true;
        }
        // An ordinary character typed in the grid moves the focus to the search field; false
        // leaves the key itself unhandled.
        if (key == K::other) view_.focus("Edit_predaj");
        return false;
    }
    if (control == "SMDBGrid_doklad") {
        if (key != K::del) return false;
        delete_row();
        return true;
    }
    if (control == "Edit_nazov") {
        if (enter || down) view_.focusNext(true);
        // Up is reported as handled although it moves nowhere, as this is the first of the name
        // fields.
        return enter || down || up;
    }
    if (control == "Edit_nazov1") {
        if (enter || down) view_.focusNext(true);
        // The name is locked for a card from the list, and then Up stays where it is.
        if (up && view_.enabled("Edit_nazov")) view_.focusNext(false);
        return enter || down || up;
    }
    if (control == "Edit_nazov2" || control == "Edit_kod" || control == "CB_dph") {
        if (enter || down) view_.focusNext(true);
        if (up) view_.focusNext(false);
        if (control == "CB_dph" && (key == K::left || key == K::right)) {
            step_item(control, key == K::left ? -1 : 1);
            return true;
        }
        return enter || down || up;
    }
    if (control == "CB_mj") {
        // Enter goes back here, not forward, and Down is taken without moving.
        if (enter || up) view_.focusNext(false);
        if (key == K::left || key == K::right) {
            step_item(control, key == K::left ? -1 : 1);
            return true;
        }
        return enter || up || down;
    }
    if (control == "Edit_jc") {
        if (enter) view_.focus("Edit_pocet");
        if (up || down) view_.focusNext(down);
        return enter || up || down;
    }
    if (control == "Edit_pocet") {
        if (up || down) view_.focusNext(down);
        return up || down;
    }
    if (control == "Edit_zlava") {
        if (enter || down) view_.focus("Edit_pocet");
        if (up) view_.focus("CB_mj");
        return enter || down || up;
    }
    return false;
}

// Filters typed characters for the numeric fields. Setting key to 0 swallows the character.
void SalesScreenPresenter::KeyPress(std::string_view control, char& key) {
    constexpr char kBackspace = 8, kTab = 9, kEnter = 13;
    if (control == "Edit_predaj") {
        recalc_total();
        return;
    }
    const bool digit = is_digit(key) || key == kBackspace;
    const auto one_separator = [&] {
        // A point or the screen's own separator is written as separator_, and a second one is
        // swallowed: with a comma set, "1.5" appears as "1,5".
        key = view_.text(control).find(separator_) == std::string::npos ? separator_ : 0;
    };
    if (control == "Edit_jc") {
        // No minus sign is let through for a price; the sign of a row comes from its quantity.
        if (key == '.' || key == separator_) {
            one_separator();
        } else if (!digit) {
            key = 0;
        }
    } else if (control == "Edit_pocet") {
        // Enter in the quantity field is what adds the item. The key is cleared before
        // confirm_item, which can open questions and move the focus.
        if (key == kEnter) {
            key = 0;
            confirm_item();
        } else if (key == '.' || key == separator_) {
            one_separator();
        } else if (key == '-') {
            if (view_.text(control).find('-') != std::string::npos) key = 0;
        } else if (!digit) {
            key = 0;
        }
    } else if (control == "Edit_zlava" || control == "Edit_zlava_eur") {
        // Neither separator is accepted here, which limits typing to whole numbers. Tab is taken
        // over so that it leads back to the quantity.
        if (key == kTab) {
            key = 0;
            view_.focus("Edit_pocet");
        } else if (!digit) {
            key = 0;
        }
    }
}

void SalesScreenPresenter::Change(std::string_view control) {
    if (control == "Edit_predaj") {
        // The search runs from the text change, as the field already holds the new text then.
        search_stock();
    } else if (control == "Edit_jc" || control == "Edit_pocet" || control == "Edit_zlava") {
        // Edit_zlava_eur is not in this list, so an amount typed there by hand stands until price,
        // quantity or percent changes.
        update_discount_amount();
    }
}

namespace {

constexpr std::array<std::string_view, 9> kArmingButtons = {"BitBtn_novy",   "BitBtn_vymaz",   "BitBtn_tlac",
                                                            "BitBtn_cennik", "BitBtn_koniec",  "BitBtn_vklad",
                                                            "BitBtn_vyber",  "BitBtn_zostavy", "BitBtn1"};

// rfind with position 0 looks at the start only, so this is a prefix test that covers the whole
// family of touch buttons.
bool arms(std::string_view button) {
    return std::find(kArmingButtons.begin(), kArmingButtons.end(), button) != kArmingButtons.end() ||
           button.rfind("Btn_touch", 0) == 0;
}

}  // namespace

void SalesScreenPresenter::Enter(std::string_view control) {
    if (control == "Edit_predaj") {
        view_.setText("GroupBox_doklad", msg(Msg::kReceiptTitle));
        if (!main_.settings.demo) show_receipt_view(false);
        help_shown = false;
        // Must come before the test below, because the whole price list is only the right content
        // for an empty field.
        view_.setText("Edit_predaj", "");
        enable_item_entry(false);
        // The field gets the focus back after every receipt, dialog and wait: a list it already shows,
        // of a price list nobody wrote since, is not read again (at 100,000 cards that read was most of
        // the cashier's wait after a receipt); the cursor goes to its first row as a new list's would.
        if (lists_whole_price_list()) {
            auto& q = dm_.Query_predaj;
            if (q.record_count() > 0) {
                q.move_to(0);
                view_.setCurrentRow(SalesGrid::stock, 0);
            }
        } else {
            // The stored list is of another mode or text, or the stock file has changed or cannot
            // be read.
            search_stock();
        }
    } else if (arms(control) && control.rfind("Btn_touch", 0) != 0) {
        // The touch buttons are left out: focus alone does not arm them, only a press of the mouse
        // does.
        action_armed = true;
    }
}

void SalesScreenPresenter::ButtonMouseDown(std::string_view button) {
    if (arms(button)) action_armed = true;
}

void SalesScreenPresenter::ButtonClick(std::string_view button) {
    const bool always = button == "BitBtn_krat" || button == "BitBtn27" || button == "Button1";
    // Closing the touch panel and fitting the columns change no data and work unarmed. A click
    // does not clear the flag; the next key decides it again.
    if (!always && !action_armed) return;
    const auto call = [](const std::function<void()>& hook) {
        if (hook) hook();
    };
    if (button == "BitBtn_novy") {
        new_free_item();
    } else if (button == "BitBtn_vymaz") {
        delete_row();
    } else if (button == "BitBtn_tlac") {
        call(print_receipt);
    } else if (button == "BitBtn_cennik") {
        call(open_price_list);
    } else if (button == "BitBtn_zostavy") {
        call(open_overview);
    } else if (button == "BitBtn_vklad" || button == "BitBtn_vyber") {
        // Deposit and withdrawal share one place, which has to be set before the form opens.
        if (place_cash_form) place_cash_form(center_left(cash_form_width), center_top(cash_form_height));
        call(button == "BitBtn_vklad" ? open_cash_deposit : open_cash_withdrawal);
    } else if (button == "BitBtn_koniec") {
        // Has to be cleared before closeForm, because FormClose reads it to choose between hiding
        // and ending the program.
        hide_on_close = false;
        view_.closeForm();
    } else if (button == "Btn_polozka") {
        view_.focus("Edit_predaj");
    } else if (button == "BitBtn1") {
        view_.setVisible("Panel_touch", true);
    } else if (button == "BitBtn_krat" || button == "BitBtn27") {
        view_.setVisible("Panel_touch", false);
    } else if (button == "Button1") {
        view_.fitColumns(SalesGrid::stock);
    }
}

void SalesScreenPresenter::Ins_NovaExecute() {
    // ButtonClick drops an unarmed action, so the shortcut arms it first.
    action_armed = true;
    ButtonClick("BitBtn_novy");
}

void SalesScreenPresenter::F12_tlacExecute() {
    action_armed = true;
    // ButtonClick does not look at the enabled state, so it is checked here; otherwise the
    // shortcut would print while the button is locked.
    if (view_.enabled("BitBtn_tlac")) ButtonClick("BitBtn_tlac");
}

void SalesScreenPresenter::F1_DokladExecute() {
    if (view_.enabled("SMDBGrid_doklad")) view_.focus("SMDBGrid_doklad");
}

void SalesScreenPresenter::F2_PredajExecute() {
    if (view_.enabled("Edit_predaj")) view_.focus("Edit_predaj");
}

// Switches the help on and off in the receipt box. The second click, or a missing readme.rtf,
// leads to the other branch, which puts the receipt title back.
void SalesScreenPresenter::Image_helpClick() {
    view_.setRichText("RE_doklad", "");
    const std::string readme = main_.settings.data_dir + "readme.rtf";
    if (!help_shown && file_exists(readme)) {
        view_.setRichText("RE_doklad", platform::richTextToPlain(read_file(readme)));
        show_receipt_view(true);
        view_.setInFront("RE_doklad", true);
        view_.setText("GroupBox_doklad", msg(Msg::kHelp));
        // Lets the next key or focus in Edit_predaj know that the help has to be closed.
        help_shown = true;
    } else {
        view_.setText("GroupBox_doklad", msg(Msg::kReceipt));
        view_.setInFront("RE_doklad", false);
        help_shown = false;
    }
}

}  // namespace pos::forms
