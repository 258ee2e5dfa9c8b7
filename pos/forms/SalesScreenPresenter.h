// SalesScreenPresenter: the sales screen without its widgets. The open document lives in the yearly
// sales table; the screen adds, deletes and discounts its rows, searches the price list and shows the
// total.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/ScreenSettings.h"
#include "pos/core/TSLM7100.h"
#include "pos/core/Tlang.h"
#include "pos/data/SalesTable.h"
#include "pos/data/TDM.h"
#include "pos/forms/HandOver.h"
#include "pos/forms/SalesScreenView.h"
#include "pos/forms/TenderRules.h"

namespace pos::forms {

// A text that does not read as a number (the class library's conversion error).
class ConversionError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The printer models of the service form, by [CONFIG] MODEL.
const std::vector<std::string>& printer_models();

// A receipt text as the cashier reads it on the screen: the device's escape sequences and markers taken
// out, the total and each tender named (`tenders` by slot). The bytes handed over stay as they are.
std::string receipt_as_read(std::string_view text,
                            const std::array<std::string, core::kTenderCount>& tenders);

enum class SalesKey { enter, left, right, up, down, del, ins, tab, f1, f2, f12, ctrl, alt, other };

class SalesScreenPresenter {
  public:
    static constexpr const char* kFormName = "Form_predaj_medic";
    static constexpr std::int32_t kWarnAboveCents = 100000;  // the total warning above 1000.00

    // `separator`: the user's decimal separator. `clock`: the present moment (rows, paragon fields).
    SalesScreenPresenter(
        core::TSLM7100& main, data::TDM& dm, SalesScreenView& view, core::MessageBoxes& boxes,
        char separator = ',', std::function<std::time_t()> clock = [] { return std::time(nullptr); });
    ~SalesScreenPresenter();
    SalesScreenPresenter(const SalesScreenPresenter&) = delete;
    SalesScreenPresenter& operator=(const SalesScreenPresenter&) = delete;

    // ---- state shared with the other forms ----
    bool action_armed = false;
    std::int64_t total_cents = 0;
    std::int32_t doc_discount_percent = 0;
    double gross_total = 0;
    std::int64_t discount_total_cents = 0;
    double net_total = 0;
    bool receipt_started = false;
    std::int32_t doc_no_before = 0;
    std::string currency_text = "EUR";
    std::int64_t stock_group = 0;
    std::uint8_t search_mode = 0;
    std::array<std::string, core::kUnitCount> unit_names;
    std::array<std::string, core::kGroupCount> group_names;
    bool help_shown = false;
    bool hide_on_close = true;
    std::string service_name, service_phone, serial_number = "xxxxx";
    std::int32_t printer_model = 0;
    core::ScreenLayout layout;  // places and column keys of pokladna.ini; other forms size their vectors
    // Titles of the price-list fields NAZOV, KOD, JC and MJ (the language file sets them).
    std::array<std::string, 4> field_titles = {"NAZOV", "KOD", "JC", "MJ"};
    std::string program_dir;
    // The receipt view (RE_doklad) shows a receipt or the help; the print step sets it when it shows one.
    bool receipt_view_shown = false;
    // Titles of the document grid's columns KOD, NAZOV, POCET, MJ and CENA.
    std::array<std::string, 5> document_titles = {"KOD", "NAZOV", "POCET", "MJ", "CENA"};

    // ---- hooks the other forms fill; empty: the button does nothing ----
    std::function<void()> print_receipt;  // BitBtn_tlac (receipt and hand-over)
    // Runs a task on this thread once the handler under way has returned; empty: the task runs at once.
    // The print's booking goes there, out of the cashier's wait.
    std::function<void(std::function<void()>)> after_handler;
    // The payment form shown modally: the payment it decided, nothing when it was cancelled.
    std::function<std::optional<Payment>()> show_payment_form;
    // The payment form's footer lines (Memo_peta) in order; the memo is emptied.
    std::function<std::vector<std::string>()> take_footer_lines;
    std::function<void()> open_cash_deposit;     // BitBtn_vklad
    std::function<void()> open_cash_withdrawal;  // BitBtn_vyber
    std::function<void()> open_price_list;       // BitBtn_cennik
    std::function<void()> open_overview;         // BitBtn_zostavy
    std::function<void()> close_main_form;       // after BitBtn_koniec (empty: the main form's quit)
    // The place of the cash-document form once centred over this screen.
    std::function<void(int left, int top)> place_cash_form;
    int cash_form_width = 0, cash_form_height = 0;

    // ---- lifecycle ----
    // Throws std::runtime_error with message 65 when the data folder is missing and cannot be made.
    void FormCreate();
    void FormShow();
    // Hides the screen and saves the layout, or (after BitBtn_koniec) ends the program.
    void FormClose();
    // A system command; true when handled (minimise minimises the application).
    bool WMSysCommand(std::uint32_t command);

