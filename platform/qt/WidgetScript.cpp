/*
 * Drives the program's forms from a script file that may grow while it is being read. A timer
 * queues poll(), which collects the fresh whole lines in pending_ and hands each to run(); run()
 * finds the form and the control by object name and acts on them with events, signals or direct
 * calls. Helpers report failure by throwing, and poll() turns that into an error reply in the
 * trace. The file offset, the pending lines and the line number are members, so a poll nested in a
 * modal loop carries on where the outer one stands.
 */
#include "platform/qt/WidgetScript.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/UiTrace.h"

namespace platform::qt {

namespace {

// Ends the current command only: poll() catches the exception and writes its text as the error
// reply.
[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// The count includes the verb, the message leaves it out: "click" needs a count of 3 and reports
// "click takes 2 fields".
void needFields(const QStringList& command, qsizetype count) {
    if (command.size() != count) fail(QStringLiteral("%1 takes %2 fields").arg(command[0]).arg(count - 1));
}

// After findIn, either widget or action is set, not both; form is set in both cases.
struct Target {
    QWidget* form = nullptr;
    QWidget* widget = nullptr;
    QAction* action = nullptr;
};

// The form's own name addresses the form itself. Otherwise the search goes through all its
// descendants, and a widget wins over an action of the same name.
Target findIn(Target t, const QString& name) {
    if (name == t.form->objectName()) {
        t.widget = t.form;
        return t;
    }
    t.widget = t.form->findChild<QWidget*>(name);
    if (!t.widget) t.action = t.form->findChild<QAction*>(name);
    if (!t.widget && !t.action) fail(QStringLiteral("no control ") + name);
    return t;
}

Target findTarget(const QString& formName, const QString& name) {
    Target t;
    t.form = WidgetScript::findForm(formName);
    if (!t.form) fail(QStringLiteral("no form ") + formName);
    return findIn(t, name);
}

// A form waiting for the device takes no input, from the script neither.
QWidget* formForInput(const QString& formName) {
    QWidget* form = WidgetScript::findForm(formName);
    if (!form) fail(QStringLiteral("no form ") + formName);
    if (QtDeviceWaiter::blocks(form)) fail(QStringLiteral("busy"));
    QtDeviceWaiter::noteInput(form);
    return form;
}

// For commands that act on a control; "read" uses findTarget instead and so also works while the
// form is waiting.
Target findInputTarget(const QString& formName, const QString& name) {
    Target t;
    t.form = formForInput(formName);
    return findIn(t, name);
}

// An action the operator can reach: enabled, and so is every menu item above it.
bool reachable(const QAction* action, int depth = 0) {
    if (!action->isEnabled()) return false;
    // Bounds the climb, so menus that contain each other cannot recurse without end.
    if (depth > 16) return true;
    for (QObject* owner : action->associatedObjects()) {
        const auto* menu = qobject_cast<const QMenu*>(owner);
        if (!menu) continue;
        const QAction* item = menu->menuAction();
        // A menu whose own action is placed nowhere, such as a context menu, has no item above it
        // that could block the way. In File > Export > PDF, a disabled Export makes PDF
        // unreachable although PDF itself is enabled.
        if (item && item != action && !item->associatedObjects().isEmpty() && !reachable(item, depth + 1))
            return false;
    }
    return true;
}

// The text shown for a control: the title for a form, the current entry for lists, combo boxes and
// tabs. A type not covered here gives an empty string, not an error.
QString textOf(const Target& t) {
    if (t.action) return t.action->text();
    QWidget* w = t.widget;
    if (w == t.form) return w->windowTitle();
    if (auto* x = qobject_cast<QLabel*>(w)) return x->text();
    if (auto* x = qobject_cast<QAbstractButton*>(w)) return x->text();
    if (auto* x = qobject_cast<QLineEdit*>(w)) return x->text();
    if (auto* x = qobject_cast<QTextEdit*>(w)) return x->toPlainText();
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) return x->toPlainText();
    if (auto* x = qobject_cast<QComboBox*>(w)) return x->currentText();
    if (auto* x = qobject_cast<QAbstractSpinBox*>(w)) return x->text();
    if (auto* x = qobject_cast<QGroupBox*>(w)) return x->title();
    if (auto* x = qobject_cast<QListWidget*>(w))
        return x->currentItem() ? x->currentItem()->text() : QString();
    if (auto* x = qobject_cast<QTabWidget*>(w)) return x->tabText(x->currentIndex());
    return {};
}

bool checkedOf(const Target& t) {
    if (t.action) return t.action->isChecked();
    if (auto* x = qobject_cast<QAbstractButton*>(t.widget)) return x->isChecked();
    if (auto* x = qobject_cast<QGroupBox*>(t.widget)) return x->isChecked();
    return false;
}

// Both events are sent, not posted, so the widget has handled them by the time this returns.
void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(to, &release);
}

void typeText(QWidget* to, const QString& value) {
    for (const QChar c : value) {
        // Only the line feed makes a Return, so "a\r\nb" gives a, one Return and b.
        if (c == u'\n') {
            sendKey(to, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        } else if (c != u'\r') {
            // For printable ASCII, Qt's key codes equal the upper-case character: 'a' goes out as
            // 0x41 with the text "a". Other characters, such as 'é', get Key_unknown and are
            // carried by the text alone.
            const char16_t u = c.toUpper().unicode();
            sendKey(to, u >= 0x20 && u < 0x7f ? int(u) : int(Qt::Key_unknown), Qt::NoModifier, QString(c));
        }
    }
}

// The widget that takes typed text for a control, or none when it takes none.
QWidget* editorOf(QWidget* w) {
    // Selecting everything makes the first typed character replace the old content. Combo boxes
    // and spin boxes lead to their inner line edit.
    if (auto* x = qobject_cast<QLineEdit*>(w)) {
        x->selectAll();
        return x->isReadOnly() ? nullptr : x;
    }
    if (auto* x = qobject_cast<QComboBox*>(w)) return x->isEditable() ? editorOf(x->lineEdit()) : nullptr;
    if (qobject_cast<QAbstractSpinBox*>(w)) return editorOf(w->findChild<QLineEdit*>());
    if (auto* x = qobject_cast<QTextEdit*>(w)) {
        x->selectAll();
        return x->isReadOnly() ? nullptr : x;
    }
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) {
        x->selectAll();
        return x->isReadOnly() ? nullptr : x;
    }
    return nullptr;
}

void enterText(const Target& t, const QString& value) {
    if (!t.widget) fail(QStringLiteral("not editable"));
    if (!t.widget->isEnabled()) fail(QStringLiteral("disabled"));
    QWidget* editor = editorOf(t.widget);
    if (!editor) fail(QStringLiteral("not editable"));
    // Real focus where the window can have it, so that focus handlers see what the operator causes.
    if (t.form->isVisible()) t.form->activateWindow();
    t.widget->setFocus(Qt::TabFocusReason);
    // Focus may be refused, for instance when the window is not active. The focus events are then
    // sent by hand, so that handlers which act on entering or leaving the field still run.
    const bool realFocus = t.widget->hasFocus();
    if (!realFocus) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(t.widget, &in);
    }
    // Handling the focus may have changed the selection made by editorOf.
    if (auto* x = qobject_cast<QLineEdit*>(editor)) x->selectAll();
    typeText(editor, value);
    if (realFocus && t.widget->hasFocus()) {
        t.widget->clearFocus();
    } else {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(t.widget, &out);
    }
}

