// Errors of the device client (zelvo::core::Error family), the device null-value test and the bill
// format's item-attribute letters.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelvo::core {

// what() is the text given at construction. Subclasses compose their what() text once, when they
// are built, and keep it in `text_`, so the returned characters live as long as the error.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& text);
    ~Error() override;

  protected:
    std::string text_;
};

// A KovlinkDLL call returned a result code the client does not map otherwise.
class InvalidResponseError : public Error {
  public:
    InvalidResponseError(const std::string& request, std::int32_t code);
    virtual int code() const { return code_; }

  private:
    std::int32_t code_;
};

// The PPEKK refused a command in its current state; code() is always 52.
class InvalidStateError : public InvalidResponseError {
  public:
    InvalidStateError(const std::string& request, std::int32_t state);
    const char* what() const noexcept override { return text_.c_str(); }
    int code() const override { return 52; }
    std::int32_t state() const { return state_; }
    const std::string& function() const { return function_; }

  private:
    std::int32_t state_;
    std::string function_;
};

// Result code 253 with the PPEKK's own error number.
class PPEKSpecificError : public InvalidResponseError {
  public:
    PPEKSpecificError(const std::string& request, std::int32_t ppekCode);
    const char* what() const noexcept override { return text_.c_str(); }
    std::int32_t ppekCode() const { return ppekCode_; }

  private:
    std::int32_t ppekCode_;
};

// The TCP link stayed broken after one reconnection; code() is -10201.
class TcpError : public InvalidResponseError {
  public:
    explicit TcpError(const std::string& request);
    const char* what() const noexcept override { return text_.c_str(); }
};

// eKasa result codes 144 .. 181.
class EKasaSpecificError : public InvalidResponseError {
  public:
    EKasaSpecificError(const std::string& request, std::int32_t code);
};

// The PPEKK start batch could not run, timed out or failed.
class BatError : public Error {
  public:
    explicit BatError(const std::string& text);
};

// True for a device value that means "nothing": "", "null", "0" or "X" exactly.
bool isNullValue(const std::string& text);

// Item-attribute letters of the bill format (the letter after '^').
inline constexpr std::string_view itemAttributeLetters = "QMJDRVS";

}  // namespace zelvo::core
