// What the main form and the cash documents ask of the sales screen, wired where the sales screen is
// made. An empty hook does nothing (a visibility hook without a target reads as hidden).
#pragma once

#include <functional>
#include <string_view>

namespace pos::forms {

struct SalesScreenHooks {
    // Shows the sales screen (not modal), or brings it up normal-sized with the focus when it is shown.
    std::function<void()> openSalesScreen;
    std::function<bool()> salesScreenVisible;
    // The focus to its search field Edit_predaj.
    std::function<void()> focusSalesSearch;
    // Empties Edit_paragon and unchecks CheckBox_paragon.
    std::function<void()> clearParagon;
    // The last document's date and unique number into panels 0 and 1 of SB_predaj while it is shown.
    std::function<void(std::string_view date, std::string_view unique_number)> showLastDocument;
    // SalesScreenPresenter::save_layout: the window places and grid layout into pokladna.ini.
    std::function<void()> saveLayout;
};

}  // namespace pos::forms
