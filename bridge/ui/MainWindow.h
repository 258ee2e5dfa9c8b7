// The main window's widgets: the form of MainWindow.ui, the tray menu and the tray's three pictures.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <functional>
#include <memory>

#include "bridge/forms/MainView.h"
#include "platform/qt/FormView.h"

namespace Ui {
class MainWindow;
}

namespace platform::qt {
class TrayHost;
}

namespace zelvo::ui {

// The product logo: a white check mark with a letter on a square of `colour`.
QPixmap productLogo(const QColor& colour, int size);

class MainWindow final : public QMainWindow, public forms::MainView {
  public:
    // Tray pictures: 0 blue, 1 red, 2 green.
    static constexpr int kTrayImages = 3;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    using QMainWindow::setEnabled;
    using QMainWindow::setVisible;
    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setEnabled(const std::string& name, bool enabled) override;
    void setVisible(const std::string& name, bool visible) override;
    void setAnimating(const std::string& name, bool animating) override;
    std::vector<std::string> trayMenuItems() const override;

    QMenu* trayMenu() const { return popupMenuTray_; }
    platform::qt::TrayHost& trayHost() const { return *tray_; }
    // Run when the window is asked to close, in place of closing it; unset, it closes.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    // Run when the operator minimises the shown window.
    void setMinimizeHandler(std::function<void()> handler) { minimizeHandler_ = std::move(handler); }

    // Run at each show and activation of the window.
    void setActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildTrayMenu();

    std::unique_ptr<Ui::MainWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    QMenu* popupMenuTray_ = nullptr;
    platform::qt::TrayHost* tray_ = nullptr;
    std::function<void()> closeHandler_;
    std::function<void()> minimizeHandler_;
    std::function<void()> activateHandler_;
    bool minimizing_ = false;
};

}  // namespace zelvo::ui
