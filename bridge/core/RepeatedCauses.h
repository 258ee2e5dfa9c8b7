// Causes that repeat are logged once until they change: the first record of a cause is written whole,
// later ones only counted, and the count goes to the log in one line.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "bridge/core/Log.h"

namespace zelvo::core {

class RepeatedCauses {
  public:
    // Records go to `log`, or to the log of LogLocator at each call when none is given.
    explicit RepeatedCauses(Log* log = nullptr) : log_(log) {}

    // Writes `text` when `cause` is not current (the first record of it, or the first since it
    // ended), else counts it. `cause` names the kind ("bill file of another user refused"); `text` is
    // the whole record of its first occurrence. True when written.
    bool report(std::int16_t code, const std::string& cause, const std::string& text);
    // Writes, for each current cause counted since the last summary, one line "<cause>: <n> more".
    // The causes stay current: their next records are counted again.
    void summarise();
    // The cause has stopped: its count is written and its next record is written whole.
    void end(const std::string& cause);
    void endAll();

  private:
    struct Count {
        std::int16_t code;
        long long more = 0;
    };
    Log& target() const;
    void write(const std::string& cause, Count& count);  // mutex_ held

    Log* log_;
    mutable std::mutex mutex_;
    std::map<std::string, Count> current_;
};

}  // namespace zelvo::core
