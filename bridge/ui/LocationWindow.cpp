/*
 * Shows the location form and hands its clicks and keys to a presenter, which reads and changes
 * the widgets by name. The event filter sits on all the child widgets: it offers Escape to the
 * form first, then lets the presenter accept, drop or replace each character typed into the two
 * position edits. Keys go by reference, and 0 on return means used up.
 */
#include "bridge/ui/LocationWindow.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/Guarded.h"
#include "ui_LocationWindow.h"

namespace zelvo::ui {

using platform::qt::guarded;
using platform::qt::runGuarded;

LocationWindow::LocationWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LocationWindow>()) {
    ui_->setupUi(this);
    view_ = std::make_unique<platform::qt::FormView>(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(368, 397);
    // Key preview: the form sees every key before its controls do.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // The handlers look the presenter up when they run, so it can be set after construction but
    // before the first click.
    connect(ui_->btnSave, &QPushButton::clicked, this, guarded([this] { presenter_->btnSaveClick(); }));
    connect(ui_->btnCancel, &QPushButton::clicked, this, guarded([this] { presenter_->btnCancelClick(); }));
    // clicked is not emitted by setChecked, so a state set by program does not call the presenter.
    connect(ui_->swUseGps, &QAbstractButton::clicked, this, guarded([this] { presenter_->swUseGpsClick(); }));
}

LocationWindow::~LocationWindow() = default;

void LocationWindow::setText(const std::string& name, const std::string& text) {
    view_->setText(QString::fromStdString(name), text);
}

std::string LocationWindow::text(const std::string& name) const {
    return view_->text(QString::fromStdString(name));
}

void LocationWindow::setEnabled(const std::string& name, bool enabled) {
    view_->setEnabled(QString::fromStdString(name), enabled);
}

void LocationWindow::close() { reject(); }

void LocationWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && presenter_) {
        int key = 27;
        runGuarded([this, &key] { presenter_->FormKeyDown(key); });
        // An Escape the presenter leaves alone goes on to QDialog, which rejects the dialog.
        if (!key) return;
    }
    QDialog::keyPressEvent(event);
}

bool LocationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !presenter_) return QDialog::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Escape) {
        int key = 27;
        runGuarded([this, &key] { presenter_->FormKeyDown(key); });
        return key == 0;
    }
    if (watched != ui_->editPosX && watched != ui_->editPosY) return QDialog::eventFilter(watched, event);
    // Only typed characters reach the filter; arrows, Delete and shortcuts pass.
    const QString typed = press->text();
    // A character outside the basic plane takes two UTF-16 units and so passes unfiltered. Shift
    // and Alt do not exempt a key, as they take part in typing ordinary characters.
    if (typed.size() != 1 || (press->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return QDialog::eventFilter(watched, event);
    // The test above lets only the two position edits through; the cast relies on both being line
    // edits.
    auto* edit = static_cast<QLineEdit*>(watched);
    char16_t key = typed.at(0).unicode();
    const char16_t original = key;
    // One handler serves both edits; the object name tells it which one is typed into.
    runGuarded([this, edit, &key] { presenter_->editPosXKeyPress(edit->objectName().toStdString(), key); });
    if (key == 0) return true;
    // A replaced character is inserted by hand and the original key swallowed: were ',' turned
    // into '.', the edit would get only the '.', at the cursor or over the selection.
    if (key != original) {
        edit->insert(QString(QChar(key)));
        return true;
    }
    // An unchanged character goes to the edit, which types it as usual.
    return false;
}

// The window is built first without a presenter and gets its address once all the members exist.
LocationForm::LocationForm() : presenter(window, boxes) { window.setPresenter(&presenter); }

}  // namespace zelvo::ui
