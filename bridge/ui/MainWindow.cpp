#include "bridge/ui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

#include "bridge/forms/ShellTexts.h"
#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/Binder.h"
#include "platform/qt/DesignFonts.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/TrayHost.h"
#include "ui_MainWindow.h"

namespace texts = zelvo::forms::texts;

namespace zelvo::ui {

namespace {

const std::array<QColor, MainWindow::kTrayImages> kTrayColours{
    QColor(0x1f, 0x5f, 0xbf), QColor(0xc6, 0x28, 0x28), QColor(0x2e, 0x7d, 0x32)};

}  // namespace

QPixmap productLogo(const QColor& colour, int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.12, s * 0.12);
    QPen pen(Qt::white, std::max<qreal>(1.5, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath check;
    check.moveTo(s * 0.16, s * 0.52);
    check.lineTo(s * 0.38, s * 0.76);
    check.lineTo(s * 0.86, s * 0.2);
    p.drawPath(check);
    if (size >= 32) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(int(s * 0.34));
        p.setFont(font);
        p.drawText(QRectF(s * 0.5, s * 0.5, s * 0.45, s * 0.45), Qt::AlignCenter, QStringLiteral("R"));
    }
    return picture;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    platform::qt::useDesignFonts();
    ui_->setupUi(this);
    // Disabled only to take no input: the status figures stay legible in every style.
    platform::qt::StyleManager::keepLegibleWhenDisabled(ui_->panelMain);
    view_ = std::make_unique<platform::qt::FormView>(this);
    // Fixed client area, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(228, 410);
    ui_->StatusBar1->setFixedHeight(19);
    setWindowIcon(QIcon(productLogo(kTrayColours[0], 64)));

    // The row labels end where the fields begin; a fallback font wider than the design's would clip them.
    for (QLabel* label : {ui_->Label1, ui_->labelRec, ui_->labelRecId, ui_->labelDate}) {
        QFont narrower = label->font();
        narrower.setLetterSpacing(QFont::PercentageSpacing, 92);
        label->setFont(narrower);
    }
    ui_->panelWelcome->raise();
    ui_->ActivityIndicator1->setAnimating(true);
    ui_->indicatorProcess->setAnimating(false);
    ui_->Image1->setPixmap(productLogo(kTrayColours[0], 71));
    ui_->Label23->setText(platform::qt::toQString(texts::kMakerName));
    ui_->Label21->setText(platform::qt::toQString(texts::kMakerAddress));

    // The status bar's panels come from the form; the bar lays out only the widgets added to it.
    ui_->StatusBar1Panel0->setText(platform::qt::toQString(texts::kVersionCaption));
    ui_->StatusBar1Panel2->setText(platform::qt::toQString(texts::kStatusMaker));
    for (QLabel* panel : {ui_->StatusBar1Panel0, ui_->StatusBar1Panel1, ui_->StatusBar1Panel2})
        ui_->StatusBar1->addWidget(panel);

    buildTrayMenu();
    tray_ = new platform::qt::TrayHost(this, this);
    QList<QIcon> icons;
    for (const auto& colour : kTrayColours) icons.append(QIcon(productLogo(colour, 16)));
    tray_->setIcons(icons);
    tray_->setIconIndex(1);
    tray_->setMenu(popupMenuTray_);
    tray_->setVisible(false);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTrayMenu() {
    popupMenuTray_ = ui_->popupMenuTray;
    // What the form cannot say: a submenu's entry carries the submenu's name without "Menu", the
    // separators are N1, N2, N3 in their order, and each entry belongs to its menu (callers look the
    // entries up there, not on the window).
    int separators = 0;
    std::function<void(QMenu*)> name = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->parent() == this) action->setParent(menu);
            if (action->isSeparator()) {
                action->setObjectName(QStringLiteral("N%1").arg(++separators));
            } else if (QMenu* submenu = action->menu()) {
                action->setObjectName(submenu->objectName().chopped(4));
                name(submenu);
            }
        }
    };
    name(popupMenuTray_);
}

void MainWindow::setText(const std::string& name, const std::string& text) {
    view_->setText(QString::fromStdString(name), text);
}

std::string MainWindow::text(const std::string& name) const {
    return view_->text(QString::fromStdString(name));
}

void MainWindow::setEnabled(const std::string& name, bool enabled) {
    view_->setEnabled(QString::fromStdString(name), enabled);
}

void MainWindow::setVisible(const std::string& name, bool visible) {
    view_->setVisible(QString::fromStdString(name), visible);
}

void MainWindow::setAnimating(const std::string& name, bool animating) {
    auto* indicator = findChild<platform::qt::ActivityIndicator*>(QString::fromStdString(name));
    if (!indicator) throw std::logic_error("no activity indicator " + name);
    indicator->setAnimating(animating);
}

std::vector<std::string> MainWindow::trayMenuItems() const {
    std::vector<std::string> names;
    for (const QAction* action : popupMenuTray_->actions())
        names.push_back(action->objectName().toStdString());
    return names;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window manager that activates nothing must not stall the start.
    if (activateHandler_) platform::qt::runGuarded(activateHandler_);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && activateHandler_)
        platform::qt::runGuarded(activateHandler_);
    // Going to the tray minimises the window itself; that must not go round again.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !minimizeHandler_ || minimizing_ ||
        (tray_ && tray_->goingToTray()))
        return;
    minimizing_ = true;
    platform::qt::runGuarded(minimizeHandler_);
    minimizing_ = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeHandler_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    platform::qt::runGuarded(closeHandler_);
}

}  // namespace zelvo::ui
