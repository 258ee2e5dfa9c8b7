// SIGTERM and SIGINT as a call on the user-interface thread, so the program ends through its normal
// close path instead of inside a signal handler.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace platform::qt {

// One at a time per process; construct and destroy on the user-interface thread. The previous handlers
// come back when it goes.
class SignalBridge : public QObject {
  public:
    using Handler = std::function<void(int signal)>;

    explicit SignalBridge(Handler handler, QObject* parent = nullptr);
    ~SignalBridge() override;

  private:
    void receive();

    Handler handler_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform::qt
