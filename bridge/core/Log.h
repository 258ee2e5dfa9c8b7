// Error log interface and its do-nothing implementation.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::core {

class Log {
  public:
    virtual void log(std::int16_t code, const std::string& text) = 0;

  protected:
    constexpr Log() = default;
    ~Log() = default;  // never deleted through the interface
};

class NullLog final : public Log {
  public:
    constexpr NullLog() = default;
    void log(std::int16_t, const std::string&) override {}
};

}  // namespace zelvo::core
