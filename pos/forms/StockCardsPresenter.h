// StockCardsPresenter: the stock cards and price list without its widgets: the searched and filtered list,
// the card being edited, new, copied, saved or deleted, and the form's keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"
#include "pos/forms/StockCardsView.h"

namespace pos::forms {

// Keys the form handles on key-down; every other key is `other`.
enum class StockCardsKey { other, enter, escape, up, down, left, right, insert, del, clear, f1, f2, f12 };

// Left and top that centre a window of that size over `owner` (integer halves).
WindowRect centred_over(const WindowRect& owner, int width, int height);

class StockCardsPresenter {
  public:
    // The hand-offs to forms of their own.
    struct Hooks {
        // The caption of QRLabel_sklad, then the price list over Query_sklad as a modal preview.
        std::function<void(const std::string& caption)> print_price_list;
        // Form_cennik_servis shown modally over this form (or brought forward when it is visible).
        std::function<void(const WindowRect& over)> open_service;
    };

    // The columns of the stock list, in order.
    static const std::vector<std::string>& list_fields();
    // The nine picture buttons that act only when armed.
    static bool is_picture_button(const std::string& name);

    // `decimal_separator`: the locale's, as the card's numbers are shown.
    StockCardsPresenter(data::TDM& dm, SalesScreenPort& screen, StockCardsView& view,
                        core::MessageBoxes& boxes, char decimal_separator = ',');
    ~StockCardsPresenter();
    StockCardsPresenter(const StockCardsPresenter&) = delete;
    StockCardsPresenter& operator=(const StockCardsPresenter&) = delete;

    std::uint8_t search_by_name = 1;
    std::uint8_t shown = 0;
    std::uint8_t button_armed = 0;
    std::string last_code;
    Hooks hooks;

    void FormCreate();
    void FormShow();
    // After the window closed, however it was closed.
    void FormClose();

    int requery_stock();
    // New unit and group names (the service form saved them): the filter list `filter` (all groups
    // first), the card's group and unit lists, their first entries chosen.
    void set_name_lists(const std::vector<std::string>& filter, const std::vector<std::string>& groups,
                        const std::vector<std::string>& units);
    void set_search_column(int column);
    void apply_group_filter();
    int enable_card_edit();
    int show_warning(const std::string& text);
    void price_from_net(double net);
    void fit_columns();
    void delete_card();
    int create_stock_table();

    // ---- events of the widgets ----
    // A picture button got the focus or a mouse press.
    void arm() { button_armed = 1; }
    // Key preview and the key tables; true when the key was consumed. `focused` names the control
    // that has the focus.
    bool key_down(const std::string& focused, StockCardsKey key, bool alt);
    // A typed character under the input rules: the character to insert, 0 when refused.
    char key_press(const std::string& focused, char ch);
    // A button pressed (the picture buttons act only when armed).
    void button_click(const std::string& name);
    void search_changed();
    void group_filter_changed();
    void code_entered();
    void code_left();
    void code_changed();
    void name_left();
    void net_price_left();
    void vat_changed();
    void net_price_toggled();
    // The operator chose list row `row` (0-based).
    void list_row_chosen(int row);
    void list_double_click();
    void title_clicked(int column);
    // A mouse button released over the list: the widths are clamped.
    void list_mouse_up();

  private:
    void card_to_view();
    void state_changed();
    void reopen_list();
    void list_moved();
    bool start_edit();
    void new_card();
    void copy_card();
    void save_card();
    void cancel_card();
    void print();
    void clear_net_price();
    // Under the program's title; a database error says it is one, then what failed.
    void show_error(const std::string& text);
    void show_db_error(const std::string& text);
    // A number typed with the locale's separator; throws std::invalid_argument with the class
    // library's conversion text.
    double to_number(const std::string& text) const;
    std::string number_text(double value) const;

    data::TDM& dm_;
    SalesScreenPort& screen_;
    StockCardsView& view_;
    core::MessageBoxes& boxes_;
    char separator_;
    data::StockFormTarget target_;
    std::function<void(data::TDataSet&)> prior_scroll_;
    std::function<void(data::DataSetState)> prior_state_;
    std::vector<std::string> units_, groups_;
    platform::tables::Filter search_;       // the search text's condition, part of the statement
    platform::tables::Filter list_filter_;  // the group or code-prefix filter
    bool list_filtered_ = false;
    bool clamping_ = false;
};

}  // namespace pos::forms
