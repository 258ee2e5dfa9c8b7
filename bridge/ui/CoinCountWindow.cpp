/*
 * Puts the coin count form on screen and passes its input to a presenter, which answers by
 * reading, filling and focusing widgets by name. Keys travel to the presenter by reference, and
 * one it sets to 0 counts as used up. The event filter handles keys of the denomination edits and
 * the button before they do; keyPressEvent handles what reaches the dialog itself. The presenter
 * has to be set before any input, as the signal handlers call it directly.
 */
#include "bridge/ui/CoinCountWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "platform/qt/Guarded.h"
#include "ui_CoinCountWindow.h"

using zelvo::forms::CoinCountPresenter;

namespace zelvo::ui {

using platform::qt::guarded;
using platform::qt::runGuarded;

CoinCountWindow::CoinCountWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CoinCountWindow>()) {
    ui_->setupUi(this);
    view_ = std::make_unique<platform::qt::FormView>(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(380, 452);
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(48);
    big.setBold(true);
    ui_->labelAmount->setFont(big);
    // Digits only, also when pasted.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (const auto& denomination : CoinCountPresenter::kEdits) {
        // The names in kEdits have to match line edits of the .ui form.
        auto* edit = findChild<QLineEdit*>(denomination.edit);
        // One validator, owned by the dialog, serves all the edits; its pattern also matches an
        // empty text, so a field can be cleared.
        edit->setValidator(digits);
        edit->installEventFilter(this);
        // textEdited fires for the user's changes only, so a text set by program does not come
        // back as an edit.
        connect(edit, &QLineEdit::textEdited, this, guarded([this] { presenter_->editCent1Change(); }));
    }
    ui_->Button1->installEventFilter(this);
    connect(ui_->Button1, &QPushButton::clicked, this, guarded([this] { presenter_->Button1Click(); }));
}

CoinCountWindow::~CoinCountWindow() = default;

void CoinCountWindow::setText(const std::string& name, const std::string& text) {
    view_->setText(QString::fromStdString(name), text);
}

std::string CoinCountWindow::text(const std::string& name) const {
    return view_->text(QString::fromStdString(name));
}

void CoinCountWindow::focus(const std::string& name) {
    findChild<QWidget*>(QString::fromStdString(name))->setFocus(Qt::OtherFocusReason);
}

void CoinCountWindow::focusNext() { focusNextChild(); }

void CoinCountWindow::clearFocus() {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void CoinCountWindow::close() { reject(); }

void CoinCountWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not start the form anew.
    if (!event->spontaneous() && presenter_) runGuarded([this] { presenter_->FormShow(); });
}

void CoinCountWindow::keyPressEvent(QKeyEvent* event) {
    char16_t key = event->key() == Qt::Key_Escape ? 27 : 0;
    if (key) {
        runGuarded([this, &key] { presenter_->FormKeyPress(key); });
        // An Escape left at 27 goes on to QDialog, which rejects the dialog.
        if (!key) return;
    }
    // Enter never presses a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

bool CoinCountWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Button1 && event->type() == QEvent::MouseButtonRelease && presenter_) {
        // After the click's own handler: no control keeps the focus.
        QTimer::singleShot(0, this, guarded([this] { presenter_->Button1MouseUp(); }));
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !presenter_) return QDialog::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    const bool enter = press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter;
    // Key preview: the form sees each key first.
    char16_t key = press->key() == Qt::Key_Escape ? 27 : enter ? 13 : 0;
    if (key == 27) {
        runGuarded([this, &key] { presenter_->FormKeyPress(key); });
        return key == 0;
    }
    if (!enter) return QDialog::eventFilter(watched, event);
    if (watched == ui_->Button1) {
        // A focused button prints on Enter, as on Windows.
        ui_->Button1->click();
        return true;
    }
    // Enter in an edit arrives as 13; set to 0 it stops here, otherwise the edit gets it too.
    runGuarded([this, &key] { presenter_->editEuro1KeyPress(key); });
    return key == 0;
}

// The presenter is declared after the window and the boxes, so both exist when it is built on
// them.
CoinCountForm::CoinCountForm() : presenter(window, boxes) { window.setPresenter(&presenter); }

}  // namespace zelvo::ui
