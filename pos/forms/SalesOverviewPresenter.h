// The sales overview: the documents of a yearly sales table, the rows of one of them, and the sold
// items of a range of closings or dates, grouped, filtered and sorted. It only reads the table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"

namespace pos::forms {

// One column of the items list.
struct SalesOverviewColumn {
    std::string field;
    std::string title;
    int width = 64;
    bool visible = true;
    bool marked = false;  // the search column: navy title with a white font
    bool right_aligned = false;
};

// What a key typed into a date edit does.
struct DateKeyResult {
    enum class Kind { accept, refuse, consumed } kind = Kind::accept;
    int select_at = -1;  // consumed: the character to select afterwards
};

// The keys the items filter reacts to.
enum class FilterKey { left, right, up, down, other };

// SalesOverviewPresenter. Control states are plain members named after the controls; setting them from code
// runs no handler, the handlers below are what the view calls on the operator's actions.
class SalesOverviewPresenter {
  public:
    static constexpr int kGroupings = 3;  // po dokladoch, po uzávierkach, súhrnne
    enum SortKey { sortKod = 0, sortNazov = 1, sortDu = 2, sortDoklad = 3, sortDatum = 4 };

    SalesOverviewPresenter(data::TDM& dm, core::MessageBoxes& boxes);
    ~SalesOverviewPresenter();
    SalesOverviewPresenter(const SalesOverviewPresenter&) = delete;
    SalesOverviewPresenter& operator=(const SalesOverviewPresenter&) = delete;

    // The sales screen's fifteen stock-group names (Windows-1250); none when unset.
    std::function<std::vector<std::string>()> group_names;
    // The printed overview over Query_polozky as it stands, with the captions the form fills.
    struct PrintCaptions {
        std::string sumar, sklad;
        std::optional<std::string> doklad, du, datum;  // unset: the print keeps its previous caption
    };
    std::function<void(const PrintCaptions&)> print;
    // Told when a dataset the view shows was re-read or moved.
    std::function<void()> lists_changed;
    // The view's focus and the direction picture (0 descending, 1 ascending).
    std::function<void(const std::string&)> focus;
    std::function<void(int)> show_direction;
    // The width the items list's columns can fill.
    std::function<int()> grid_client_width;

    // Form state.
    std::string table_name;
    std::int32_t du_from = 0, du_to = 0;
    double date_from = 0, date_to = 0;  // days since 30.12.1899
    int sort_direction = 0;
    bool edit_changed = false;
    data::OverviewTarget footer;  // summing, footer_total in cents and its text

    // Controls.
    std::string Edit_duod, Edit_dudo, MaskEdit_datumod, MaskEdit_datumdo, Edit_filter;
    bool CB_datum = false;
    bool duEditsEnabled = true, dateEditsEnabled = false;
    std::vector<std::string> CB_rok_items;
    std::string CB_rok;  // the box's text
    std::vector<std::string> CB_clenenie_sklad_items;
    int CB_clenenie_sklad = 0;
    int CB_triedenie = -1;
    int CB_sumar = 0;
    std::vector<SalesOverviewColumn> columns;  // SMDBGrid_polozky

    void FormCreate();
    void FormShow();
    void FormClose();

    bool query_items();
    bool query_documents();
    bool query_document_rows();

    int column_index(std::string_view field) const;
    int search_column() const;
    void move_search_column(int first, int last, int step);
    void find_next(const std::string& text);
    // NAZOV filling the grid's client width.
    void fit_name_column();

    // "dd.mm.yyyy"; 0 after the box when it names no date.
    double parse_date(const std::string& text);
    static std::string date_edit_text(double date);
    // The check of a key typed at `caret` into a date edit's text; a consumed key changed `text`.
    static DateKeyResult date_key(std::string& text, int caret, char key);

    void CB_rokChange(const std::string& text);
    void CB_rokExit();
    void CB_datumClick();
    // Entering a range edit.
    void Edit_duodEnter();
    void Edit_duodChange();
    // False when the text is no integer: the edit keeps the focus.
    bool Edit_duodExit();
    bool Edit_dudoExit();
    void MaskEdit_datumodExit();
    void MaskEdit_datumdoExit();
    void Edit_filterEnter();
    void Edit_filterChange(const std::string& text);
    // True when the key was consumed.
    bool Edit_filterKeyDown(FilterKey key);
    void CB_triedenieChange(int index);
    void CB_sumarChange(int index);
    void CB_clenenie_skladChange(int index);
    void Image_triedClick();
    void SMDBGrid_polozkyTitleClick(int column);
    void BitBtn_tlacClick();

  private:
    // The closing or date range as bound values.
    void range_lines(data::TQuery& query);
    void after_range_exit();
    void changed();

    data::TDM& dm_;
    core::MessageBoxes& boxes_;
};

}  // namespace pos::forms
