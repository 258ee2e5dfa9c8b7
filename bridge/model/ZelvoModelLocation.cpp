// Location bills: the location form's bill and its registration with the PPEKK.
#include "bridge/core/Cp1250Literal.h"
#include "bridge/model/LocationBill.h"
#include "bridge/model/QorvInputProcessor.h"
#include "bridge/model/ZelvoModel.h"

namespace zelvo::lm8200::bll {

bool ZelvoModel::saveLocation(const EKasa::Location* location) {
    onBill(std::make_unique<BufferBillLoader>(locationBillText(location)));
    return true;
}

void ZelvoModel::processLocationBill() {
    const EKasa::Location* location = parsedBill ? parsedBill->location.get() : nullptr;
    if (location == nullptr || !location->isValid()) {
        throw FmException(-507, W1250("Nesprávne lokalizačné atribúty").str());
    }
    try {
        QorvInputProcessor(client, configuration->outWidth).sendLocation(*location);
    } catch (const Qorv::PPEKSpecificError& e) {
        // As on the receipt road: the point-of-sale program gets the PPEKK's own error number.
        LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
        throw FmException(static_cast<std::int16_t>(e.ppekCode()), e.what());
    } catch (const Qorv::InvalidResponseError& e) {
        LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
        throw FmException(static_cast<std::int16_t>(e.code()), e.what());
    } catch (const Qorv::Error& e) {
        LogLocator::get().log(-999, e.what());
        throw FmException(-999, e.what());
    }
    if (infoCallback) infoCallback(getFullInfo(false));
}

}  // namespace zelvo::lm8200::bll
