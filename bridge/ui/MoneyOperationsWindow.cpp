/*
 * Runs the money operations dialog: it turns Qt events into presenter calls and carries out, on
 * widgets found by name, what the presenter asks of the view. Button clicks, amount edits and
 * combo choices reach the presenter through signals connected in the constructor. Key presses in
 * the listed inputs go first through eventFilter to typed, where the presenter may drop or replace
 * a character before the widget sees it. The presenter must be set before the dialog is shown,
 * because the connected signals use it unchecked.
 */
#include "bridge/ui/MoneyOperationsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/qt/Binder.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/Guarded.h"
#include "ui_MoneyOperationsWindow.h"

namespace zelvo::ui {

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear before weighting, so
// black gives 0 and white gives 1.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio; taking the lighter colour as numerator makes the argument order irrelevant.
// Black on white gives 1.05 / 0.05 = 21, equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

using platform::qt::guarded;
using platform::qt::runGuarded;

MoneyOperationsWindow::MoneyOperationsWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MoneyOperationsWindow>()) {
    ui_->setupUi(this);
    view_ = std::make_unique<platform::qt::FormView>(this);
    // Fixed single border: no resizing, no maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(354, 371);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(16);
    bold.setBold(true);
    ui_->labelLeft->setFont(bold);
    ui_->labelLeft->setAutoFillBackground(true);
    setFontColour("labelLeft", 0);
    // Laid out now, so the invoice group has its height before the first show.
    layout()->activate();

    connect(ui_->editAmount, &QLineEdit::textEdited, this,
            guarded([this] { presenter_->editAmountChange(); }));
    connect(ui_->editValue, &QLineEdit::textEdited, this, guarded([this] { presenter_->editValueChange(); }));
    connect(ui_->comboPlatidla, &QComboBox::activated, this,
            guarded([this] { presenter_->comboPlatidlaChange(); }));
    connect(ui_->buttonPrint, &QPushButton::clicked, this,
            guarded([this] { presenter_->buttonPrintClick(); }));
    // The filter sees these inputs' events before they do; an input left out of this list would
    // bypass the presenter's key handlers.
    for (QWidget* input : std::initializer_list<QWidget*>{
             ui_->editAmount, ui_->editDescription, ui_->comboUser, ui_->editPaymentType, ui_->editIssueNum,
             ui_->comboPlatidla, ui_->editValue, ui_->buttonPrint})
        input->installEventFilter(this);
}

MoneyOperationsWindow::~MoneyOperationsWindow() = default;

// Looks a child up by object name and type; a wrong name or a wrong type throws instead of
// returning null, so callers use the result unchecked.
template <typename T>
T* MoneyOperationsWindow::widget(const std::string& name) const {
    auto* w = findChild<T*>(QString::fromStdString(name));
    if (!w) throw std::logic_error("no control " + name + " in formOperations");
    return w;
}

void MoneyOperationsWindow::setText(const std::string& name, const std::string& text) {
    view_->setText(QString::fromStdString(name), text);
}

std::string MoneyOperationsWindow::text(const std::string& name) const {
    return view_->text(QString::fromStdString(name));
}

void MoneyOperationsWindow::setVisible(const std::string& name, bool visible) {
    view_->setVisible(QString::fromStdString(name), visible);
}

void MoneyOperationsWindow::setEnabled(const std::string& name, bool enabled) {
    view_->setEnabled(QString::fromStdString(name), enabled);
}

int MoneyOperationsWindow::caret(const std::string& name) const {
    return widget<QLineEdit>(name)->cursorPosition();
}

void MoneyOperationsWindow::setCaret(const std::string& name, int position) {
    widget<QLineEdit>(name)->setCursorPosition(position);
}

void MoneyOperationsWindow::setItems(const std::string& name, const std::vector<std::string>& items) {
    view_->setItems(QString::fromStdString(name), items);
}

int MoneyOperationsWindow::itemIndex(const std::string& name) const {
    return view_->itemIndex(QString::fromStdString(name));
}

void MoneyOperationsWindow::setItemIndex(const std::string& name, int index) {
    view_->setItemIndex(QString::fromStdString(name), index);
}

