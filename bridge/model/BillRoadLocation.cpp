// Location bills: the location form's bill and its registration with the PPEKK.
#include "bridge/model/LocationBill.h"
#include "bridge/model/QorvInputProcessor.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BufferBillLoader;

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace zelvo::model {

bool ZelvoModel::saveLocation(const zelvo::bill::Location* location) {
    return onBill(std::make_unique<BufferBillLoader>(locationBillText(location)));
}

void ZelvoModel::processLocationBill(Bill& bill) {
    const zelvo::bill::Location* location = bill.parsed ? bill.parsed->location.get() : nullptr;
    if (location == nullptr || !location->isValid()) {
        throw FmException(code::kInvalidValue, W1250("Nesprávne lokalizačné atribúty").str());
    }
    try {
        QorvInputProcessor(client, configuration->outWidth).sendLocation(*location);
    } catch (const zelvo::core::Error&) {
        translateDeviceFailure();
    }
    if (infoCallback) infoCallback(getFullInfo(false));
}

}  // namespace zelvo::model
