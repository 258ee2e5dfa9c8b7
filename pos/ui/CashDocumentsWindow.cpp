/*
 * The Qt side of the cash documents dialog: it passes user events to a presenter and offers that
 * presenter simple operations on the window. Clicks and closing arrive through signals, while
 * focus changes and keys of the chosen fields pass through eventFilter before the fields see them.
 * Handlers run inside guarded or runGuarded. The presenter is set after the window is built, so
 * showEvent and eventFilter do without it until then; CashDocumentsForm joins the two.
 */
#include "pos/ui/CashDocumentsWindow.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "pos/ui/Colours.h"
#include "ui_CashDocumentsWindow.h"

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

bool enterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// A field with the focus is drawn as the program draws it: info background, maroon text.
void highlight(QWidget* field, bool on) {
    // Starts from the parent's palette, not the field's, so that switching off really returns to
    // the ordinary colours instead of keeping the highlight.
    QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
    if (on) {
        palette.setColor(QPalette::Base, kInfoBk);
        palette.setColor(QPalette::Text, kMaroon);
    }
    field->setPalette(palette);
}

}  // namespace

CashDocumentsWindow::CashDocumentsWindow(QWidget* parent)
    : QDialog(parent), NamedWidgets(this), ui_(std::make_unique<Ui::CashDocumentsWindow>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(413, 385);
    // Only these widgets pass through eventFilter; a new field that needs focus or key handling
    // has to be added here.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->Edit_celkom, ui_->Edit_info, ui_->CB_vyhotovil,
                                                      ui_->CB_platidlo, ui_->Edit_hotovost, ui_->BitBtn_ok}) {
        w->installEventFilter(this);
    }
    connect(ui_->BitBtn_ok, &QPushButton::clicked, this, guarded([this] { presenter_->BitBtn_okClick(); }));
    // activated is sent for a choice by the user only, so setting the index from code does not
    // call the presenter.
    connect(ui_->CB_platidlo, &QComboBox::activated, this,
            guarded([this] { presenter_->CB_platidloClick(); }));
    // finished is sent however the dialog ends, by its close button or by reject, so FormClose has
    // this one place.
    connect(this, &QDialog::finished, this, guarded([this] { presenter_->FormClose(); }));
}

// Defined here because deleting ui_ needs the complete Ui::CashDocumentsWindow, which the
// generated header above provides.
CashDocumentsWindow::~CashDocumentsWindow() = default;

// Clears the style sheet as well as the palette, which also undoes setInactiveColour.
void CashDocumentsWindow::resetColours(std::string_view n) {
    QWidget* w = widgets().widget(n);
    w->setStyleSheet(QString());
    highlight(w, false);
}

void CashDocumentsWindow::setInactiveColour(std::string_view n) {
    // The colour of inactive window borders.
    widgets().widget(n)->setStyleSheet(QStringLiteral("QGroupBox { background-color: #f4f7fc; }"));
}

void CashDocumentsWindow::focusNext() { focusNextChild(); }

bool CashDocumentsWindow::isShown() const { return isVisible(); }

void CashDocumentsWindow::bringToFront() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    setStayOnTop(true);
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void CashDocumentsWindow::setHeight(int height) { resize(width(), height); }

void CashDocumentsWindow::setStayOnTop(bool onTop) {
    // Qt hides a visible window when its flags are changed, so they are touched only when the
    // state really differs.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

// Returns only once the dialog has been closed.
void CashDocumentsWindow::showModal() { exec(); }

void CashDocumentsWindow::close() {
    // A hidden dialog is left alone, so finished, and with it FormClose, is not sent a second
    // time.
    if (isVisible()) reject();
}

void CashDocumentsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // FormShow is meant for the program's own showing only.
    if (event->spontaneous() || !presenter_) return;
    // Centred on the screen, as the form is placed.
    if (parentWidget() == nullptr && screen()) move(screen()->availableGeometry().center() - rect().center());
    runGuarded([this] { presenter_->FormShow(); });
}

void CashDocumentsWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Esc; here the presenter decides what happens.
    if (event->key() == Qt::Key_Escape) {
        runGuarded([this] { presenter_->escapePressed(); });
        return;
    }
    // Enter never presses a default button.
    if (enterKey(event)) return;
    QDialog::keyPressEvent(event);
}

// Returning true keeps the event from the widget; events not handled here go on to the base class.
bool CashDocumentsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!presenter_) return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const QString n = w ? w->objectName() : QString();
    switch (event->type()) {
        case QEvent::FocusIn: {
            if (qobject_cast<QLineEdit*>(w)) highlight(w, true);
            if (w == ui_->Edit_hotovost) runGuarded([this] { presenter_->Edit_hotovostEnter(); });
            break;
        }
        case QEvent::FocusOut: {
            // The highlight goes with every loss of focus, but the Exit handlers run only when the
            // user really leaves the field.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (qobject_cast<QLineEdit*>(w)) highlight(w, false);
            // A box or a menu taking the focus for a while is no leaving of the field.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
            if (w == ui_->Edit_celkom) runGuarded([this] { presenter_->Edit_celkomExit(); });
            if (w == ui_->Edit_hotovost) runGuarded([this] { presenter_->Edit_hotovostExit(); });
            if (w == ui_->CB_platidlo) runGuarded([this] { presenter_->CB_platidloExit(); });
            if (w == ui_->CB_vyhotovil) runGuarded([this] { presenter_->CB_vyhotovilExit(); });
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key preview: the form sees Esc first.
            if (key->key() == Qt::Key_Escape) {
                runGuarded([this] { presenter_->escapePressed(); });
                // Consumed, so keyPressEvent does not report the same Esc again.
                return true;
            }
            if (enterKey(key)) {
                if (w == ui_->BitBtn_ok) {
                    ui_->BitBtn_ok->click();
                    return true;
                }
                // Stays false unless the presenter takes the key. The widget then gets Enter, and
                // if it passes it on, keyPressEvent swallows it.
                bool consumed = false;
                runGuarded([&] { consumed = presenter_->enterPressed(fromQString(n)); });
                return consumed;
            }
            auto* edit = qobject_cast<QLineEdit*>(w);
            const QString typed = key->text();
            // Only keys that give one printable character, or Backspace (8), are checked; arrows
            // and the like give no such text and reach the field directly.
            if ((edit == ui_->Edit_celkom || edit == ui_->Edit_hotovost) && typed.size() == 1 &&
                (typed[0].unicode() >= 0x20 || typed[0].unicode() == 8)) {
                // A character outside ASCII is passed as 0, since the presenter takes a single
                // char.
                const char c = typed[0].unicode() < 0x80 ? static_cast<char>(typed[0].unicode()) : 0;
                char out = 0;
                runGuarded([&] {
                    out = presenter_->amountKeyPress(c, fromQString(edit->text()), edit->cursorPosition(),
                                                     edit->hasSelectedText(), edit == ui_->Edit_hotovost);
                });
                // The answer decides: 0 drops the key, the same character lets the field handle
                // it, and another one is inserted instead. If ',' were answered with '.', the
                // field would get '.', in place of any selected text.
                if (out == 0) return true;
                if (out != c) {
                    edit->insert(QString(QChar(out)));
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

// The two need each other: the presenter is built with the window, and only then can the window be
// given the presenter. It has to be set before the dialog is used, as the signal handlers call it
// without a check.
CashDocumentsForm::CashDocumentsForm(pos::core::TSLM7100& main, pos::forms::SalesScreenHooks& sales)
    : presenter(main, window, sales) {
    window.setPresenter(&presenter);
}

}  // namespace pos::ui
