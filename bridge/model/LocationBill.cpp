/*
 * Writes a location as bill text: an opening escape, one tagged block chosen by the location's
 * concrete type, and a closing escape. Each free text passes through checkedText before it is
 * joined in, so a bad one throws and no partial bill is returned.
 */
#include "bridge/model/LocationBill.h"

#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::doubleToString;
using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

const std::string kFieldEnd = "^k\r\n";

// Bill texts travel unescaped: a '^' or a control byte would change what the parser reads.
const std::string& checkedText(const std::string& text) {
    for (const char c : text) {
        // The cast matters where char is signed: Cp1250 letters from 0x80 up would be negative
        // there and be refused as control bytes.
        if (c == '^' || static_cast<unsigned char>(c) < 0x20) {
            throw FmException(code::kInvalidValue, W1250("Nesprávne lokalizačné atribúty").str());
        }
    }
    return text;
}

std::string block(const zelvo::bill::Location* location) {
    if (const auto* other = dynamic_cast<const zelvo::bill::Other*>(location)) {
        return "^O" + checkedText(other->text()) + kFieldEnd;
    }
    if (const auto* address = dynamic_cast<const zelvo::bill::Address*>(location)) {
        std::string out = "^AM" + checkedText(address->municipality()) + kFieldEnd + "^AS" +
                          checkedText(address->streetName()) + kFieldEnd;
        const auto optional = [&out](const char* tag, const std::string& text) {
            // An empty optional field leaves out its tag as well, while ^AM and ^AS above are
            // written even when empty.
            if (!text.empty()) out += tag + checkedText(text) + kFieldEnd;
        };
        optional("^AB", address->buildingNumber());
        optional("^AP", address->deliveryAddress());
        optional("^AN", address->propertyRegistrationNumber());
        return out;
    }
    if (const auto* gps = dynamic_cast<const zelvo::bill::Gps*>(location)) {
        return "^GX" + doubleToString(gps->axisX(), 10) + kFieldEnd + "^GY" +
               doubleToString(gps->axisY(), 10) + kFieldEnd;
    }
    return {};
}

}  // namespace

std::string locationBillText(const zelvo::bill::Location* location) {
    // The closing literal is split because 'e' is a hex digit: joined, it would be read as part of
    // the \x1B escape.
    return "\x1BG\r\n" + block(location) +
           "\x1B"
           "e";
}

}  // namespace zelvo::model
