// Lumor06FMException: the one error type inside the link library; its code becomes an export's result.
#pragma once

#include <exception>
#include <string>

namespace kovlink {

// Link and device result codes.
constexpr int kSerialFailure = -10000;
constexpr int kTcpFailure = -10001;
constexpr int kProtocolError = -10002;
constexpr int kSerialNotOpen = -10103;
constexpr int kBitmapNotMono = -10104;
constexpr int kPortNotFound = -10200;
constexpr int kIoFailure = -10201;
constexpr int kTimeout = -10202;

class Lumor06FMException : public std::exception {
  public:
    explicit Lumor06FMException(int code);
    int code;                                    // the export's result
    const char* what() const noexcept override;  // "Lumor error <code>"

  private:
    std::string message_;
};

}  // namespace kovlink
