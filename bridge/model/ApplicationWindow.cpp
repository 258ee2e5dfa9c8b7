#include "bridge/model/ApplicationWindow.h"

namespace zelvo::lm8200::bll {

ApplicationWindow& ApplicationWindow::instance() {
    // Never destroyed: the bus threads of other objects may still post from it at exit.
    static ApplicationWindow* window = new ApplicationWindow();
    return *window;
}

ApplicationWindow::ApplicationWindow() : endpoint_(std::make_unique<platform::WindowEndpoint>(bus_)) {}

}  // namespace zelvo::lm8200::bll