void MoneyOperationsWindow::setFontColour(const std::string& name, std::uint32_t colour) {
    auto* label = widget<QLabel>(name);
    // Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue, the reverse of
    // Qt's own RGB order.
    QColor font(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    // Its own colours win over the style's: a field's background (white unless the style is dark), with
    // the green or red shaded until it reads at 4.5:1 on it (with a margin for the rendering).
    const QColor field = QApplication::palette().color(QPalette::Base);
    const bool dark = field.lightnessF() < 0.5;
    // Each step changes the brightness by about 15 percent, and the limit of 20 steps ends the
    // loop even if the target is not reached.
    for (int step = 0; step < 20 && contrast(font, field) < 4.7; ++step)
        font = dark ? font.lighter(115) : font.darker(115);
    label->setStyleSheet(QStringLiteral("color: %1; background-color: %2;").arg(font.name(), field.name()));
    // Keeps the colour that was asked for, since the style sheet may hold a shaded one.
    label->setProperty("fontColour", QVariant::fromValue(colour));
}

void MoneyOperationsWindow::focus(const std::string& name) {
    widget<QWidget>(name)->setFocus(Qt::OtherFocusReason);
}

void MoneyOperationsWindow::focusNext() { focusNextChild(); }

// The constructor fixed the window's size, so a new height has to move the fixed limits as well.
void MoneyOperationsWindow::setHeight(int height) { setFixedHeight(height); }

int MoneyOperationsWindow::controlHeight(const std::string& name) const {
    return widget<QWidget>(name)->height();
}

void MoneyOperationsWindow::showModal() { exec(); }

// Ends the exec loop started by showModal, which then returns to its caller.
void MoneyOperationsWindow::close() { reject(); }

void MoneyOperationsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; they must not run FormShow again.
    if (event->spontaneous() || !presenter_) return;
    // Nothing typed reaches the form before its tender names are there.
    const platform::qt::QtDeviceWaiter::InputHold hold(this);
    runGuarded([this] { presenter_->FormShow(); });
}

void MoneyOperationsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        runGuarded([this] { presenter_->FormKeyDown(27); });
        return;
    }
    // Enter never presses a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

bool MoneyOperationsWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* input = qobject_cast<QWidget*>(watched);
    if (!input || !presenter_) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut && input == ui_->comboPlatidla) {
        // Leaving the combo box runs the same handler as choosing an entry, and the event still
        // goes on to the widget.
        runGuarded([this] { presenter_->comboPlatidlaChange(); });
    } else if (event->type() == QEvent::KeyPress && !replaying_) {
        return typed(input, static_cast<QKeyEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up and must not reach the input, false when the input should
// handle it as usual.
bool MoneyOperationsWindow::typed(QWidget* input, QKeyEvent* event) {
    // Key preview: the form sees Escape first, whichever control has the focus.
    if (event->key() == Qt::Key_Escape) {
        bool taken = false;
        runGuarded([this, &taken] { taken = presenter_->FormKeyDown(27); });
        return taken;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (input == ui_->buttonPrint) {
        // A focused button prints on Enter, as on Windows.
        if (enter) ui_->buttonPrint->click();
        return enter;
    }
    // Enter becomes 13 and a typed "5" becomes 53; keys without exactly one UTF-16 unit of text,
    // such as the arrows, become 0 and go straight to the input.
    char16_t key = enter ? 13 : (event->text().size() == 1 ? event->text().at(0).unicode() : 0);
    if (key == 0) return false;
    const char16_t typedKey = key;
    const std::string name = input->objectName().toStdString();
    const bool numberKeys = input == ui_->editAmount || input == ui_->editValue || input == ui_->editIssueNum;
    runGuarded([&] {
        if (numberKeys)
            presenter_->editValueKeyPress(name, key);
        else
            presenter_->comboUserKeyPress(name, key);
    });
    // The handler gets the key by reference: setting it to 0 swallows the keystroke, and leaving
    // it unchanged lets the original event through.
    if (key == 0) return true;
    if (key == typedKey) return false;
    // The handler changed the character: the edit gets the new one.
    QKeyEvent changed(QEvent::KeyPress, key < 0x80 ? int(key) : 0, event->modifiers(), QString(QChar(key)));
    // sendEvent passes through eventFilter again; without this flag the replaced character would
    // go to the key handler a second time.
    replaying_ = true;
    QCoreApplication::sendEvent(input, &changed);
    replaying_ = false;
    return true;
}

// The window and boxes are declared before the presenter, so they exist when it is built and
// outlive it on destruction.
MoneyOperationsForm::MoneyOperationsForm() : presenter(window, boxes) { window.setPresenter(&presenter); }

}  // namespace zelvo::ui
