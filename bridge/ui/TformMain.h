// The bridge's main window without its widgets: the user interface of the model, the members the
// shell's parts share, and the captions of the current language.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <ratio>
#include <string>
#include <thread>

#include "bridge/core/Languages.h"
#include "bridge/core/UserInterface.h"
#include "bridge/ui/MainWindowView.h"
#include "bridge/ui/ModelPort.h"
#include "bridge/ui/Services.h"

namespace zelvo::ui {

class TformMain final : public UserInterface {
  public:
    using CheckTime = std::chrono::time_point<std::chrono::system_clock,
                                              std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>;

    // Shows the design captions until the first translate(); the boxes become the error boxes' owner
    // and labelListener gets the local address the shell reports. The model is made later, by the load.
    TformMain(MainWindowView& view, Boxes& boxes, Tray& tray, Shell& shell, ModelFactory modelFactory);
    ~TformMain();
    TformMain(const TformMain&) = delete;
    TformMain& operator=(const TformMain&) = delete;

    // Sets the 21 language-dependent captions from the current language, English by default.
    void translate();

    // UserInterface: boxes titled "RX7100" on the user-interface thread; errors through ErrorUi.
    void asyncNotify(const std::string& text) override;
    void notify(const std::string& text) override;
    bool ask(const std::string& question) override;
    void error(std::exception_ptr error) override;
    bool start() override;
    void end() override;

    MainWindowView& view() { return view_; }
    Boxes& boxes() { return boxes_; }
    Tray& tray() { return tray_; }
    Shell& shell() { return shell_; }
    const ModelFactory& modelFactory() const { return modelFactory_; }

    // Declared in this order so that the model goes before the threads.
    bool closeRequested = false;
    std::exception_ptr pendingStartError;
    std::atomic<bool> stopwatchStop{false};
    CheckTime lastCertificateCheck;
    std::thread loadThread;
    std::thread stopwatchThread;
    std::unique_ptr<ModelPort> model;

  private:
    MainWindowView& view_;
    Boxes& boxes_;
    Tray& tray_;
    Shell& shell_;
    ModelFactory modelFactory_;
    // Withdrawn when the window goes, so no later language change reaches it.
    std::weak_ptr<Lang::Observer> languageObserver_;
};

}  // namespace zelvo::ui
