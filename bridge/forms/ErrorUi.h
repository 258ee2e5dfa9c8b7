// The bridge's error boxes: a caught exception as the language file's text (or its own message) in an
// error box on the user-interface thread, the caller waiting until it is closed. Holds no Qt: the
// windowing side lends its own box and its handlers' error route through ErrorUiHost.
#pragma once

#include <exception>
#include <string>

#include "bridge/forms/Services.h"

namespace zelvo::forms {

// What the windowing side lends the error boxes.
class ErrorUiHost {
  public:
    virtual ~ErrorUiHost() = default;
    // A box of the windowing side's own, for a text shown while no owner is set.
    virtual void showUnowned(const std::string& title, const std::string& text) = 0;
    // On: an exception leaving a guarded handler goes to ErrorUi::showException; off: the handlers'
    // default reporter.
    virtual void routeHandlerErrors(bool toErrorBoxes) = 0;
};

class ErrorUi {
  public:
    ErrorUi() = delete;

    static constexpr const char* kTitle = "RX8200 Error";

    // The boxes of the application window, which own every later box; the main window sets them while
    // it is built. From then on an exception leaving a guarded handler is shown here too; nullptr
    // (the window going) puts the handlers' default reporter back.
    static void setOwner(Boxes* owner);
    static Boxes* owner();
    // The windowing side, set once before the windows are made; it takes over the route the current
    // owner asks for. Without a host an unowned box is logged and handler errors keep their route.
    static void setHost(ErrorUiHost* host);

    // Shows the error box on the user-interface thread: at once there, otherwise the caller waits for
    // it. No owner: the host's own box. Once the user-interface thread has stopped, a box asked for from
    // another thread is logged instead.
    static void show(Boxes* owner, const std::string& text);
    // The text of the exception in a box. An exception outside std::exception without an "ERR" -999
    // text leaves here without a box.
    static void showException(std::exception_ptr error);
    // Language text of the code (ERR_QORV_EKS, ERR_QORV_FD, ERR_QORV or ERR), else what(). In Slovak a
    // device's failure without one is a Slovak line with its code, what() under it.
    static std::string exceptionText(std::exception_ptr error);
};

}  // namespace zelvo::forms
