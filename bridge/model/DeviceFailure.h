// How a device-client failure reaches a bill's answer, and the uid of the PPEKK's last document.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "bridge/core/QorvException.h"

namespace zelvo::model {

// The uid of the last document from the B41 fields (index 0 holds field 1).
std::string pickDocumentUid(const std::array<std::string, 6>& b41);

// Called inside a catch of a bill handler: a device-client failure leaves as FmException (a PPEKK error
// with the PPEKK's own number, another invalid response with its code, the rest -999), logged first.
[[noreturn]] void translateDeviceFailure();
// The code a device-client failure reaches info.txt with: the PPEKK's own number, another invalid
// response's code, -999 for the rest.
std::int16_t deviceFailureCode(const zelvo::core::Error& error);
// A receipt's outcome that cannot be told yet (-1015); `why` is logged.
[[noreturn]] void throwOutcomeUnknown(const std::exception& why);

}  // namespace zelvo::model
