// What the link and start-up show on the main form, as a plain interface (Windows-1250 text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pos::core {

class MainView {
  public:
    // Labels and edit boxes by object name (L_dokl, L_datum, L_cas, EditUID, LabelZvyseny, Label_stav ...).
    virtual void setText(std::string_view object, std::string_view text) = 0;
    // Panel 0..3 of the status bar.
    virtual void setStatusPanel(int index, std::string_view text) = 0;
    // Image 0 (online) or 1 (offline) of the tray icon.
    virtual void setTrayIcon(int image) = 0;
    virtual void setTrayHint(std::string_view hint) = 0;
    virtual void setStatusHint(std::string_view hint) = 0;
    virtual void setCaption(std::string_view caption) = 0;
    // Shows or hides the main form (the tray icon stays).
    virtual void setVisible(bool visible) = 0;
    // CB_port_zac: its items, and the selected one.
    virtual void setPortItems(const std::vector<std::string>& items) = 0;
    virtual void selectPort(int index) = 0;

  protected:
    ~MainView() = default;  // never deleted through the interface
};

}  // namespace pos::core
