#include "pos/ui/WindowView.h"

#include <stdexcept>
#include <string>

#include "platform/qt/Binder.h"

namespace pos::ui {

QWidget* WindowView::widget(std::string_view name) const {
    auto* found = qobject_cast<QWidget*>(control(platform::qt::controlName(name)));
    if (!found) throw std::logic_error("control " + std::string(name) + " is no widget");
    return found;
}

}  // namespace pos::ui
