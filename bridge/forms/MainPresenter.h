// The bridge's main window without its widgets: the user interface of the model, the status display,
// the members the shell's parts share, and the captions of the current language.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ratio>
#include <string>
#include <thread>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/UserInterface.h"
#include "bridge/forms/MainView.h"
#include "bridge/forms/ModelPort.h"
#include "bridge/forms/ProgressPresenter.h"
#include "bridge/forms/Services.h"
#include "platform/Dispatcher.h"
#include "platform/MessageBus.h"

namespace zelvo::forms {

// The windows whose Enabled the main window switches with its own; any may be missing.
struct OperatorWindows {
    FormWindow* coinCount = nullptr;
    FormWindow* deviceInfo = nullptr;
    FormWindow* moneyOperations = nullptr;
    FormWindow* settings = nullptr;
    FormWindow* location = nullptr;
    // The money operations form's setMode: set up for the operation, then shown modally.
    std::function<void(int mode)> setOperationsMode;
};

class MainPresenter final : public core::UserInterface {
  public:
    using CheckTime = std::chrono::time_point<std::chrono::system_clock,
                                              std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>;
    using SteadyTime = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds kStopwatchTick{50};
    static constexpr int kCertificateCheckHours = 25;

    // Shows the design captions until the first translate(); the boxes become the error boxes' owner
    // and labelListener gets the local address the shell reports. The model is made later, by the load.
    MainPresenter(MainView& view, Boxes& boxes, Tray& tray, Shell& shell, ModelFactory modelFactory);
    ~MainPresenter();
    MainPresenter(const MainPresenter&) = delete;
    MainPresenter& operator=(const MainPresenter&) = delete;

    // Sets the 21 language-dependent captions from the current language, English by default.
    void translate();
    void setOperatorWindows(const OperatorWindows& windows) { windows_ = windows; }

    // UserInterface, callable from any thread; every control changes on the user-interface thread and
    // the caller waits for it. Once that thread has stopped nothing fails its caller: display updates
    // are skipped, box texts are logged and ask answers No.
    void asyncNotify(const std::string& text) override;
    void notify(const std::string& text) override;
    bool ask(const std::string& question) override;
    // While the load runs it only keeps the failure (the last one wins). A fatal FmException shows its
    // box (not for -1103), marks the end fatal and ends the event loop.
    void error(std::exception_ptr error) override;
    bool start() override;
    void end() override;

    // The bridge's windows and the tray menu's top-level items.
    void enableForms(bool enabled);
    void animate(const std::string& text);
    void stopAnimation();
    // The stopwatch in labelTimer: seconds and milliseconds since startTimer, every 50 ms.
    void startTimer();
    void stopTimer();
    // User-interface thread: asks again while the re-read fails with -1006 and the answer is Yes.
    void askInfoRepeat(const core::FmException& failure);
    // Notices for a certificate that ends within 31 days or has ended; a failing query reaches the
    // caller and leaves lastCertificateCheck as it was.
    void checkCertificateExpiry();

    // The start-up load. FormActivate runs on the user-interface thread at the window's first activation
    // or show and starts the load thread; later calls do nothing.
    void FormActivate();
    // True when the PPEKK link, the CHDU and the printer are ready; shows a box for each reason it is
    // not. What isPrinterReady throws reaches the caller.
    bool checkPpekkReady();
    void updateLoadCaption(const std::string& text);
    // Shows the text with " closing RX7100" and ends the event loop as a fatal error does.
    void closeOnStartError(const std::string& text);
    // What the model's hook left of a window message: minimise and close commands, the close record and
    // the request of a second instance. Nothing before the model exists.
    void appEventsMessage(const platform::WindowMessage& message);

    // Window commands, user-interface thread. The main window to the tray with its balloon, and back.
    void appEventsMinimize();
    void trayIconDblClick();
    // Each opens its form modally, or brings it back when it is open; nothing while the load runs.
    void Konfigurcia1Click();
    void Poloha1Click();
    void Mincovka1Click();
    void Info1Click();
    // The money operation of the item's Tag (0 to 3).
    void Vklad1Click(int tag);
    // The exit command: closes without a question.
    void Ukon1Click();
    // The window's close query; true when it may close, after the close path has run. Without the exit
    // command it asks first (No the default); any answer but Yes sends the window to the tray.
    bool FormCloseQuery();