    // ---- operations ----
    void read_screen_settings();
    void read_stock_ini();
    bool search_stock();
    void set_search_column(int column);
    int search_column() const { return search_column_; }
    void update_discount_amount();
    void confirm_item();
    bool add_row();
    double recalc_total();
    void delete_row();
    void new_free_item();
    bool apply_document_discount(std::int32_t percent);
    void enable_item_entry(bool enabled);
    bool filter_open_document();
    int center_left(int width) const;
    int center_top(int height) const;
    void show_db_error(const std::string& text);

    // ---- events of the widgets ----
    // A key preview of the form.
    void FormKeyDown(SalesKey key, bool alt);
    // A key going down in a control; true when the key is consumed.
    bool KeyDown(std::string_view control, SalesKey key);
    // A typed character in a control: set to 0 when dropped, changed when it is to be typed otherwise.
    void KeyPress(std::string_view control, char& key);
    void Change(std::string_view control);
    // A control gets the focus.
    void Enter(std::string_view control);
    void ButtonMouseDown(std::string_view button);
    // A button's click: acts only while armed (BitBtn_krat, BitBtn27 and Button1 always).
    void ButtonClick(std::string_view button);
    void Ins_NovaExecute();
    void F12_tlacExecute();
    void F1_DokladExecute();
    void F2_PredajExecute();
    void Image_helpClick();
    // Clicking the title of price-list column n.
    void TitleClick(int column);
    void StockRowChanged(std::size_t row);
    void DocumentRowChanged(std::size_t row);
    void StockDblClick();

    // ---- the receipt and its hand-over to the bridge ----
    void BitBtn_tlacClick();
    // The chunks of the document's current row (the header first when the receipt has not started).
    bool write_receipt_row();
    // One chunk into the receipt view and lan_bl.txt; false when lan_bl.txt is not open.
    bool write_receipt_text(std::string_view chunk);

    // The hand-over record this workstation keeps; the cash documents share it.
    HandOverBook& handover_book() { return book_; }
    // A record left standing (a crash, a silent bridge) settled when the screen opens.
    HandOverBook::Outcome settle_handover();
    // The rows of the receipt `handed` over, registered as `registered`, marked while its record still
    // stands, and the document shown again.
    void book_registered(const HandOverRecord& handed, const core::DocInfo& registered);
    // False while a standing record cannot be settled: the open rows must not change then.
    bool rows_free();

    // A number as typed with the user's separator; throws ConversionError.
    double number_of(std::string_view text) const;

  private:
    std::string msg(int n) const { return main_.msg_table[n]; }
    core::BoxAnswer box(std::string text, std::string title, core::BoxButtons buttons = core::BoxButtons::ok,
                        core::BoxAnswer byDefault = core::BoxAnswer::ok);
    void show_entry();
    void show_grid_columns();
    void show_document();
    void show_stock();
    std::string amount_text(double value) const;
    // Edit_predaj's Enter: the quantity or the price next.
    void enter_from_search();
    void step_search_column(int delta);
    void step_item(std::string_view combo, int delta);
    void show_receipt_view(bool shown);
    // The receipt's steps (SalesScreenPrint.cpp).
    bool print_allowed();
    bool rows_have_item_codes();
    // The hand-over record of the open document's rows as last read; throws when they cannot be read.
    HandOverRecord receipt_record(std::time_t pressed) const;
    bool write_receipt(const Payment& payment);
    bool hand_over(const HandOverRecord& record);
    void show_change(const Payment& payment);

    core::TSLM7100& main_;
    data::TDM& dm_;
    SalesScreenView& view_;
    core::MessageBoxes& boxes_;
    char separator_;
    std::function<std::time_t()> clock_;
    data::SalesTable sales_;
    HandOverBook book_;
    data::SalesEntryTarget entry_;
    int search_column_ = 0;
    // The text and mode the shown price list was searched with; empty mode after a failure.
    std::string listed_text_;
    int listed_mode_ = -1;
    // The price list's file as it was when the shown list was read: its device, inode, size, modification
    // time in nanoseconds and the change counter SQLite's every commit raises in its header; all 0 when it
    // could not be looked at.
    std::array<std::int64_t, 5> listed_file_{};
    std::array<std::int64_t, 5> stock_file_stamp() const;
    // The shown list is that of the empty field in the current mode, read from the price list as it is.
    bool lists_whole_price_list() const;
    std::vector<GridColumn> stock_columns_;
    int dph_count_ = 0, mj_count_ = 0;
    bool entry_vat_known_ = true;  // the entry's VAT index is one of the device's
    bool shown_once_ = false;
    // Cuts the file where the writing ended, then closes it.
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    std::unique_ptr<std::FILE, FileCloser> receipt_file_;  // lan_bl.txt while a receipt is written
    std::vector<std::string> receipt_lines_;               // the receipt view's lines
    bool demo_copy_ = false;                               // demo_bl.tmp existed when the print began
};

}  // namespace pos::forms
