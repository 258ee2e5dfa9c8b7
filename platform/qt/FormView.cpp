/*
 * Finds a widget or action by object name and hands it to the first Qt class in a chain of casts
 * that fits. Each accessor starts at control(), which returns an object or throws, so the code
 * after it needs no null check; combo() narrows the result to combo boxes. Nothing is cached: the
 * name is searched for again on every call, so a control replaced under the same name is picked
 * up.
 */
#include "platform/qt/FormView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <stdexcept>

#include "platform/qt/Binder.h"
#include "platform/qt/UiTrace.h"

namespace platform::qt {

using platform::qt::UiTrace;

// form_ is a QPointer, which turns null when the window is destroyed. This check rules out only a
// null at the start, so control() tests again on each call.
FormView::FormView(QWidget* form) : form_(form) {
    if (!form) throw std::logic_error("a view needs its form");
}

QObject* FormView::control(const QString& name) const {
    if (!form_) throw std::logic_error("the form is gone");
    // findChild searches descendants only, so the form's own name is matched first. After that a
    // widget wins over an action of the same name.
    if (name == form_->objectName()) return form_;
    if (auto* w = form_->findChild<QWidget*>(name)) return w;
    if (auto* a = form_->findChild<QAction*>(name)) return a;
    throw std::logic_error("no control " + name.toStdString() + " in form " +
                           form_->objectName().toStdString());
}

void FormView::setText(const QString& name, std::string_view windows1250) {
    QObject* c = control(name);
    const QString text = toQString(windows1250);
    if (c == form_) {
        form_->setWindowTitle(text);
    } else if (auto* x = qobject_cast<QLabel*>(c)) {
        x->setTextFormat(Qt::PlainText);
        x->setText(text);
    } else if (auto* x = qobject_cast<QAbstractButton*>(c)) {
        x->setText(text);
    } else if (auto* x = qobject_cast<QLineEdit*>(c)) {
        x->setText(text);
        x->setCursorPosition(0);  // a text wider than the edit shows its beginning
    } else if (auto* x = qobject_cast<QTextEdit*>(c)) {
        x->setPlainText(text);
    } else if (auto* x = qobject_cast<QPlainTextEdit*>(c)) {
        x->setPlainText(text);
    } else if (auto* x = qobject_cast<QGroupBox*>(c)) {
        x->setTitle(text);
    } else if (auto* x = qobject_cast<QComboBox*>(c)) {
        // In a box that is not editable this selects the matching entry, and leaves the selection
        // as it was when none matches. Signals are not blocked here, unlike in setItemIndex.
        x->setCurrentText(text);
    } else if (auto* x = qobject_cast<QAction*>(c)) {
        x->setText(text);
    } else {
        throw std::logic_error("control " + name.toStdString() + " shows no text");
    }
    if (UiTrace::active()) {
        // A password edit's text is never written out.
        const auto* edit = qobject_cast<QLineEdit*>(c);
        // Any echo mode but Normal counts, so NoEcho and PasswordEchoOnEdit are masked too. For
        // other classes `edit` is null and the text is written as it is.
        const bool masked = edit && edit->echoMode() != QLineEdit::Normal;
        UiTrace::write(
            {QStringLiteral("text"), form_->objectName(), name, masked ? QStringLiteral("*****") : text});
    }
}

std::string FormView::text(const QString& name) const { return fromQString(qtext(name)); }

// A control of no listed class yields an empty string, where setText throws. Spin boxes can be
// read here but not set by setText.
QString FormView::qtext(const QString& name) const {
    QObject* c = control(name);
    QString text;
    if (c == form_)
        text = form_->windowTitle();
    else if (auto* x = qobject_cast<QLabel*>(c))
        text = x->text();
    else if (auto* x = qobject_cast<QAbstractButton*>(c))
        text = x->text();
    else if (auto* x = qobject_cast<QLineEdit*>(c))
        text = x->text();
    else if (auto* x = qobject_cast<QTextEdit*>(c))
        text = x->toPlainText();
    else if (auto* x = qobject_cast<QPlainTextEdit*>(c))
        text = x->toPlainText();
    else if (auto* x = qobject_cast<QGroupBox*>(c))
        text = x->title();
    else if (auto* x = qobject_cast<QComboBox*>(c))
        text = x->currentText();
    else if (auto* x = qobject_cast<QAbstractSpinBox*>(c))
        text = x->text();
    else if (auto* x = qobject_cast<QAction*>(c))
        text = x->text();
    return text;
}

void FormView::setEnabled(const QString& name, bool enabled) {
    QObject* c = control(name);
    // control() returns nothing but widgets and actions, so whatever is not a QAction can be cast
    // to QWidget unchecked.
    if (auto* a = qobject_cast<QAction*>(c))
        a->setEnabled(enabled);
    else
        static_cast<QWidget*>(c)->setEnabled(enabled);
}

void FormView::setVisible(const QString& name, bool visible) {
    QObject* c = control(name);
    if (auto* a = qobject_cast<QAction*>(c))
        a->setVisible(visible);
    else
        static_cast<QWidget*>(c)->setVisible(visible);
}

QComboBox* FormView::combo(const QString& name) const {
    auto* box = qobject_cast<QComboBox*>(control(name));
    if (!box) throw std::logic_error("control " + name.toStdString() + " is no combo box");
    return box;
}

void FormView::setItems(const QString& name, const std::vector<std::string>& windows1250) {
    QComboBox* box = combo(name);
    // Holds until the function returns. Otherwise clear() and the first addItem, which moves the
    // current index from -1 to 0 unless a placeholder text is set, would reach slots as if the
    // operator had chosen.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const auto& item : windows1250) box->addItem(toQString(item));
}

int FormView::itemIndex(const QString& name) const { return combo(name)->currentIndex(); }

void FormView::setItemIndex(const QString& name, int index) {
    QComboBox* box = combo(name);
    const QSignalBlocker quiet(box);
    // With three entries, 0 to 2 are taken as they are, while 3 or -2 become -1, which is no
    // selection.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

}  // namespace platform::qt