    // The status display: a snapshot into the thirteen controls; the bridge on or off.
    void infoCallback(const FullInfo& info);
    void setEnabled(bool enabled);
    // Two decimals and a point whatever the locale.
    static std::string amountText(double amount);

    // The failure kept while the load ran.
    std::exception_ptr pendingStartError() const;
    void clearPendingStartError();

    MainView& view() { return view_; }
    Boxes& boxes() { return boxes_; }
    Tray& tray() { return tray_; }
    Shell& shell() { return shell_; }
    const ModelFactory& modelFactory() const { return modelFactory_; }

    // Ends the event loop after a fatal error; set by the entry routine.
    std::function<void()> endEventLoop;
    // Set by the entry routine. The progress window installed at the first activation; the settings
    // dialog's captions; the model handed to the other forms (load thread); the window's close query.
    ProgressPresenter* progress = nullptr;
    std::function<void()> translateConfig;
    // The settings as the entry routine loaded them; the model is made on them.
    config::Configuration configuration;
    std::function<void(ModelPort& model)> handOverModel;
    // The window's close, which runs the close query; the teardown the close query runs once it may close.
    std::function<void()> closeQuery;
    std::function<void()> closePath;
    // The clocks of the stopwatch and of the certificate check; tests set their own.
    std::function<SteadyTime()> monotonicNow = [] { return std::chrono::steady_clock::now(); };
    std::function<CheckTime()> systemNow = [] {
        return std::chrono::time_point_cast<CheckTime::duration>(std::chrono::system_clock::now());
    };

    bool closeRequested = false;
    // Set from the start of the load thread to the end of the load.
    std::atomic<bool> loading{false};
    // Set by a fatal error: the entry routine skips the end steps.
    std::atomic<bool> fatalEnd{false};
    // Set by the close path: a load still running takes no further step, each of which could wait for
    // the device, and hands nothing over.
    std::atomic<bool> closing{false};
    CheckTime lastCertificateCheck;
    std::thread loadThread;

    // The model for every reader but the load itself, from any thread: null while the load runs (its
    // thread stores the model) and once the close path has taken it.
    ModelPort* modelPort() const;
    // The load stores the model here (tests do too); the close path and the teardown take it back.
    void setModel(std::unique_ptr<ModelPort> model);
    std::unique_ptr<ModelPort> takeModel();

  private:
    // The stored model whether or not the load still runs: for the load's own steps.
    ModelPort* storedModel() const;
    // Runs `task` on the user-interface thread and waits; false when that thread has stopped.
    static bool onUi(const std::function<void()>& task);
    void errorClosure(const core::FmException& failure, std::exception_ptr error);
    void stopStopwatch();  // user-interface thread
    void tickStopwatch(std::uint64_t run);
    void checkCertificateAfterBill();
    void openForm(FormWindow* form);
    void loadThreadFunct();
    void onLoadDone(bool ok);
    void endOfLoad(bool ok);  // user-interface thread
    void storeStartError(std::exception_ptr error);
    void showFailure(std::exception_ptr failure);
    void endAsFatal();

    MainView& view_;
    Boxes& boxes_;
    Tray& tray_;
    Shell& shell_;
    ModelFactory modelFactory_;
    OperatorWindows windows_;
    // Guards model_: the load thread stores it, the close path takes it, a bill worker reads it.
    mutable std::mutex modelLock_;
    std::unique_ptr<ModelPort> model_;
    mutable std::mutex pendingLock_;
    std::exception_ptr pendingStartError_;
    // The stopwatch, touched on the user-interface thread only; a run number tells a late tick of a
    // stopped run from the current one.
    std::uint64_t stopwatchRun_ = 0;
    bool stopwatchRunning_ = false;
    SteadyTime stopwatchStart_{};
    platform::Dispatcher::TimerId stopwatchTimer_ = 0;
    // Withdrawn when the window goes, so no later language change reaches it.
    std::weak_ptr<core::Lang::Observer> languageObserver_;
    // Set by the first FormActivate, on the user-interface thread only.
    bool started_ = false;
};

}  // namespace zelvo::forms
