/*
 * Turns the identification XML into an IdentityData record. The needed nodes are located first and
 * a missing one gives an empty result; only then are the values passed to the record's setters,
 * which may throw. Addresses of the seat and of the premises go through the same AddressNodes
 * steps: find, check for completeness, fill.
 */
#include "bridge/identity/IdentityReader.h"

#include <cstring>
#include <string>

#include "bridge/bill/EKasaText.h"
#include "bridge/bill/XmlNode.h"

using zelvo::bill::toWindows1250;

using zelvo::bill::findXmlNode;

namespace zelvo::identity {

namespace {

std::string textOf(const pugi::xml_node& node) { return node.text().as_string(""); }
std::string converted(const pugi::xml_node& node) { return toWindows1250(textOf(node)); }
bool hasText(const pugi::xml_node& node) { return !node.text().empty(); }

// The elements of one address, each found anywhere below it.
struct AddressNodes {
    explicit AddressNodes(const pugi::xml_node& address)
        : country(findXmlNode("Country", address)),
          municipality(findXmlNode("Municipality", address)),
          streetName(findXmlNode("StreetName", address)),
          buildingNumber(findXmlNode("BuildingNumber", address)),
          propertyRegistrationNumber(findXmlNode("PropertyRegistrationNumber", address)),
          postalCode(findXmlNode("PostalCode", address)) {}

    // Building number, registration number and postal code may be absent; fill() then leaves those
    // fields of the address untouched.
    bool complete() const { return country && municipality && streetName; }

    void fill(zelvo::bill::PhysicalAddress& address) const {
        address.setCountry(converted(country));
        address.setMunicipality(converted(municipality));
        address.setStreetName(converted(streetName));
        if (buildingNumber) address.setBuildingNumber(converted(buildingNumber));
        if (propertyRegistrationNumber)
            address.setPropertyRegistrationNumber(textOf(propertyRegistrationNumber));
        if (postalCode) address.setDeliveryAddress(textOf(postalCode));
    }

    pugi::xml_node country, municipality, streetName, buildingNumber, propertyRegistrationNumber, postalCode;
};

// A direct child whose name, with one prefix dropped, is `name`.
pugi::xml_node directChild(const pugi::xml_node& parent, const char* name) {
    return parent.find_child([name](const pugi::xml_node& child) {
        const char* full = child.name();
        // "ekasa:PhysicalAddress" is compared as "PhysicalAddress", and a name without a colon as
        // it stands.
        const char* colon = std::strchr(full, ':');
        return std::strcmp(colon ? colon + 1 : full, name) == 0;
    });
}

}  // namespace

std::unique_ptr<IdentityData> parseIdentityData(const pugi::xml_document& document) {
    const pugi::xml_node identity = findXmlNode("IdentityData", document.document_element());
    if (!identity) return nullptr;
    const pugi::xml_node dic = findXmlNode("Dic", identity);
    const pugi::xml_node ico = findXmlNode("Ico", identity);
    const pugi::xml_node icDph = findXmlNode("IcDph", identity);
    const pugi::xml_node fullName = findXmlNode("CorporateBodyFullName", identity);
    const pugi::xml_node unit = findXmlNode("OrganizationUnit", identity);
    if (!unit) return nullptr;
    const pugi::xml_node unitName = findXmlNode("OrganizationUnitName", unit);
    const pugi::xml_node registerType = findXmlNode("CashRegisterType", unit);
    const pugi::xml_node registerCode = findXmlNode("CashRegisterCode", unit);
    // The unit has a PhysicalAddress of its own. A search at any depth could return that one as
    // the company's seat, so only direct children of the identity are looked at here.
    const pugi::xml_node seat = directChild(identity, "PhysicalAddress");
    if (!seat || !fullName || !dic || !registerType || !registerCode) return nullptr;

    auto record = std::make_unique<IdentityData>();
    record->setCorporateBodyFullName(converted(fullName));
    record->setDic(converted(dic));
    if (ico) record->setIco(textOf(ico));
    // An empty IcDph element means no VAT number and is skipped, because setIcDph would refuse the
    // empty text; isVatPayer() then answers false. Ico has no such test: an Ico element that is
    // present but empty is refused with an exception.
    if (icDph && hasText(icDph)) record->setIcDph(textOf(icDph));

    const AddressNodes seatNodes(seat);
    // The company values were set above, so a refused name or tax number throws before an
    // incomplete seat address can give the empty result.
    if (!seatNodes.complete()) return nullptr;
    seatNodes.fill(record->physicalAddress());

    OrganizationUnit& organizationUnit = record->organizationUnit();
    organizationUnit.setCashRegisterType(textOf(registerType));
    organizationUnit.setCashRegisterCode(textOf(registerCode));
    if (unitName && hasText(unitName)) organizationUnit.setOrganizationUnitName(converted(unitName));

    const pugi::xml_node premises = findXmlNode("PhysicalAddress", unit);
    // A unit without an address is accepted and its address stays empty. One whose address lacks
    // country, municipality or street drops the whole record instead.
    if (!premises) return record;
    const AddressNodes premisesNodes(premises);
    if (!premisesNodes.complete()) return nullptr;
    premisesNodes.fill(organizationUnit.physicalAddress());
    return record;
}

}  // namespace zelvo::identity
