// The program's icon in the notification area, with its pictures, menu and balloon. Without a
// notification area (the offscreen platform, some desktops) the same state is kept and traced: going to
// the tray minimises the main window, the menu opens as the main window's context menu and a balloon
// shows in a small notice window.
#pragma once

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QTimer;
class QWidget;

namespace platform::qt {

// The balloon's stand-in: never takes the focus and closes itself after ten seconds.
class NoticeWindow;

class TrayHost : public QObject {
    Q_OBJECT
  public:
    explicit TrayHost(QWidget* mainWindow, QObject* parent = nullptr);
    ~TrayHost() override;

    bool hasNotificationArea() const { return tray_ != nullptr; }

    void setIcons(const QList<QIcon>& icons);
    // An index outside the icons shows no picture but is kept.
    void setIconIndex(int index);
    int iconIndex() const { return index_; }
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void setToolTip(const QString& text);
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    void showBalloon(const QString& title, const QString& text);
    QString balloonTitle() const { return balloonTitle_; }
    QString balloonText() const { return balloonText_; }
    // The notice window of the last balloon while it is up (no notification area only).
    QWidget* noticeWindow() const;
    QTimer* noticeTimer() const;

    // Sends the main window to the notification area: hidden, or minimised when there is none.
    void goToTray();
    // True while goToTray minimises the window: its state change is not the operator's.
    bool goingToTray() const { return goingToTray_; }
    // Shows the main window normal-sized and brings it to the front.
    void restore();

  signals:
    void doubleClicked();

  private:
    void trace() const;
    void showMenuAt(const QPoint& where);

    QPointer<QWidget> main_;
    QSystemTrayIcon* tray_ = nullptr;
    QList<QIcon> icons_;
    int index_ = 0;
    bool visible_ = false;
    bool goingToTray_ = false;
    QPointer<QMenu> menu_;
    QString balloonTitle_;
    QString balloonText_;
    QPointer<NoticeWindow> notice_;
};

}  // namespace platform::qt
