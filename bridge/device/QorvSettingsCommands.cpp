// Buyer, seller, invoice, paragon, location and device-setting commands of the device client.
#include <iomanip>
#include <locale>
#include <sstream>

#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

using zelvo::core::PPEKSpecificError;

namespace zelvo::device {

void QorvClient::setClientID(const std::string& id, int type) {
    Action action("setClientID", kovlink().setClientID, config_.devNum, id.c_str(), type);
    execute(action);
}

void QorvClient::setSellerId(const std::string& id, char type) {
    // Cuts the id to its first 12 characters: a 14-character id loses its last two, a shorter or
    // empty one passes unchanged. The cut copy needs a name because the action is given only a
    // pointer into it, which must stay valid until execute has run.
    const std::string number = id.substr(0, 12);
    Action action("setSellerId", kovlink().setSellerID, config_.devNum, number.c_str(), type);
    execute(action);
}

void QorvClient::setV48(bool flag) {
    // This local owns the text behind the pointer in Secret, so it has to stay in scope until
    // execute returns.
    const std::string password = config_.cfgPass();
    Action action("setV48", kovlink().setV48, config_.devNum, Secret{password.c_str()}, flag);
    execute(action);
}

// Keeps documentOpen_ in step with the device: the flag falls after a successful repair and also
// when the device answers 46. After another failure it stays as it was, since a document may still
// be open.
void QorvClient::opravaDokladu(const std::string& errCode) {
    Action action("opravaDokladu", kovlink().opravaDokladu, config_.devNum, errCode.c_str());
    try {
        execute(action);
    } catch (const PPEKSpecificError& e) {
        // Nothing to repair: no document is open.
        if (e.ppekCode() == 46) documentOpen_ = false;
        // Code 46 still reaches the caller as a failure; only the flag has been settled by then.
        throw;
    }
    documentOpen_ = false;
}

void QorvClient::setInvoiceNumber(const std::string& number) {
    Action action("setInvoiceNumber", kovlink().setInvoiceNumber, config_.devNum, number.c_str());
    execute(action);
}

void QorvClient::setLocationGps(double x, double y) {
    Action action("setLocationGps", kovlink().setLocationGPS, config_.devNum, x, y);
    execute(action);
}

void QorvClient::setLocationAddress(const std::string& municipality, const std::string& street,
                                    const std::string& number, const std::string& subNumber,
                                    const std::string& zip) {
    // The PPEKK refuses empty parts of an address.
    const char* numberText = number.empty() ? "1" : number.c_str();
    // With number "12" and both subNumber and zip empty, the device gets "12", "1" and "1".
    // Municipality and street have no such substitute and go out as given.
    const char* subNumberText = subNumber.empty() ? "1" : subNumber.c_str();
    const char* zipText = zip.empty() ? "1" : zip.c_str();
    Action action("setLocationAddress", kovlink().setLocationAddress, config_.devNum, municipality.c_str(),
                  street.c_str(), numberText, subNumberText, zipText);
    execute(action);
}

void QorvClient::setLocationOther(const std::string& description) {
    Action action("setLocationOther", kovlink().setLocationOther, config_.devNum, description.c_str());
    execute(action);
}

void QorvClient::setEscSeq(const std::string& sequence) {
    Action action("setEscSeq", kovlink().setEscapeSequence, config_.devNum, sequence.c_str());
    execute(action);
}

void QorvClient::setParameter(int number, int value) {
    const std::string password = config_.cfgPass();
    Action action("setParameter", kovlink().setParameter, config_.devNum, Secret{password.c_str()}, number,
                  value);
    execute(action);
}

void QorvClient::printIssuedParagon(unsigned int orderNumber, const std::tm& issued) {
    std::ostringstream out;
    // A new stream takes over the global locale; the classic one keeps the text independent of it.
    out.imbue(std::locale::classic());
    // 5 March 2024, 14:07:09 becomes 05032024140709. The fields of the tm are written as they
    // stand, with no time zone applied.
    out << std::put_time(&issued, "%d%m%Y%H%M%S");
    const std::string dateTime = out.str();
    Action action("printIssuedParagon", kovlink().printIssuedParagon, config_.devNum, orderNumber,
                  dateTime.c_str());
    execute(action);
}

void QorvClient::printUnsentSFPacket() {
    Action action("printUnsentSFPacket", kovlink().printUnsentSFSpackets, config_.devNum);
    execute(action);
}

void QorvClient::sendUnsentSFPacket() {
    Action action("sendUnsentSFPacket", kovlink().sendUnsentSFSpacket, config_.devNum);
    execute(action);
}

}  // namespace zelvo::device
