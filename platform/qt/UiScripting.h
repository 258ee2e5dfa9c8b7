// Switches on the test scripting that the environment asks for: the trace's window lines and the widget
// script. The answer script needs nothing here (the boxes read it).
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace platform::qt {

// Call once, on the user-interface thread, after the application object exists; what it makes lives
// as long as `parent`.
void installUiScripting(QObject* parent);

// Traces "window <name> <state>" for top-level windows that have an object name, each change once.
class WindowWatch : public QObject {
  public:
    explicit WindowWatch(QObject* parent = nullptr);
    // normal, minimized, maximized, fullscreen or hidden
    static QString stateName(const QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform::qt
