// Lumor06FMException: the one error type inside the link library; its code becomes an export's result.
#pragma once

#include <exception>
#include <string>

#include "kovlink/KovlinkDLL.h"

namespace kovlink {

// The exports' result codes of the public header, by their names inside the library.
constexpr int kSerialFailure = KOVLINK_SERIAL_FAILURE;
constexpr int kTcpFailure = KOVLINK_TCP_FAILURE;
constexpr int kProtocolError = KOVLINK_PROTOCOL_ERROR;
constexpr int kSerialNotOpen = KOVLINK_SERIAL_NOT_OPEN;
constexpr int kBitmapNotMono = KOVLINK_BITMAP_NOT_MONO;
constexpr int kPortNotFound = KOVLINK_PORT_NOT_FOUND;
constexpr int kIoFailure = KOVLINK_IO_FAILURE;
constexpr int kTimeout = KOVLINK_TIMEOUT;

class Lumor06FMException : public std::exception {
  public:
    explicit Lumor06FMException(int code);
    int code;                                    // the export's result
    const char* what() const noexcept override;  // "Lumor error <code>"

  private:
    std::string message_;
};

}  // namespace kovlink
