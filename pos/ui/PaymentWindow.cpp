/*
 * Connects the payment dialog's widgets to its presenter: clicks, shortcuts, focus changes and
 * keys become presenter calls, and the presenter acts back on the window through the by-name view.
 * Keys for five watched widgets pass through eventFilter first, which may swallow or replace them
 * before the widget sees them. All these paths share presenter_, which PaymentForm sets right
 * after building both halves. A show that the program itself asks for runs FormShow, and the
 * finished signal runs FormClose.
 */
#include "pos/ui/PaymentWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "pos/ui/Colours.h"
#include "ui_PaymentWindow.h"

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

constexpr char kEnter = 13;
constexpr char kTab = 9;

bool enterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// The typed character as the presenter reads it; 0 for none it could care about.
char typedChar(const QKeyEvent* key) {
    // Enter and Backspace are told by key code; other keys count only when they type one ASCII
    // character from 0x20 to 0x7E. Tab therefore gives 0 here, and eventFilter puts it in by
    // itself where it matters.
    if (enterKey(key)) return kEnter;
    if (key->key() == Qt::Key_Backspace) return 8;
    const QString typed = key->text();
    // Delete and the arrows are no typed characters: they edit the field as always.
    if (typed.size() != 1 || typed[0].unicode() < 0x20 || typed[0].unicode() >= 0x7F) return 0;
    return static_cast<char>(typed[0].unicode());
}

}  // namespace

PaymentWindow::PaymentWindow(QWidget* parent)
    : QDialog(parent), NamedWidgets(this), ui_(std::make_unique<Ui::PaymentWindow>()) {
    ui_->setupUi(this);
    // No border icons, on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(382, 510);
    setModal(true);
    ui_->StatusBar1->showMessage(QString::fromUtf8(" F4  Zľava,  F12 Tlač"));

    zlava_ = new QAction(this);
    zlava_->setObjectName(QStringLiteral("Action_zlava"));
    zlava_->setShortcut(Qt::Key_F4);
    tlac_ = new QAction(this);
    tlac_->setObjectName(QStringLiteral("Action_tlac"));
    tlac_->setShortcut(Qt::Key_F12);
    addAction(zlava_);
    addAction(tlac_);
    // The lambdas read presenter_ when they fire, not when they are connected, so connecting
    // before setPresenter works as long as no signal arrives in between.
    connect(zlava_, &QAction::triggered, this, guarded([this] { presenter_->Action_zlavaExecute(); }));
    connect(tlac_, &QAction::triggered, this, guarded([this] { presenter_->Action_tlacExecute(); }));

    for (QWidget* w : std::initializer_list<QWidget*>{ui_->Edit_zlava_perc, ui_->CB_platidlo,
                                                      ui_->Edit_hotovost, ui_->Memo_peta, ui_->BitBtn_ok}) {
        // Memo_peta has no branch of its own in eventFilter; it is watched so that Esc typed in it
        // reaches the presenter too.
        w->installEventFilter(this);
    }
    connect(ui_->BitBtn_ok, &QPushButton::clicked, this, guarded([this] { presenter_->BitBtn_okClick(); }));
    connect(ui_->CB_platidlo, &QComboBox::activated, this,
            guarded([this] { presenter_->CB_platidloClick(); }));
    connect(ui_->Memo_peta, &QPlainTextEdit::textChanged, this,
            guarded([this] { presenter_->Memo_petaChange(); }));
    // QDialog sends finished from done(), so FormClose runs after close() as well as after an
    // accept or reject.
    connect(this, &QDialog::finished, this, guarded([this] { presenter_->FormClose(); }));
}

PaymentWindow::~PaymentWindow() = default;

void PaymentWindow::setTextColour(std::string_view n, pos::forms::PaymentColour colour) {
    QWidget* w = widgets().widget(n);
    QPalette palette = w->palette();
    // The palette is a copy of the widget's own, so its other colours stay; any value but maroon
    // gives navy.
    palette.setColor(QPalette::WindowText, colour == pos::forms::PaymentColour::maroon ? kMaroon : kNavy);
    w->setPalette(palette);
}

void PaymentWindow::setEditing(std::string_view n, bool editing) {
    QWidget* w = widgets().widget(n);
    QPalette palette = w->palette();
    // Ending the editing does not bring back earlier colours: the background returns to the
    // application's, and the text becomes navy.
    palette.setColor(QPalette::Base, editing ? kInfoBk : QApplication::palette().color(QPalette::Base));
    palette.setColor(QPalette::Text, editing ? kMaroon : kNavy);
    w->setPalette(palette);
}

void PaymentWindow::focusNext() { focusNextChild(); }

void PaymentWindow::setCaretAtEnd(std::string_view n) {
    if (auto* edit = qobject_cast<QLineEdit*>(widgets().widget(n))) edit->end(false);
}

void PaymentWindow::selectAll(std::string_view n) {
    if (auto* edit = qobject_cast<QLineEdit*>(widgets().widget(n))) edit->selectAll();
}

int PaymentWindow::caretColumn(std::string_view n) const {
    auto* memo = qobject_cast<QPlainTextEdit*>(widgets().widget(n));
    // Counts from the start of the paragraph, not of a wrapped display line: with the caret behind
    // the point in "12.50" the result is 3. A widget that is no plain-text edit gives 0.
    return memo ? memo->textCursor().positionInBlock() : 0;
}

