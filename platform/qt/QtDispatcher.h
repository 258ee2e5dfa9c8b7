// The user-interface thread of a program with windows: closures and timers on the Qt event loop.
#pragma once

#include <QObject>
#include <thread>

#include "platform/QueuedDispatcher.h"

class QTimer;

namespace platform::qt {

// Construct on the thread that runs the Qt event loop. Tasks run in the order they were handed over,
// also from the nested loop of a modal box; what a posted or scheduled task throws goes to the
// guarded-handler reporter.
class QtDispatcher final : public QObject, public QueuedDispatcher {
  public:
    explicit QtDispatcher(QObject* parent = nullptr);
    ~QtDispatcher() override;

    bool onDispatcherThread() const override;
    void stop() override;

  protected:
    void customEvent(QEvent* event) override;

  private:
    // One event per task: each runs from whichever loop, nested or not, takes the event.
    void taskQueuedLocked() override;
    // The Qt timer belongs to the thread; it is set there, never here.
    void timerAddedLocked() override;
    void runNext();
    void fireDue();
    void armTimer();
    void run(Task& task);

    int running_ = 0;  // tasks under way on the thread, nested ones included
    QTimer* timer_;
    const std::thread::id threadId_;
};

}  // namespace platform::qt
