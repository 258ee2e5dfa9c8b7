// Location bills: their registration with the PPEKK.
#include "bridge/model/BillRoad.h"
#include "bridge/model/QorvInputProcessor.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace zelvo::model {

void BillRoad::processLocationBill(Bill& bill) {
    // A bill without a parse, one without a location and one whose location is invalid all get the
    // same refusal, before anything is sent to the device.
    const zelvo::bill::Location* location = bill.parsed ? bill.parsed->location.get() : nullptr;
    if (location == nullptr || !location->isValid()) {
        throw FmException(code::kInvalidValue, W1250("Nesprávne lokalizačné atribúty").str());
    }
    try {
        QorvInputProcessor(client(), settings().outWidth).sendLocation(*location);
    } catch (const zelvo::core::Error&) {
        translateDeviceFailure();
    }
    // Unforced, so a cached record that holds data spares a PPEKK read; with an empty listener
    // getFullInfo is not called at all.
    if (const auto& infoCallback = host.infoListener()) infoCallback(getFullInfo(false));
}

}  // namespace zelvo::model
