// The main window as its presenter sees it: controls and menu items by object name, Windows-1250 texts.
#pragma once

#include <string>
#include <vector>

namespace zelvo::forms {

class MainView {
  public:
    virtual ~MainView() = default;
    // Caption of a label, panel or menu item, text of an edit; std::logic_error for an unknown name.
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    virtual void setVisible(const std::string& name, bool visible) = 0;
    // Turns an activity indicator.
    virtual void setAnimating(const std::string& name, bool animating) = 0;
    // The tray menu's top-level items, separators included, in menu order.
    virtual std::vector<std::string> trayMenuItems() const = 0;
};

}  // namespace zelvo::forms
