/*
 * Shows a job's progress in a frameless window of fixed size that stays on top. The job drives the
 * texts, bar, indicator and button through the view methods, and a click on the button goes back
 * to it through the suspend handler.
 */
#include "bridge/ui/ProgressWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/Guarded.h"
#include "ui_ProgressWindow.h"

namespace zelvo::ui {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ProgressWindow>()) {
    ui_->setupUi(this);
    view_ = std::make_unique<platform::qt::FormView>(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(521, 270);
    // Otherwise Enter pressed elsewhere in the dialog could click this button.
    ui_->btnSuspend->setAutoDefault(false);
    connect(ui_->btnSuspend, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the handler may be set or replaced after construction;
        // unset, the click does nothing.
        if (suspendHandler_) platform::qt::runGuarded(suspendHandler_);
    });
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::setText(const std::string& name, const std::string& text) {
    view_->setText(QString::fromStdString(name), text);
}

std::string ProgressWindow::text(const std::string& name) const {
    return view_->text(QString::fromStdString(name));
}

void ProgressWindow::setButtonEnabled(bool enabled) { ui_->btnSuspend->setEnabled(enabled); }

void ProgressWindow::setBar(int minimum, int maximum, int position) {
    ui_->progBar->setRange(minimum, maximum);
    ui_->progBar->setValue(position);
}

void ProgressWindow::stepBar() {
    // Stops at the maximum: with a range of 0 to 10, 9 steps to 10 and 10 stays 10.
    ui_->progBar->setValue(std::min(ui_->progBar->value() + 1, ui_->progBar->maximum()));
}

void ProgressWindow::setAnimating(bool animating) { ui_->indicator->setAnimating(animating); }

void ProgressWindow::bringToFront() {
    raise();
    activateWindow();
}

void ProgressWindow::showCentredOnTop() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // size() is already right before the first show because the constructor fixed it. Without
        // a primary screen the position is left alone.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void ProgressWindow::focusButton() { ui_->btnSuspend->setFocus(Qt::OtherFocusReason); }

void ProgressWindow::hideWindow() { hide(); }

}  // namespace zelvo::ui
