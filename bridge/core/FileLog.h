// Log that appends one line per call to a text file (errorLog.txt).
#pragma once

#include <cstdint>
#include <string>

#include "bridge/core/Log.h"
#include "platform/OwnFiles.h"

namespace zelvo::core {

// Line: "%Y.%m.%d %T :" TAB "ErrNo: " code TAB text CR LF. The file is opened and closed on every
// call; a file that cannot be opened is silently skipped. Lines from concurrent callers never mix. A
// file that reached `limit` bytes is kept as "<path>.1" and started anew.
class FileLog final : public Log {
  public:
    explicit FileLog(std::string path, off_t limit = platform::kLogRotateBytes);
    void log(std::int16_t code, const std::string& text) override;

    // The line log() would write at the given moment (local time).
    static std::string formatLine(std::int64_t unixTime, std::int16_t code, const std::string& text);

  private:
    std::string path_;
    off_t limit_;
};

}  // namespace zelvo::core
