// The presenters' services on the Qt form layer, converting texts at the binder.
#pragma once

#include "bridge/forms/Services.h"
#include "platform/qt/FormView.h"
#include "platform/qt/ShellCalls.h"

namespace platform::qt {
class TrayHost;
}

namespace zelvo::ui {

class QtBoxes final : public forms::Boxes {
  public:
    void notice(const std::string& title, const std::string& text) override;
    bool question(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    void information(const std::string& title, const std::string& text) override;
    bool confirmation(const std::string& text) override;
    void message(const std::string& text) override;
    void exception(const std::string& text) override;
    void errorCancel(const std::string& text) override;
};

class QtTray final : public forms::Tray {
  public:
    explicit QtTray(platform::qt::TrayHost& host) : host_(host) {}
    void setIconIndex(int index) override;
    int iconIndex() const override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void showBalloon(const std::string& title, const std::string& text) override;
    void goToTray() override;
    void restore() override;

  private:
    platform::qt::TrayHost& host_;
};

class QtShell final : public forms::Shell {
  public:
    explicit QtShell(platform::qt::ShellCalls calls = platform::qt::ShellCalls())
        : calls_(std::move(calls)) {}
    bool openAddress(const std::string& address) override;
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    StartResult launch(const std::string& program, const std::vector<std::string>& arguments) override;
    std::string localIPv4Address() override;

  private:
    platform::qt::ShellCalls calls_;
};

// A form by its widget; nothing once the widget is gone.
class QtFormWindow final : public forms::FormWindow {
  public:
    explicit QtFormWindow(QWidget* form) : view_(form) {}
    void setEnabled(bool enabled) override;
    void setControlEnabled(const std::string& name, bool enabled) override;
    bool isVisible() const override;
    void restoreAndFocus() override;
    void showModal() override;

  private:
    platform::qt::FormView view_;
};

class QtFileDialog final : public forms::FileDialog {
  public:
    std::optional<std::string> openFile(const std::string& title, const std::string& folder,
                                        const std::string& filter) override;
};

// What escapes a guarded handler is logged with -999 until the error box installs its own reporter.
void logHandlerErrors();

// The error boxes' host on the form layer: a plain error box while no owner is set, and the guarded
// handlers' reporter pointed at the owner's box. Installed once by the entry routine, before the windows.
void installErrorBoxes();

}  // namespace zelvo::ui
