/*
 * Composes the slip header from an identity record, from the unit and company down to the register
 * code and tax numbers. Lines go through addLine, which ends them with CR LF. The premises,
 * portable and IČ DPH parts appear only when the record calls for them.
 */
#include "bridge/identity/IdentityHeader.h"

#include "platform/Cp1250Literal.h"

namespace zelvo::identity {

namespace {

// A line whose composed text is empty is left out, line break and all.
void addLine(std::string& text, const std::string& line) {
    if (line.empty()) return;
    text += line;
    text += "\r\n";
}

}  // namespace

std::string identityHeaderText(const IdentityData& identity) {
    const OrganizationUnit& unit = identity.organizationUnit();
    const zelvo::bill::PhysicalAddress& company = identity.physicalAddress();
    const zelvo::bill::PhysicalAddress& premises = unit.physicalAddress();
    const std::string rule(40, '-');

    std::string text;
    addLine(text, unit.organizationUnitName());
    addLine(text, identity.corporateBodyFullName());
    addLine(text, company.streetName() + " " + company.buildingNumber());
    addLine(text, company.deliveryAddress() + " " + company.municipality());
    addLine(text, company.country());
    // The street name decides for the whole premises block, heading included, since a unit read
    // without an address has it empty.
    if (!premises.streetName().empty()) {
        addLine(text, W1250("Prevádzka"));
        // Street "Hlavna", registration number 12 and building number 5 print as "Hlavna 12\5".
        addLine(text, premises.streetName() + " " + premises.propertyRegistrationNumber() + "\\" +
                          premises.buildingNumber());
        addLine(text, premises.deliveryAddress() + " " + premises.municipality());
    }
    if (identity.isPortable()) {
        addLine(text, rule);
        addLine(text, W1250("Prenosná pokladnica"));
        addLine(text, rule);
    }
    addLine(text, "KP: " + unit.cashRegisterCode());
    addLine(text, W1250("IČO: ").str() + identity.ico());
    addLine(text, W1250("DIČ: ").str() + identity.dic());
    if (identity.isVatPayer()) addLine(text, W1250("IČ DPH: ").str() + identity.icDph());
    return text;
}

}  // namespace zelvo::identity
