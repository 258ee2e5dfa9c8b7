// The parts of the stock-card form, the sales screen and the sales overview that the data module's
// event handlers write into; each form binds its controls to its target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pos::data {

struct StockFormTarget {
    bool code_focused = false;  // StockCardsPresenter::code_focused
    // the card
    int mj_idx = 0, dph_idx = 0, sklad_idx = 0;
    bool pref = false, obal = false;
    std::string kod, barcode, nazov, nazov1, nazov2, jc, pocet;
    // the browse side
    std::string status_panel0;
    bool browse_enabled = true;  // New, Copy, Edit, Delete, the search field, the group filter, the list
    std::function<void()> enable_card_edit;
};

struct SalesEntryTarget {
    std::string edit_nazov, edit_nazov1, edit_nazov2, edit_kod, edit_jc, edit_pocet;
    std::int64_t stock_group = 0;  // SalesScreenPresenter::stock_group
    std::string cb_mj_text;
    int cb_dph_index = 0;
};

struct OverviewTarget {
    bool summing = false;           // SalesOverviewPresenter::summing
    std::int64_t footer_cents = 0;  // SalesOverviewPresenter::footer_total, in whole cents
    std::function<int(std::string_view)> column_index;  // -1 when no column shows the field
    int footer_column = -1;
    std::string footer_text;
    char decimal_separator = ',';  // the sales screen's, for the footer
};

}  // namespace pos::data