void PaymentWindow::appendEmptyLine(std::string_view n) {
    auto* memo = qobject_cast<QPlainTextEdit*>(widgets().widget(n));
    if (!memo) return;
    // Appending changes the text, so Memo_petaChange can run inside this call, before the caret
    // has moved. The caret is moved by hand because appendPlainText leaves it where it was.
    memo->appendPlainText(QString());
    memo->moveCursor(QTextCursor::End);
}

void PaymentWindow::close() {
    // done() hides the window before it sends finished, so a close() called from within FormClose
    // finds the window hidden and does not end the dialog a second time.
    if (isVisible()) done(QDialog::Accepted);
}

void PaymentWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window, and must not start the form anew.
    if (event->spontaneous() || !presenter_) return;
    // Centred again on each such show, as the dialog is reused. On a free area of 1920 by 1080 at
    // the origin the centres are (959, 539) and (190, 254), so the window goes to (769, 285).
    if (screen()) move(screen()->availableGeometry().center() - rect().center());
    runGuarded([this] { presenter_->FormShow(); });
}

void PaymentWindow::keyPressEvent(QKeyEvent* event) {
    // Gets the keys the focused widget did not use. Esc stops here because QDialog would otherwise
    // reject the dialog itself; whether it closes is the presenter's decision.
    if (event->key() == Qt::Key_Escape) {
        runGuarded([this] { presenter_->FormKeyDown(pos::forms::PaymentKey::escape); });
        return;
    }
    // Enter never presses a default button.
    if (enterKey(event)) return;
    QDialog::keyPressEvent(event);
}

bool PaymentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!presenter_) return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::FocusIn:
            if (w == ui_->Edit_hotovost) runGuarded([this] { presenter_->Edit_hotovostEnter(); });
            if (w == ui_->CB_platidlo) runGuarded([this] { presenter_->CB_platidloEnter(); });
            if (w == ui_->Edit_zlava_perc) setEditing("Edit_zlava_perc", true);
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A box or a menu taking the focus for a while is no leaving of the field.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
            if (w == ui_->Edit_hotovost) runGuarded([this] { presenter_->Edit_hotovostExit(); });
            if (w == ui_->CB_platidlo) runGuarded([this] { presenter_->CB_platidloExit(); });
            if (w == ui_->Edit_zlava_perc) {
                // The typing colours are taken off first, so a colour that the presenter's exit
                // handler sets is not overwritten.
                setEditing("Edit_zlava_perc", false);
                runGuarded([this] { presenter_->Edit_zlava_percExit(); });
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key preview: the form sees Esc first.
            if (key->key() == Qt::Key_Escape) {
                runGuarded([this] { presenter_->FormKeyDown(pos::forms::PaymentKey::escape); });
                return true;
            }
            // keyPressEvent discards Enter, so the button is clicked from here, through the same
            // clicked signal as a mouse press.
            if (w == ui_->BitBtn_ok && enterKey(key)) {
                ui_->BitBtn_ok->click();
                return true;
            }
            const char c = typedChar(key);
            if (w == ui_->CB_platidlo && c != 0) {
                bool consumed = false;
                runGuarded([&] { consumed = presenter_->CB_platidloKeyPress(c); });
                if (consumed) return true;
            }
            if (w == ui_->Edit_hotovost && c != 0) {
                char out = 0;
                runGuarded([&] { out = presenter_->Edit_hotovostKeyPress(c); });
                // The presenter's answer decides: 0 swallows the key, the same character lets the
                // field handle it as usual, and a different one is inserted instead. If ',' is
                // typed and '.' comes back, '.' lands at the caret and the original key goes no
                // further.
                if (out == 0) return true;
                if (out != c) {
                    ui_->Edit_hotovost->insert(QString(QChar(out)));
                    return true;
                }
            }
            if (w == ui_->Edit_zlava_perc) {
                // This field asks the presenter twice: first about the key, where only Enter and
                // Down are told apart, then about the typed character if the key was not consumed.
                const auto down = enterKey(key)                ? pos::forms::PaymentKey::enter
                                  : key->key() == Qt::Key_Down ? pos::forms::PaymentKey::down
                                                               : pos::forms::PaymentKey::other;
                bool consumed = false;
                runGuarded([&] { consumed = presenter_->Edit_zlava_percKeyDown(down); });
                if (consumed) return true;
                // With nothing to pass on, a printable character beyond ASCII such as 'č' is
                // dropped, while arrows and Delete, which have no printable text, go on to the
                // field.
                const char typed = key->key() == Qt::Key_Tab ? kTab : c;
                // Other printable characters are dropped.
                if (typed == 0) return key->text().size() == 1 && key->text()[0].isPrint();
                char out = 0;
                runGuarded([&] { out = presenter_->Edit_zlava_percKeyPress(typed); });
                if (out == 0) return true;
            }
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

// The window is declared before the presenter and so is built first; the presenter can take it as
// its view, and setPresenter then closes the circle.
PaymentForm::PaymentForm(pos::core::TSLM7100& main, pos::forms::SalesScreenPresenter& sales,
                         pos::forms::SalesScreenHooks& hooks)
    : presenter(main, sales, window, hooks) {
    window.setPresenter(&presenter);
}

}  // namespace pos::ui
