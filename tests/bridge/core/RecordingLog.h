// A log that keeps every line it is given, safe to write from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core/Locator.h"

namespace test_support {

class RecordingLog final : public zelvo::core::Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(code, text);
    }
    std::vector<std::pair<std::int16_t, std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::int16_t> codes() const {
        std::vector<std::int16_t> result;
        for (const auto& line : lines()) result.push_back(line.first);
        return result;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::int16_t, std::string>> lines_;
};

}  // namespace test_support
