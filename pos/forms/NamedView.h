// A form's widgets by object name, as its presenter sees them (Windows-1250 texts). Each form's view
// derives from it and adds only what is its own. Setting a text or a selection from code runs no
// handler: the presenter runs what it needs itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pos::forms {

class NamedView {
  public:
    // Captions, labels, group titles, edits and combo texts; the form's own name sets its caption.
    virtual void setText(std::string_view name, std::string_view text) = 0;
    virtual std::string text(std::string_view name) const = 0;
    virtual void setEnabled(std::string_view name, bool enabled) = 0;
    virtual bool enabled(std::string_view name) const = 0;
    virtual void setVisible(std::string_view name, bool visible) = 0;
    // Not hidden itself (its parent may be).
    virtual bool visible(std::string_view name) const = 0;
    // Check boxes and radio buttons.
    virtual void setChecked(std::string_view name, bool checked) = 0;
    virtual bool checked(std::string_view name) const = 0;
    virtual void focus(std::string_view name) = 0;
    // Combo boxes: their entries and the one selected (-1: none).
    virtual void setItems(std::string_view name, const std::vector<std::string>& items) = 0;
    virtual void setItemIndex(std::string_view name, int index) = 0;
    virtual int itemIndex(std::string_view name) const = 0;

  protected:
    ~NamedView() = default;  // never deleted through the interface
};

}  // namespace pos::forms