// Picks an item by its exact text; for tabs, the '&' mnemonic marks are removed before comparing.
// Setting the current entry does not raise the signals of a user's choice, so for combo boxes and
// lists these are emitted here.
void selectItem(const Target& t, const QString& item) {
    if (!t.widget) fail(QStringLiteral("not a list"));
    if (!t.widget->isEnabled()) fail(QStringLiteral("disabled"));
    if (auto* x = qobject_cast<QComboBox*>(t.widget)) {
        const int index = x->findText(item, Qt::MatchExactly);
        if (index < 0) fail(QStringLiteral("no item ") + item);
        x->setCurrentIndex(index);
        // What the combo box says of the operator's choice alone.
        emit x->activated(index);
        emit x->textActivated(x->itemText(index));
        return;
    }
    if (auto* x = qobject_cast<QListWidget*>(t.widget)) {
        const auto found = x->findItems(item, Qt::MatchExactly);
        if (found.isEmpty()) fail(QStringLiteral("no item ") + item);
        x->setCurrentItem(found.first());
        emit x->itemClicked(found.first());
        return;
    }
    if (auto* x = qobject_cast<QTabWidget*>(t.widget)) {
        for (int i = 0; i < x->count(); ++i) {
            if (QString(x->tabText(i)).remove(u'&') == item) {
                x->setCurrentIndex(i);
                return;
            }
        }
        fail(QStringLiteral("no item ") + item);
    }
    fail(QStringLiteral("not a list"));
}

