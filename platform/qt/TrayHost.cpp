/*
 * Keeps the tray state (icons, index, visibility, menu, balloon text) in members and passes it on
 * to a QSystemTrayIcon when the constructor could create one. A null tray_ selects the fallback:
 * the menu hangs on the main window's context menu signal, and balloons become a NoticeWindow.
 * Index and visibility changes are traced on either route, so a trace reads the same with or
 * without a tray. The main window and the menu are held through QPointer and are not owned here.
 */
#include "platform/qt/TrayHost.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>

#include "platform/qt/Guarded.h"
#include "platform/qt/UiTrace.h"

namespace platform::qt {

// Owns its own lifetime: the timeout calls close(), and WA_DeleteOnClose then deletes the window,
// which clears the QPointer in TrayHost.
class NoticeWindow : public QWidget {
  public:
    NoticeWindow(const QString& title, const QString& text)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          timer_(new QTimer(this)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(title, this);
        // Plain text keeps QLabel from detecting markup, so a title such as "<b>" appears as
        // typed.
        heading->setTextFormat(Qt::PlainText);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        auto* body = new QLabel(text, this);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        layout->addWidget(heading);
        layout->addWidget(body);
        setAutoFillBackground(true);
        timer_->setSingleShot(true);
        timer_->setInterval(std::chrono::seconds(10));
        connect(timer_, &QTimer::timeout, this, &QWidget::close);
    }
    QTimer* timer() const { return timer_; }

    void popUp() {
        // The size must be settled first because the position is worked out from width() and
        // height(). With an available area of 1920 by 1040 at the origin, right() is 1919 and
        // bottom() 1039, so a 300 by 80 notice lands at 1603, 943.
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - width() - 16, area.bottom() - height() - 16);
        }
        show();
        timer_->start();
    }

  private:
    QTimer* timer_;
};

TrayHost::TrayHost(QWidget* mainWindow, QObject* parent) : QObject(parent), main_(mainWindow) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        connect(tray_, &QSystemTrayIcon::activated, this,
                guarded([this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
                }));
    }
}

TrayHost::~TrayHost() {
    // The notice has no parent, so nothing else deletes one that is still open; the pointer is
    // null if it has already gone.
    if (notice_) delete notice_.data();
}

void TrayHost::trace() const {
    if (UiTrace::active())
        UiTrace::write({QStringLiteral("tray"), UiTrace::flag(visible_), QString::number(index_)});
}

void TrayHost::setIcons(const QList<QIcon>& icons) {
    icons_ = icons;
    if (tray_) tray_->setIcon(index_ >= 0 && index_ < icons_.size() ? icons_[index_] : QIcon());
}

void TrayHost::setIconIndex(int index) {
    // An unchanged index is neither applied nor traced; new pictures for the same index come
    // through setIcons.
    if (index == index_) return;
    index_ = index;
    if (tray_) tray_->setIcon(index_ >= 0 && index_ < icons_.size() ? icons_[index_] : QIcon());
    trace();
}

void TrayHost::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (tray_) tray_->setVisible(visible);
    trace();
}

void TrayHost::setToolTip(const QString& text) {
    if (tray_) tray_->setToolTip(text);
}

void TrayHost::setMenu(QMenu* menu) {
    menu_ = menu;
    if (tray_) {
        tray_->setContextMenu(menu);
        return;
    }
    if (!main_) return;
    main_->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    // Drops the connection of an earlier call; otherwise a second setMenu would make one right
    // click ask for the menu twice.
    disconnect(main_, &QWidget::customContextMenuRequested, this, nullptr);
    if (menu)
        connect(main_, &QWidget::customContextMenuRequested, this,
                guarded([this](const QPoint& where) { showMenuAt(where); }));
}

void TrayHost::showMenuAt(const QPoint& where) {
    if (menu_ && main_) menu_->popup(main_->mapToGlobal(where));
}

void TrayHost::showBalloon(const QString& title, const QString& text) {
    balloonTitle_ = title;
    balloonText_ = text;
    if (UiTrace::active()) UiTrace::write({QStringLiteral("balloon"), title, text});
    if (tray_) {
        tray_->showMessage(title, text, QSystemTrayIcon::Information);
        return;
    }
    // The old notice deletes itself after closing, so the pointer can be given to the new one at
    // once.
    if (notice_) notice_->close();
    notice_ = new NoticeWindow(title, text);
    notice_->popUp();
}

QWidget* TrayHost::noticeWindow() const { return notice_.data(); }

QTimer* TrayHost::noticeTimer() const { return notice_ ? notice_->timer() : nullptr; }

void TrayHost::goToTray() {
    if (!main_) return;
    goingToTray_ = true;
    // The destructor clears the flag on every way out, exceptions included.
    const struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{goingToTray_};
    if (tray_) {
        main_->hide();
        main_->setWindowState(main_->windowState() | Qt::WindowMinimized);
    } else {
        main_->showMinimized();
    }
}

void TrayHost::restore() {
    if (!main_) return;
    main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    main_->showNormal();
    main_->raise();
    main_->activateWindow();
}

}  // namespace platform::qt
