/*
 * Holds a sales location as coordinates, an address or free text, and renders it in two ways:
 * print writes labelled lines for people, and children gives name and value pairs for XML. Text
 * values pass the same String1To255 check before use, in the address setters through setChecked
 * and in the constructor of Other directly. Neither output method calls isValid, so a half-filled
 * address is still rendered.
 */
#include "bridge/bill/Location.h"

#include <iomanip>

#include "bridge/bill/XmlValidator.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::doubleToString;
using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

// Checking before assigning is what leaves the field untouched on a throw; fieldName only goes
// into the message.
void setChecked(std::string& field, const std::string& value, const char* fieldName) {
    if (!XmlValidator::validate("String1To255", value)) {
        throw FmException(code::kInvalidValue,
                          W1250("Hodnota ").str() + fieldName + W1250(" nie je podla wsdl šablóny").str());
    }
    field = value;
}

}  // namespace

void Gps::print(std::ostream& out) const {
    // The width lasts for one value and is therefore set again for AxisY, while fill and precision
    // stay on the caller's stream afterwards. With default float formatting, 17.25 prints as
    // 000017.25.
    out << "GPS\r\nAxisX:\t" << std::setprecision(6) << std::setfill('0') << std::setw(9) << axisX_ << "\r\n"
        << "AxisY:\t" << std::setw(9) << axisY_ << "\r\n";
}

XmlChildren Gps::children() const {
    return {{"AxisX", doubleToString(axisX_, 6)}, {"AxisY", doubleToString(axisY_, 6)}};
}

void Address::setBuildingNumber(const std::string& value) {
    setChecked(buildingNumber_, value, "BuldingNumber");
}
void Address::setMunicipality(const std::string& value) { setChecked(municipality_, value, "Municipality"); }
void Address::setDeliveryAddress(const std::string& value) {
    setChecked(deliveryAddress_, value, "DeliveryAddress");
}
void Address::setPropertyRegistrationNumber(const std::string& value) {
    setChecked(propertyRegistrationNumber_, value, "PropertyRegistrationNumber");
}
void Address::setStreetName(const std::string& value) { setChecked(streetName_, value, "StreetName"); }

// Texts are Windows-1250 bytes already and are written as they are.
void Address::print(std::ostream& out) const {
    out << W1250("FYZICKÁ ADRESA\r\n").view() << "Mesto:\t" << municipality_ << "\r\n"
        << "Ulica:\t" << streetName_ << "\r\n"
        << W1250("PSČ:\t").view() << deliveryAddress_ << "\r\n"
        << "RegNum:\t" << propertyRegistrationNumber_ << "\r\n"
        << W1250("Č.Budovy:\t").view() << buildingNumber_ << "\r\n";
}

XmlChildren Address::children() const {
    // Street and municipality are listed even when empty; the other three only once set.
    XmlChildren children{{"StreetName", streetName_}, {"Municipality", municipality_}};
    if (!buildingNumber_.empty()) children.emplace_back("BuildingNumber", buildingNumber_);
    if (!deliveryAddress_.empty()) children.emplace_back("PostalCode", deliveryAddress_);
    if (!propertyRegistrationNumber_.empty()) {
        children.emplace_back("PropertyRegistrationNumber", propertyRegistrationNumber_);
    }
    return children;
}

void PhysicalAddress::setCountry(const std::string& value) { setChecked(country_, value, "Country"); }

void PhysicalAddress::print(std::ostream& out) const {
    // The base part comes first, so the country is the last line.
    Address::print(out);
    out << W1250("Štát:\t").view() << country_ << "\r\n";
}

Other::Other(std::string text) : text_(std::move(text)) {
    // Checks the member, as the parameter has been moved from by now.
    if (!XmlValidator::validate("String1To255", text_)) {
        throw FmException(code::kInvalidValue, W1250("Lokalizačný Text nezodpovedá xml šablóne"));
    }
}

void Other::print(std::ostream& out) const { out << W1250("OSTATNÉ\r\n").view() << text_ << "\r\n"; }

}  // namespace zelvo::bill
