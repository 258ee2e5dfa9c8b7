/*
 * Puts one text at a time on a live Qt window. The form name picks a top-level widget and the
 * object name a control below it; the property then decides between a tooltip, a tab caption and
 * the form view's general text setter. Nothing is cached: every call searches again among the
 * windows that exist at that moment.
 */
#include "pos/ui/QtTextTarget.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <stdexcept>

#include "platform/qt/Binder.h"
#include "platform/qt/FormView.h"

namespace pos::ui {

using platform::qt::controlName;

namespace {

QWidget* topLevel(const QString& form) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == form) return w;
    }
    return nullptr;
}

}  // namespace

void QtTextTarget::setText(std::string_view form, std::string_view object, pos::core::TextProperty property,
                           int index, std::string_view text) {
    QWidget* window = topLevel(controlName(form));
    if (!window) return;
    QString control = object.empty() ? window->objectName() : controlName(object);
    // Items of a status bar are its panels.
    if (property == pos::core::TextProperty::item) control += QStringLiteral("Panel%1").arg(index);
    if (property == pos::core::TextProperty::hint) {
        // findChild looks at descendants only, so the window's own name is compared first; an
        // empty object name arrives here as that name.
        QObject* target = control == window->objectName() ? window : window->findChild<QObject*>(control);
        if (auto* w = qobject_cast<QWidget*>(target)) {
            w->setToolTip(platform::qt::toQString(text));
        } else if (auto* a = qobject_cast<QAction*>(target)) {
            a->setToolTip(platform::qt::toQString(text));
        } else {
            throw std::logic_error("no control " + control.toStdString());
        }
        return;
    }
    // A page of a tab control carries its caption on its tab.
    if (auto* page = window->findChild<QWidget*>(control)) {
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab control is the page's
        // grandparent.
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabText(tabs->indexOf(page), platform::qt::toQString(text));
            return;
        }
    }
    platform::qt::FormView(window).setText(control, text);
}

}  // namespace pos::ui
