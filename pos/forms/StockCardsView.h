// The stock-card form's widgets as its presenter sees them, and what it needs of the sales screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pos/core/ScreenSettings.h"
#include "pos/forms/NamedView.h"

namespace pos::forms {

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// Controls by object name, the stock list, the status bar and the form's place.
class StockCardsView : public NamedView {
  public:
    virtual void focusNext() = 0;
    virtual void focusPrevious() = 0;
    virtual void setStatusPanel(int index, std::string_view text) = 0;

    // The stock list shows the rows and the current row of Query_sklad; it re-reads them when told.
    virtual void listChanged() = 0;
    // While suspended the list does not repaint.
    virtual void suspendList(bool suspended) = 0;
    // The chosen column's title navy with a white font, the others clBtnFace with a navy font.
    virtual void highlightTitle(int column) = 0;
    virtual std::vector<int> columnWidths() const = 0;
    virtual void setColumnWidth(int column, int width) = 0;
    // The width the columns can fill without a scroll bar.
    virtual int listClientWidth() const = 0;

    virtual WindowRect geometry() const = 0;
    virtual void setGeometry(const WindowRect& rect) = 0;
    virtual void close() = 0;

  protected:
    ~StockCardsView() = default;
};

// The sales screen as the stock form uses it: its unit and group names, its layout record (pokladna.ini
// [SKLAD]), its place, and its search field.
class SalesScreenPort {
  public:
    virtual core::ScreenSettings& screen_settings() = 0;
    virtual core::ScreenLayout& screen_layout() = 0;
    virtual WindowRect screen_rect() const = 0;
    // The focus to Edit_predaj.
    virtual void focus_search_field() = 0;

  protected:
    ~SalesScreenPort() = default;
};

}  // namespace pos::forms
