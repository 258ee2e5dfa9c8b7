// The sales screen's widgets as its presenter sees them: by object name, its grids, status bar and place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pos/core/ScreenSettings.h"
#include "pos/data/DataSets.h"
#include "pos/forms/NamedView.h"

namespace pos::forms {

enum class SalesGrid { stock, document };  // SMDBGrid_sklad, SMDBGrid_doklad

// One column of a grid: the field it shows, its title and width.
struct GridColumn {
    std::string field;
    std::string title;
    int width = 50;
    bool right_aligned = false;
    std::string display_format;  // "#0.00" or empty
    bool operator==(const GridColumn&) const = default;
};

// The form's place on the screen.
struct FormGeometry {
    int left = 0, top = 0, width = 0, height = 0;
};

class SalesScreenView : public NamedView {
  public:
    // The next (forward) or previous control in the tab order.
    virtual void focusNext(bool forward) = 0;

    // Panel 0..7 of SB_predaj.
    virtual void setStatusPanel(int index, std::string_view text) = 0;
    // The plain text of a rich-text view (RE_hlavicka, RE_doklad).
    virtual void setRichText(std::string_view name, std::string_view text) = 0;
    // The receipt view in front of the document grid, or behind it.
    virtual void setInFront(std::string_view name, bool front) = 0;

    virtual void setColumns(SalesGrid grid, const std::vector<GridColumn>& columns) = 0;
    virtual std::vector<int> columnWidths(SalesGrid grid) const = 0;
    // The dataset's rows and its current row.
    virtual void showRows(SalesGrid grid, const data::TDataSet& rows) = 0;
    // Moves the grid's cursor to row `row` (0-based) without running a handler.
    virtual void setCurrentRow(SalesGrid grid, std::size_t row) = 0;
    // The title of price-list column 0..2 marked as the search column.
    virtual void markSearchColumn(int column) = 0;
    // Widens the grid's main column to the grid's width (once the screen has been shown).
    virtual void fitColumns(SalesGrid grid) = 0;

    virtual FormGeometry geometry() const = 0;
    virtual void setPlace(const core::WindowPlace& place) = 0;
    virtual void hideForm() = 0;
    // Closes the form as its close button does.
    virtual void closeForm() = 0;
    virtual void minimizeApplication() = 0;

  protected:
    ~SalesScreenView() = default;  // never deleted through the interface
};

}  // namespace pos::forms
