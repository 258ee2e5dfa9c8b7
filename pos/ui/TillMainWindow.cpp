/*
 * Builds the till's small stay-on-top window and carries out what its two view interfaces ask of
 * it. The constructor creates the status bar labels, the popup menu and the tray icon once; the
 * setters then push texts, images and list entries into them. Closing and minimising run the other
 * way: Qt's events call closeQuery, closed and minimizing, which the owner assigns and may leave
 * empty.
 */
#include "pos/ui/TillMainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/StyleManager.h"
#include "ui_TillMainWindow.h"

namespace pos::ui {

using platform::qt::controlName;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

// Image 0: the bridge is reachable (green), image 1: it is not (red).
QIcon trayPicture(const QColor& colour) {
    QPixmap picture(16, 16);
    // A new QPixmap holds undefined pixels, so the area around the shape has to be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::black);
    painter.drawRoundedRect(1, 3, 14, 10, 2, 2);
    return QIcon(picture);
}

// The name becomes the action's object name, for separators too.
struct MenuItem {
    const char* name;
    const char* caption;  // empty: a separator
    bool visible;
};
constexpr MenuItem kPopup[] = {
    {"pop_pokladna", "Spustenie pokladne", true},
    {"Konfigurciapokladne1", "Konfigurácia pokladne", false},
    {"Spusteniecasovaca1", "Pripojenie KV7100", true},
    {"N4", "", true},
    {"Konfiguracia1", "Konfigurácia", false},
    {"Ukonenieaplikcie1", "Ukončenie aplikácie", true},
};

// The width is a minimum: a longer text can widen its label.
struct Panel {
    const char* text;
    int width;
    Qt::Alignment alignment;
};
constexpr Panel kPanels[] = {{"Verzia", 50, Qt::AlignCenter},
                             {"PRN:", 40, Qt::AlignLeft | Qt::AlignVCenter},
                             {"B", 15, Qt::AlignCenter},
                             {"", 50, Qt::AlignCenter}};

}  // namespace

TillMainWindow::TillMainWindow(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TillMainWindow>()) {
    // Creates the widgets behind ui_, so it must precede every use of them below.
    ui_->setupUi(this);
    view_ = std::make_unique<platform::qt::FormView>(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(241, 296);
    move(5, 5);
    // The panel is disabled only to keep it from taking input; its figures stay as legible as enabled.
    QPalette panel = ui_->Panel1->palette();
    // Copies the active colour over the disabled one for both text roles.
    for (const auto role : {QPalette::WindowText, QPalette::Text})
        panel.setColor(QPalette::Disabled, role, panel.color(QPalette::Active, role));
    ui_->Panel1->setPalette(panel);
    platform::qt::StyleManager::keepLegibleWhenDisabled(ui_->Panel1);
    // The bound 4 has to match kPanels, panels_ and the range check in setStatusPanel.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kPanels[i].text), ui_->StatusBar1);
        // Gives StatusBar1Panel0 to StatusBar1Panel3; setStatusPanel passes these names to view_.
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setMinimumWidth(kPanels[i].width);
        label->setAlignment(kPanels[i].alignment);
        // The last panel takes what is left: it carries the system text and the detection result.
        ui_->StatusBar1->addWidget(label, i == 3 ? 1 : 0);
        panels_[i] = label;
    }
    // Must come before setMenu below, which would otherwise be handed a null popup_.
    buildPopupMenu();
    tray_ = new platform::qt::TrayHost(this, this);
    tray_->setIcons({trayPicture(QColor(0x20, 0xB0, 0x40)), trayPicture(QColor(0xD0, 0x30, 0x30))});
    tray_->setToolTip(QStringLiteral("#LM7100#"));
    tray_->setMenu(popup_);
    // The status bar offers the same menu.
    ui_->StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal reports a point in the status bar's own coordinates, while popup expects screen
    // coordinates.
    connect(ui_->StatusBar1, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint& where) { popup_->popup(ui_->StatusBar1->mapToGlobal(where)); }));
}

// Defined here because the header only forward-declares Ui::TillMainWindow, and unique_ptr needs
// the complete type to delete it.
TillMainWindow::~TillMainWindow() = default;

void TillMainWindow::buildPopupMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupLM5100"));
    for (const auto& item : kPopup) {
        QAction* action =
            *item.caption ? popup_->addAction(QString::fromUtf8(item.caption)) : popup_->addSeparator();
        action->setObjectName(QString::fromLatin1(item.name));
        // Hidden entries are created all the same, so they can be found by name.
        action->setVisible(item.visible);
    }
}

void TillMainWindow::setText(std::string_view object, std::string_view text) {
    const QString n = controlName(object);
    // The link names only the panel's labels and edit; anything else it names is not on this form.
    if (findChild<QWidget*>(n)) view_->setText(n, text);
}

void TillMainWindow::setStatusPanel(int index, std::string_view text) {
    // An index outside 0 to 3 is ignored.
    if (index < 0 || index >= 4) return;
    view_->setText(panels_[index]->objectName(), text);
}

void TillMainWindow::setTrayIcon(int image) { tray_->setIconIndex(image); }

void TillMainWindow::setTrayHint(std::string_view hint) { tray_->setToolTip(toQString(hint)); }

void TillMainWindow::setStatusHint(std::string_view hint) { ui_->StatusBar1->setToolTip(toQString(hint)); }

// Addresses the form by its own object name; setText cannot, as findChild searches only below the
// window.
void TillMainWindow::setCaption(std::string_view caption) { view_->setText(objectName(), caption); }

// Overrides QWidget's method as well as the view's; without the qualified call it would call
// itself.
void TillMainWindow::setVisible(bool visible) { QWidget::setVisible(visible); }

void TillMainWindow::setPortItems(const std::vector<std::string>& items) {
    // Clearing also drops the current selection, so selectPort belongs after this call.
    ui_->CB_port_zac->clear();
    for (const auto& item : items) ui_->CB_port_zac->addItem(toQString(item));
}

void TillMainWindow::selectPort(int index) { ui_->CB_port_zac->setCurrentIndex(index); }

// Qt counts a minimised window as visible, so this is true for one as well.
bool TillMainWindow::isShown() const { return isVisible(); }

void TillMainWindow::showNormal() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::showNormal();
    // Paints at once instead of waiting for the event loop.
    repaint();
}

// Does not show a hidden window; that takes showNormal or setVisible.
void TillMainWindow::activate() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// Goes through closeEvent, so closeQuery can still refuse.
void TillMainWindow::close() { QWidget::close(); }

void TillMainWindow::closeEvent(QCloseEvent* event) {
    // Without a closeQuery the window may close.
    bool allowed = true;
    if (closeQuery) runGuarded([&] { allowed = closeQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    if (closed) runGuarded([this] { closed(); });
}

void TillMainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !minimizing) return;
    // After the minimise has run its course (showMinimized shows the window once more).
    QTimer::singleShot(0, this, guarded([this] {
                           // Checked again because the window may have been restored before the
                           // timer fired.
                           if (!isMinimized() || !minimizing) return;
                           // Hidden instead of minimised: the tray icon brings it back normal-sized.
                           if (minimizing()) setWindowState(windowState() & ~Qt::WindowMinimized);
                       }));
}

}  // namespace pos::ui
