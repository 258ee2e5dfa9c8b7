// The stock-card form's widgets as its presenter sees them, and what it needs of the sales screen.
#pragma once

#include <string>
#include <vector>

#include "pos/core/ScreenSettings.h"

namespace pos::forms {

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// Controls by object name; texts are Windows-1250. Setting a text, an item or a check from code runs
// no handler: the presenter runs what must follow itself.
class StockCardsView {
  public:
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    virtual bool enabled(const std::string& name) const = 0;
    virtual void setVisible(const std::string& name, bool visible) = 0;
    virtual bool visible(const std::string& name) const = 0;
    virtual void setChecked(const std::string& name, bool checked) = 0;
    virtual bool checked(const std::string& name) const = 0;
    // Drop-down lists: their entries, and the chosen one (-1 for none).
    virtual void setItems(const std::string& name, const std::vector<std::string>& items) = 0;
    virtual void setItemIndex(const std::string& name, int index) = 0;
    virtual int itemIndex(const std::string& name) const = 0;
    virtual void focus(const std::string& name) = 0;
    virtual void focusNext() = 0;
    virtual void focusPrevious() = 0;
    virtual void setStatusPanel(int index, const std::string& text) = 0;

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
