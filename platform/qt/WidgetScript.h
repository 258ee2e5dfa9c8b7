// The widget script of the form layer (ZELVO_UI_SCRIPT): lines appended to the file drive the forms by
// object name on the user-interface thread, also from inside modal loops. Each line is answered in the
// trace with "script <n> ok|error <result...>", n counting the file's lines from 1.
//
// A line is tab-separated, escaped as the trace is:
//   click <form> <name>          as the operator's click; buttons, switches and menu actions
//   text <form> <name> <value>   typed into the control, then the focus leaves it
//   select <form> <name> <item>  combo box, list or tab by the item's text
//   key <form> <name> <key>      a key ("Escape", "Return", "F5", "Ctrl+S") pressed on the control
//   read <form> <name>           answers text, enabled, visible, checked
//   grab <form> <file.png>       writes a picture of the form; a hidden menu pops up for it
//   close <form>                 closes the form as its close button does
// <name> may be the form's own name. A line that acts on a form waiting for the device (all but read and
// grab) waits until that wait has ended, and the lines after it wait with it; run() refuses such a
// command with "busy".
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class QWidget;

namespace platform::qt {

inline constexpr const char* kScriptVariable = "ZELVO_UI_SCRIPT";

class WidgetScript : public QObject {
  public:
    // Watches `path` (polled on the user-interface thread).
    explicit WidgetScript(const QString& path, QObject* parent = nullptr);

    // Reads lines appended since the last poll and runs them; the poll timer calls it.
    void poll();

    // Runs one command; its result fields, or throws std::runtime_error with the reason.
    static QStringList run(const QStringList& command);
    static QWidget* findForm(const QString& name);

  private:
    QString path_;
    qint64 offset_ = 0;
    int lineNumber_ = 0;
    QStringList pending_;
    QTimer* timer_;
};

}  // namespace platform::qt
