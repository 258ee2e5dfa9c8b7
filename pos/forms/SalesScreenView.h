// The sales screen's widgets as its presenter sees them, by object name (Windows-1250 text). Setting a
// text or a selection from code runs no handler: the presenter runs what it needs itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pos/core/ScreenSettings.h"
#include "pos/data/DataSets.h"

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

class SalesScreenView {
  public:
    // Captions, labels, group titles, edits and combo texts; the form's own name sets its caption.
    virtual void setText(std::string_view name, std::string_view text) = 0;
    virtual std::string text(std::string_view name) const = 0;
    virtual void setEnabled(std::string_view name, bool enabled) = 0;
    virtual bool enabled(std::string_view name) const = 0;
    virtual void setVisible(std::string_view name, bool visible) = 0;
    virtual void setChecked(std::string_view name, bool checked) = 0;
    virtual bool checked(std::string_view name) const = 0;
    virtual void focus(std::string_view name) = 0;
    // The next (forward) or previous control in the tab order.
    virtual void focusNext(bool forward) = 0;

    virtual void setItems(std::string_view combo, const std::vector<std::string>& items) = 0;
    virtual void setItemIndex(std::string_view combo, int index) = 0;
    virtual int itemIndex(std::string_view combo) const = 0;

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
