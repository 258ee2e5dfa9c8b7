// What the bridge's presenters ask of the screen and the desktop, without Qt: boxes, tray, shell calls
// and the file dialog. Texts are Windows-1250. The user-interface thread is platform::Dispatcher.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatcher.h"

namespace zelvo::forms {

using platform::Dispatcher;

// The boxes of the class library; user-interface thread only. See platform::qt::MessageBoxes.
class Boxes {
  public:
    virtual ~Boxes() = default;
    virtual void notice(const std::string& title, const std::string& text) = 0;
    // True only for Yes (of Yes, No and Cancel).
    virtual bool question(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    // Titled "Confirm", No the default; true only for Yes.
    virtual bool confirmation(const std::string& text) = 0;
    // Titled with the application name.
    virtual void message(const std::string& text) = 0;
    // Titled with the application name; the text gets its full stop.
    virtual void exception(const std::string& text) = 0;
    // Error icon and one Cancel button, titled "Error".
    virtual void errorCancel(const std::string& text) { error("Error", text); }
};

// The program's icon in the notification area.
class Tray {
  public:
    virtual ~Tray() = default;
    virtual void setIconIndex(int index) = 0;
    virtual int iconIndex() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void showBalloon(const std::string& title, const std::string& text) = 0;
    // The main window to the notification area and back.
    virtual void goToTray() = 0;
    virtual void restore() = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;
    // A web address; a bare host name is a web page. False when nothing opened it.
    virtual bool openAddress(const std::string& address) = 0;
    // A program started detached with an argument vector, no shell. False when it did not start.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // The same, saying why a start failed; a name without '/' is looked up on PATH.
    enum class StartResult { started, notFound, permissionDenied, failed };
    virtual StartResult launch(const std::string& program, const std::vector<std::string>& arguments) {
        return startProgram(program, arguments) ? StartResult::started : StartResult::failed;
    }
    // The computer's local IPv4 address, empty when it has none.
    virtual std::string localIPv4Address() = 0;
};

// Another window of the bridge as the main window drives it; user-interface thread only.
class FormWindow {
  public:
    virtual ~FormWindow() = default;
    virtual void setEnabled(bool enabled) = 0;
    // A control of the window by object name; std::logic_error for an unknown name.
    virtual void setControlEnabled(const std::string& name, bool enabled) = 0;
    // Open, perhaps behind other windows or minimised.
    virtual bool isVisible() const = 0;
    // Back to normal size, in front, with the focus.
    virtual void restoreAndFocus() = 0;
    // Shows it modally; returns when it closes.
    virtual void showModal() = 0;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // `filter` as the class library writes it ("XML (*.xml)|*.xml"). `folder` and the chosen name are
    // file-system bytes, not Windows-1250 text. Nothing when the operator cancels.
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& folder,
                                                const std::string& filter) = 0;
};

}  // namespace zelvo::forms
