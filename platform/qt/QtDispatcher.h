// The user-interface thread of a program with windows: closures and timers on the Qt event loop.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Dispatcher.h"
#include "platform/TimerQueue.h"

class QTimer;

namespace platform::qt {

// Construct on the thread that runs the Qt event loop. Tasks run in the order they were handed over,
// also from the nested loop of a modal box; what a posted or scheduled task throws goes to the
// guarded-handler reporter.
class QtDispatcher final : public QObject, public Dispatcher {
  public:
    explicit QtDispatcher(QObject* parent = nullptr);
    ~QtDispatcher() override;

    void invoke(Task task) override;
    bool post(Task task) override;
    TimerId schedule(std::chrono::milliseconds delay, Task task) override;
    bool cancel(TimerId id) override;
    bool onDispatcherThread() const override;
    void stop() override;

  protected:
    void customEvent(QEvent* event) override;

  private:
    bool enqueueLocked(Task task);
    void runNext();
    void fireDue();
    void armTimer();
    void run(Task& task);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;
    TimerQueue timers_;
    bool stopped_ = false;
    int running_ = 0;  // tasks under way on the thread, nested ones included
    QTimer* timer_;
    const std::thread::id threadId_;
};

}  // namespace platform::qt
