// The main form's window (TillMainWindow.ui): the last-document panel, the status bar, the tray icon with its
// popup menu PopupLM5100, and what the link and the commands show on it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/qt/FormView.h"
#include "platform/qt/TrayHost.h"
#include "pos/core/MainView.h"
#include "pos/forms/TillMainPresenter.h"

class QMenu;
class QLabel;

namespace Ui {
class TillMainWindow;
}

namespace pos::ui {

class TillMainWindow final : public QWidget, public pos::core::MainView, public pos::forms::TillMainView {
  public:
    explicit TillMainWindow(QWidget* parent = nullptr);
    ~TillMainWindow() override;

    platform::qt::TrayHost& trayHost() { return *tray_; }
    QMenu* popupMenu() const { return popup_; }

    // The close query (true lets the window close), the close itself, and the minimise command (true
    // when it was handled instead of minimising).
    std::function<bool()> closeQuery;
    std::function<void()> closed;
    std::function<bool()> minimizing;

    // pos::MainView
    void setText(std::string_view object, std::string_view text) override;
    void setStatusPanel(int index, std::string_view text) override;
    void setTrayIcon(int image) override;
    void setTrayHint(std::string_view hint) override;
    void setStatusHint(std::string_view hint) override;
    void setCaption(std::string_view caption) override;
    void setVisible(bool visible) override;
    void setPortItems(const std::vector<std::string>& items) override;
    void selectPort(int index) override;

    // pos::TillMainView
    bool isShown() const override;
    void showNormal() override;
    void activate() override;
    void close() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildPopupMenu();

    std::unique_ptr<Ui::TillMainWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    platform::qt::TrayHost* tray_ = nullptr;
    QMenu* popup_ = nullptr;
    std::array<QLabel*, 4> panels_{};
};

}  // namespace pos::ui