void click(const Target& t) {
    if (t.action) {
        // trigger() would not notice a disabled menu further up, so the whole path is checked
        // first.
        if (!reachable(t.action)) fail(QStringLiteral("disabled"));
        t.action->trigger();
        return;
    }
    auto* button = qobject_cast<QAbstractButton*>(t.widget);
    if (!button) fail(QStringLiteral("not clickable"));
    if (!button->isEnabled()) fail(QStringLiteral("disabled"));
    // A button with a menu would open it modally on the press: its click alone.
    const auto* push = qobject_cast<QPushButton*>(button);
    const auto* tool = qobject_cast<QToolButton*>(button);
    if ((push && push->menu()) || (tool && tool->menu())) {
        button->click();
        return;
    }
    // Pressed and released with the mouse as the operator does: forms that act only on a button armed
    // by its mouse press see the press.
    QPointer<QAbstractButton> guard(button);
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    // The press handler may have deleted the button, and then nothing is left to take the release.
    if (!guard) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}

// Sends one key with its modifiers, written as in "Ctrl+S"; of a sequence with several strokes
// only the first is used. Only Escape, Return and Enter carry text, so letters meant as input
// belong in the "text" command.
void pressKey(const Target& t, const QString& key) {
    if (!t.widget) fail(QStringLiteral("no keys for an action"));
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) fail(QStringLiteral("no key ") + key);
    const QKeyCombination combination = sequence[0];
    QString text;
    if (combination.key() == Qt::Key_Escape) text = QStringLiteral("\x1b");
    if (combination.key() == Qt::Key_Return || combination.key() == Qt::Key_Enter)
        text = QStringLiteral("\r");
    sendKey(t.widget, combination.key(), combination.keyboardModifiers(), text);
}

// True when the line must stay in the queue because its form is waiting for the device. "read" and
// "grab" are not listed, so they run meanwhile.
bool actsOnAWaitingForm(const QStringList& command) {
    static const QStringList acting{QStringLiteral("click"), QStringLiteral("text"), QStringLiteral("select"),
                                    QStringLiteral("key"), QStringLiteral("close")};
    if (command.size() < 2 || !acting.contains(command[0])) return false;
    return QtDeviceWaiter::blocks(WidgetScript::findForm(command[1]));
}

}  // namespace

WidgetScript::WidgetScript(const QString& path, QObject* parent)
    : QObject(parent), path_(path), timer_(new QTimer(this)) {
    timer_->setInterval(std::chrono::milliseconds(50));
    // Qt does not fire a timer again while its own timeout still runs, so the poll runs as a posted call:
    // a command that opens a modal loop leaves the timer free to poll inside that loop.
    connect(timer_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { runGuarded([this] { poll(); }); }, Qt::QueuedConnection);
    });
    timer_->start();
}

