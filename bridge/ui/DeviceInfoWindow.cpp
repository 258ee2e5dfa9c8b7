/*
 * Shows a report in a fixed-size dialog whose buttons and keys drive a presenter. The presenter
 * writes back through the nested View, which fills the memo and closes the dialog. Keys go to
 * FormKeyDown by reference, as 27 for Escape and -1 for any other; 0 on return means the key is
 * used up.
 */
#include "bridge/ui/DeviceInfoWindow.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "bridge/ui/QtServices.h"
#include "platform/qt/Binder.h"
#include "platform/qt/FormView.h"
#include "platform/qt/Guarded.h"
#include "ui_DeviceInfoWindow.h"

using zelvo::forms::Boxes;
using zelvo::forms::DeviceInfoPresenter;
using zelvo::forms::DeviceInfoView;
using zelvo::forms::Shell;

namespace zelvo::ui {

using platform::qt::guarded;

// Keeps the presenter's view interface out of the header, which only declares this class.
class DeviceInfoWindow::View final : public DeviceInfoView {
  public:
    explicit View(QDialog* form) : form_(form) {}

    void setReport(const std::vector<std::string>& lines) override {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Line breaks go between lines, not after the last: "A" and "B" give two lines with
            // one break, and an empty report clears the memo.
            if (i) text += '\n';
            text += lines[i];
        }
        // One text: the memo is redrawn once, and the trace holds the whole report.
        form_.setText(QStringLiteral("memoInfo"), text);
    }
    void close() override { form_.form()->close(); }

  private:
    platform::qt::FormView form_;
};

DeviceInfoWindow::DeviceInfoWindow(QWidget* parent, Boxes* boxes, Shell* shell)
    : QDialog(parent), ui_(std::make_unique<Ui::DeviceInfoWindow>()) {
    ui_->setupUi(this);
    // The design's Tahoma, else the nearest narrow face there is: a wider one cuts the button captions.
    QFont tahoma = font();
    const QStringList installed = QFontDatabase::families();
    // The first installed face wins: with Arial and DejaVu Sans Condensed but neither of the first
    // two, Arial is taken. With none of the four the dialog's own family stays, still at 11
    // pixels.
    for (const char* face : {"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans Condensed"}) {
        if (installed.contains(QLatin1String(face))) {
            tahoma.setFamily(QLatin1String(face));
            break;
        }
    }
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // Under a style sheet the controls keep the application's font unless given their own.
    for (QWidget* child : findChildren<QWidget*>()) child->setFont(tahoma);
    setFixedSize(359, 325);
    // The design's buttons are 75 pixels wide: the styles' padding would cut their captions.
    ui_->panelBottom->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 1px; }"));
    view_ = std::make_unique<View>(this);
    // Boxes or a shell passed in stay the caller's; the window owns just those it makes itself.
    if (!boxes) {
        ownBoxes_ = std::make_unique<QtBoxes>();
        boxes = ownBoxes_.get();
    }
    if (!shell) {
        ownShell_ = std::make_unique<QtShell>();
        shell = ownShell_.get();
    }
    // Declared last in the class, the presenter is destroyed before the view and any boxes and
    // shell made here.
    presenter_ = std::make_unique<DeviceInfoPresenter>(*view_, *boxes, *shell);
    connect(ui_->buttonHardware, &QPushButton::clicked, this,
            guarded([this] { presenter_->buttonHardwareClick(); }));
    connect(ui_->buttonInfo, &QPushButton::clicked, this, guarded([this] { presenter_->buttonInfoClick(); }));
    // Installed last, as eventFilter needs the presenter to exist.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Defined here because deleting the Ui object and the View needs their complete types.
DeviceInfoWindow::~DeviceInfoWindow() = default;

void DeviceInfoWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    platform::qt::runGuarded([this] { presenter_->FormShow(); });
}

bool DeviceInfoWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape ? 27 : -1;
        platform::qt::runGuarded([this, &key] { presenter_->FormKeyDown(key); });
        if (key == 0) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DeviceInfoWindow::keyPressEvent(QKeyEvent* event) {
    int key = event->key() == Qt::Key_Escape ? 27 : -1;
    platform::qt::runGuarded([this, &key] { presenter_->FormKeyDown(key); });
    // Returning early keeps QDialog from acting on a used key, such as closing on Escape.
    if (key == 0) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zelvo::ui
