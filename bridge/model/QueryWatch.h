// Watches a PPEKK state query that runs on its caller's thread: when it outlasts its time, the operator
// is asked whether to wait on. The watch thread sleeps across queries and is told only of a deadline
// earlier than the one it sleeps until, so a query answered in time costs no thread switch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelvo::model {

class QueryWatch {
  public:
    // Asked on the watch thread each time a query's time runs out; false ends the process at once
    // with status 3.
    using Ask = std::function<bool()>;

    explicit QueryWatch(Ask ask);
    ~QueryWatch();
    QueryWatch(const QueryWatch&) = delete;
    QueryWatch& operator=(const QueryWatch&) = delete;

    // Held while one query runs. Its end waits for a question already on screen, so that a No ends
    // the process before the caller goes on with the answer.
    class Watch {
      public:
        ~Watch() { owner_.end(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

      private:
        friend class QueryWatch;
        explicit Watch(QueryWatch& owner) : owner_(owner) {}
        QueryWatch& owner_;
    };

    // Watches the caller's query for `limit` from now; after each Yes, for `limit` again.
    [[nodiscard]] Watch watch(std::chrono::milliseconds limit);
    // Ends the watch thread; a question on screen is answered first.
    void stop();

    // Tests: how many query ends wait for the operator's answer now.
    int endsWaitingForAnswer();

  private:
    using Clock = std::chrono::steady_clock;

    void loop();
    void end();

    Ask ask_;
    std::mutex mutex_;
    std::condition_variable wake_;      // the watch thread
    std::condition_variable answered_;  // query ends and new watches waiting for a question's answer
    // Under mutex_.
    bool armed_ = false;
    bool asking_ = false;
    bool stopping_ = false;
    int endsWaiting_ = 0;
    std::chrono::milliseconds limit_{0};
    Clock::time_point deadline_{};
    // What the watch thread sleeps until; max while it waits for a query.
    Clock::time_point sleepsUntil_ = Clock::time_point::max();
    std::thread thread_;
};

}  // namespace zelvo::model
