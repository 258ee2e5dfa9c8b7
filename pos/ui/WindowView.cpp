/*
 * Looks up a window's widgets by object name and throws std::logic_error instead of returning
 * null.
 */
#include "pos/ui/WindowView.h"

#include <QAbstractButton>
#include <stdexcept>
#include <string>

#include "platform/qt/Binder.h"

namespace pos::ui {

QWidget* WindowView::widget(std::string_view name) const {
    auto* found = qobject_cast<QWidget*>(control(platform::qt::controlName(name)));
    if (!found) throw std::logic_error("control " + std::string(name) + " is no widget");
    return found;
}

QAbstractButton* WindowView::button(std::string_view name) const {
    auto* found = qobject_cast<QAbstractButton*>(widget(name));
    // An ordinary push button is a QAbstractButton too; the checkable test refuses it.
    if (!found || !found->isCheckable())
        throw std::logic_error("control " + std::string(name) + " is no switch");
    return found;
}

}  // namespace pos::ui
