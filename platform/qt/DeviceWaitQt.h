// The form layer's device waits: a form's device call runs on a worker thread while this thread keeps
// its event loop, so windows repaint and the tray answers. The calling window takes no input meanwhile,
// as under a modal box; when the call lasts longer than the indicator delay, an activity indicator and
// "Komunikujem s PPEKK…" appear on it (or alone on the screen when the window is hidden). Each wait is
// traced: "wait start <form>", "wait indicator <form>", "wait end <form> <ms>".
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/DeviceWait.h"

class QEventLoop;
class QWidget;

namespace platform::qt {

class QtDeviceWaiter final : public QObject, public platform::DeviceWaiter {
  public:
    static constexpr std::chrono::milliseconds kIndicatorDelay{300};

    // Construct on the user-interface thread, after the application object.
    explicit QtDeviceWaiter(std::chrono::milliseconds indicatorDelay = kIndicatorDelay,
                            QObject* parent = nullptr);
    ~QtDeviceWaiter() override;

    // On the user-interface thread: runs `call` on a worker and serves events until it ends. When the
    // event loop is told to end meanwhile (the program closes), it waits for the call without serving
    // events, so the call ends with its answer or the link's time-out before the program does. Off that
    // thread the call runs in place.
    void run(const std::function<void()>& call) override;

    // A wait of a link that polls on this thread in slices: serves events for `duration` (never less on
    // the monotonic clock), the calling window blocked. Slices that follow each other without a return
    // to the event loop between them make one wait, with one indicator and one trace entry. Once the
    // event loop has been told to end, the slice sleeps instead. Off this thread it sleeps.
    void serveFor(std::chrono::milliseconds duration);
    // The same until `ready` holds, at most `most`: `ready` is looked at first, after each interrupt() and
    // when the time is up. True when it held.
    bool serveUntil(std::chrono::milliseconds most, const std::function<bool()>& ready);
    // From any thread: the slice under way ends early, so that serveUntil looks again.
    void interrupt();

    // The window a device call started now waits for: the one that took the operator's (or the widget
    // script's) last input while that input is handled, else the active modal window, else the active one.
    QWidget* callingWindow() const;
    // The widget script names the form it acts on.
    static void noteInput(QWidget* form);
    // True while a wait (or an InputHold) keeps `window` from input.
    static bool blocks(const QWidget* window);

    // Keeps a window from input for its lifetime, as a wait does: a form's set-up that starts without
    // the operator's input (shown by a timer) is no input's wait, yet takes none until it is done.
    class InputHold {
      public:
        explicit InputHold(const QWidget* window);
        ~InputHold();
        InputHold(const InputHold&) = delete;
        InputHold& operator=(const InputHold&) = delete;

      private:
        const QWidget* window_;
    };
    static QString text();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void endSlicedWait();

    std::chrono::milliseconds delay_;
    // The sliced wait under way; user-interface thread only.
    struct SlicedWait;
    std::unique_ptr<SlicedWait> sliced_;
    int sliceDepth_ = 0;
    QEventLoop* servingLoop_ = nullptr;  // the innermost slice's loop; user-interface thread only
};

}  // namespace platform::qt
