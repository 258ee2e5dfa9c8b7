#include "platform/qt/UiScripting.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <cstdlib>

#include "platform/qt/UiTrace.h"
#include "platform/qt/WidgetScript.h"

namespace platform::qt {

namespace {
constexpr const char* kLastState = "zelvoTracedState";
}

void installUiScripting(QObject* parent) {
    if (UiTrace::active()) QCoreApplication::instance()->installEventFilter(new WindowWatch(parent));
    const char* script = std::getenv(kScriptVariable);
    if (script && *script) new WidgetScript(QString::fromLocal8Bit(script), parent);
}

WindowWatch::WindowWatch(QObject* parent) : QObject(parent) {}

QString WindowWatch::stateName(const QWidget* window) {
    if (!window->isVisible()) return QStringLiteral("hidden");
    const Qt::WindowStates s = window->windowState();
    if (s & Qt::WindowMinimized) return QStringLiteral("minimized");
    if (s & Qt::WindowFullScreen) return QStringLiteral("fullscreen");
    if (s & Qt::WindowMaximized) return QStringLiteral("maximized");
    return QStringLiteral("normal");
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event) {
    // Only windows' events matter. The event is not read before: an event posted from another thread (the
    // dispatcher's, to its own object) is handed over inside Qt, where the race checker cannot see it.
    if (!watched->isWidgetType()) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowStateChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || window->objectName().isEmpty()) return false;
    // A Hide event comes before the widget counts as hidden; a platform may hide a minimised window.
    const QString state = type != QEvent::Hide    ? stateName(window)
                          : window->isMinimized() ? QStringLiteral("minimized")
                                                  : QStringLiteral("hidden");
    if (window->property(kLastState).toString() == state) return false;
    window->setProperty(kLastState, state);
    UiTrace::write({QStringLiteral("window"), window->objectName(), state});
    return false;
}

}  // namespace platform::qt
