/*
 * Runs tasks and timers from the base class's locked queues on the thread that built the
 * dispatcher. A queued task or an added timer posts an event to this object; customEvent then
 * takes the front task or sets the one Qt timer for the earliest entry. When that timer fires,
 * fireDue takes the due entries one at a time. mutex_ guards the queues and the running count, and
 * is released before a task runs, so a task may queue more work.
 */
#include "platform/qt/QtDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>

#include "platform/qt/Guarded.h"

namespace platform::qt {

namespace {

const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kArmEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QtDispatcher::QtDispatcher(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), threadId_(std::this_thread::get_id()) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { fireDue(); });
}

QtDispatcher::~QtDispatcher() { stop(); }

bool QtDispatcher::onDispatcherThread() const { return std::this_thread::get_id() == threadId_; }

void QtDispatcher::taskQueuedLocked() { QCoreApplication::postEvent(this, new QEvent(kRunEvent)); }

void QtDispatcher::timerAddedLocked() { QCoreApplication::postEvent(this, new QEvent(kArmEvent)); }

void QtDispatcher::stop() {
    std::unique_lock lock(mutex_);
    stopLocked();
    // A task that calls stop is itself counted in running_, so waiting on this thread would never
    // end.
    if (!onDispatcherThread()) changed_.wait(lock, [&] { return running_ == 0; });
}

void QtDispatcher::customEvent(QEvent* event) {
    QEvent::Type type;
    {
        // Events are made under this lock on other threads; reading them under it too lets race checkers,
        // which cannot see into Qt's own queue lock, see the hand-over.
        std::lock_guard lock(mutex_);
        type = event->type();
    }
    if (type == kRunEvent) {
        runNext();
    } else if (type == kArmEvent) {
        armTimer();
    }
}

void QtDispatcher::run(Task& task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    runGuarded(task);
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}

void QtDispatcher::runNext() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;  // dropped by stop
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    run(task);
}

void QtDispatcher::armTimer() {
    std::unique_lock lock(mutex_);
    if (timers_.empty()) {
        lock.unlock();
        timer_->stop();
        return;
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0 and wake the timer before the entry
    // is due.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(timers_.next() - std::chrono::steady_clock::now());
    lock.unlock();
    // An overdue entry gives a negative span; 0 makes the timer fire on the next turn of the loop.
    timer_->start(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void QtDispatcher::fireDue() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto due = timers_.takeDue(std::chrono::steady_clock::now());
            if (!due) break;
            task = std::move(due->second);
        }
        // Armed before the task runs, so that a modal loop inside it still serves later timers.
        armTimer();
        run(task);
    }
    // Sets the timer for the earliest entry left, or stops it when there is none.
    armTimer();
}

}  // namespace platform::qt