QWidget* WidgetScript::findForm(const QString& name) {
    // Many windows have no object name, and an empty name would match the first of them.
    if (name.isEmpty()) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// Carries out one unescaped command. The returned fields follow "ok" in the reply, and an empty
// list means there is nothing to add; every failure leaves by exception.
QStringList WidgetScript::run(const QStringList& command) {
    const QString& verb = command.value(0);
    if (verb == u"click") {
        needFields(command, 3);
        click(findInputTarget(command[1], command[2]));
        return {};
    }
    if (verb == u"text") {
        needFields(command, 4);
        enterText(findInputTarget(command[1], command[2]), command[3]);
        return {};
    }
    if (verb == u"select") {
        needFields(command, 4);
        selectItem(findInputTarget(command[1], command[2]), command[3]);
        return {};
    }
    if (verb == u"key") {
        needFields(command, 4);
        pressKey(findInputTarget(command[1], command[2]), command[3]);
        return {};
    }
    if (verb == u"read") {
        needFields(command, 3);
        const Target t = findTarget(command[1], command[2]);
        // An action counts as enabled only if its menus let the operator reach it. A control's
        // visibility is judged relative to its form, so it can read as visible while the form
        // itself is hidden.
        const bool enabled = t.action ? reachable(t.action) : t.widget->isEnabled();
        const bool visible = t.action             ? t.action->isVisible()
                             : t.widget == t.form ? t.form->isVisible()
                                                  : t.widget->isVisibleTo(t.form);
        return {textOf(t), UiTrace::flag(enabled), UiTrace::flag(visible), UiTrace::flag(checkedOf(t))};
    }
    if (verb == u"grab") {
        needFields(command, 3);
        QWidget* form = findForm(command[1]);
        if (!form) fail(QStringLiteral("no form ") + command[1]);
        // A menu is pictured as it pops up (sized to its items, its aboutToShow handlers run), then goes.
        auto* menu = qobject_cast<QMenu*>(form);
        // Remembers whether the menu was opened here, so that one already open stays open after
        // the picture.
        const bool popped = menu && !menu->isVisible();
        if (popped) menu->popup(QPoint(0, 0));
        const bool saved = form->grab().save(command[2], "PNG");
        if (popped) menu->hide();
        if (!saved) fail(QStringLiteral("cannot write ") + command[2]);
        return {};
    }
    if (verb == u"close") {
        needFields(command, 2);
        // The reply carries 0 when the form refuses to close; that is still an "ok" line.
        return {UiTrace::flag(formForInput(command[1])->close())};
    }
    fail(QStringLiteral("unknown command ") + verb);
}

// Reads what was added since the last poll, then runs the queued lines in order. A file that is
// absent or has not grown adds nothing, but lines held back earlier are still tried.
void WidgetScript::poll() {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly) && file.size() > offset_ && file.seek(offset_)) {
        const QByteArray fresh = file.readAll();
        // Only whole lines: the writer may be in the middle of one.
        const qsizetype end = fresh.lastIndexOf('\n');
        if (end >= 0) {
            // With "a\nb\nc" fresh, the last line end is at 3: the offset moves on by 4, a and b
            // are queued, and c is read again once its line end has arrived.
            offset_ += end + 1;
            for (QByteArray line : fresh.left(end).split('\n')) {
                if (line.endsWith('\r')) line.chop(1);
                pending_.append(QString::fromUtf8(line));
            }
        }
    }
    // A command may open a modal loop that polls again: the nested poll takes the following lines, and
    // this one goes on after them.
    while (!pending_.isEmpty()) {
        // A line for a form that waits for the device waits with it, and the lines after it too, as an
        // operator's next step waits for the form.
        if (actsOnAWaitingForm(UiTrace::unescapeLine(pending_.first()))) return;
        // The line leaves the queue and gets its number before it runs, so a nested poll neither
        // repeats it nor reuses the number. Replies of nested lines are written before this one's,
        // so match them by number, not by order.
        const QString line = pending_.takeFirst();
        const QString number = QString::number(++lineNumber_);
        // Blank lines get no reply but are counted, which keeps the numbers equal to the line
        // numbers in the script file.
        if (line.isEmpty()) continue;
        QStringList reply;
        try {
            reply = QStringList{QStringLiteral("script"), number, QStringLiteral("ok")} +
                    run(UiTrace::unescapeLine(line));
        } catch (const std::exception& e) {
            reply = {QStringLiteral("script"), number, QStringLiteral("error"), QString::fromUtf8(e.what())};
        }
        UiTrace::write(reply);
    }
}

}  // namespace platform::qt
