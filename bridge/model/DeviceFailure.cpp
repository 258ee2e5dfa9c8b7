// How a device-client failure reaches a bill's answer, and the uid of the PPEKK's last document.
#include "bridge/model/DeviceFailure.h"

#include "bridge/core/FmException.h"
#include "bridge/core/Locator.h"
#include "bridge/core/SaleRecords.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::isNullValue;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

// Index 1 is field 2 and index 4 is field 5 of B41. Field 2 wins whenever it is set; without it, a
// set field 5 gives "OFFLINE" and a null one "NONE".
std::string pickDocumentUid(const std::array<std::string, 6>& b41) {
    if (!isNullValue(b41[1])) return b41[1];
    return isNullValue(b41[4]) ? "NONE" : "OFFLINE";
}

void throwOutcomeUnknown(const std::exception& why) {
    LogLocator::get().log(code::kOther, why.what());
    throw FmException(static_cast<std::int16_t>(zelvo::core::kOutcomeUnknown),
                      W1250("Výsledok dokladu v PPEKK nie je známy, doklad znova netlačte").str());
}

std::int16_t deviceFailureCode(const zelvo::core::Error& error) {
    // Tested ahead of InvalidResponseError, so an error that is both kinds answers with the
    // PPEKK's number.
    if (const auto* ppek = dynamic_cast<const zelvo::core::PPEKSpecificError*>(&error)) {
        // 1 in info.txt means registered: the PPEKK's own error 1 must not read as success.
        if (ppek->ppekCode() <= 1) return code::kOther;
        // A PPEKK code of 2 or more leaves as it is; 1, 0 and negative codes have become kOther
        // above.
        return static_cast<std::int16_t>(ppek->ppekCode());
    }
    if (const auto* response = dynamic_cast<const zelvo::core::InvalidResponseError*>(&error)) {
        return static_cast<std::int16_t>(response->code());
    }
    return code::kOther;
}

[[noreturn]] void translateDeviceFailure() {
    try {
        // Rethrows the exception being handled, so a call outside a catch block ends in
        // std::terminate. What is no core Error passes on unlogged.
        throw;
    } catch (const zelvo::core::Error& e) {
        const auto* response = dynamic_cast<const zelvo::core::InvalidResponseError*>(&e);
        LogLocator::get().log(response ? static_cast<std::int16_t>(response->code()) : code::kOther,
                              e.what());
        throw FmException(deviceFailureCode(e), e.what());
    }
}

}  // namespace zelvo::model
