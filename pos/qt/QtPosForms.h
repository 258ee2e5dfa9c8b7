// The point-of-sale core's boxes and main-form view over the form layer (Qt).
#pragma once

#include <QWidget>

#include "platform/qt/TrayHost.h"
#include "pos/core/MainView.h"
#include "pos/core/MessageBoxes.h"

namespace pos::qt {

// Every box of the core through the form layer's general box: traced and answered by its script.
class QtPosBoxes final : public pos::MessageBoxes {
  public:
    explicit QtPosBoxes(QWidget* mainForm) : mainForm_(mainForm) {}
    BoxAnswer show(const BoxRequest& box) override;

  private:
    QWidget* mainForm_;
};

// The main form and its tray icon. Texts go to the form's children of that object name, when it has them.
class QtMainView final : public pos::MainView {
  public:
    QtMainView(QWidget& form, platform::qt::TrayHost& tray) : form_(form), tray_(tray) {}
    void setText(std::string_view object, std::string_view text) override;
    void setStatusPanel(int index, std::string_view text) override;
    void setTrayIcon(int image) override;
    void setTrayHint(std::string_view hint) override;
    void setStatusHint(std::string_view hint) override;
    void setCaption(std::string_view caption) override;
    void setVisible(bool visible) override;
    void setPortItems(const std::vector<std::string>& items) override;
    void selectPort(int index) override;

  private:
    QWidget& form_;
    platform::qt::TrayHost& tray_;
};

// The program's entry sequence: application, forms, start-up, message loop. Returns the exit status.
int win_main(int argc, char** argv);

}  // namespace pos::qt
