/*
 * Guards the fields of the company and its unit: a setter first checks the text, by a named
 * XmlValidator rule or by its own digit and length test, and then moves it into place. A refusal
 * is thrown as an FmException with a Windows-1250 message.
 */
#include "bridge/identity/IdentityData.h"

#include <utility>

#include "bridge/bill/XmlValidator.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::identity {

using zelvo::core::FmException;
using zelvo::core::isAllDigits;
namespace code = zelvo::core::code;

namespace {

constexpr std::int16_t kRefused = code::kInvalidValue;

void require(bool accepted, std::string_view message) {
    // The throw leaves the setter before its assignment is reached; a setter that moved first
    // would lose the old value.
    if (!accepted) throw FmException(kRefused, std::string(message));
}

bool passes(const char* check, const std::string& value) {
    return zelvo::bill::XmlValidator::validate(check, value);
}

}  // namespace

void OrganizationUnit::setOrganizationUnitName(std::string value) {
    require(passes("String1To1024", value), W1250("Hodnota OrganizationunitName nie je podla wsdl šablóny"));
    OrganizationUnitName = std::move(value);
}

void OrganizationUnit::setCashRegisterCode(std::string value) {
    require(passes("CashRegisterCode", value), W1250("Hodnota CashRegisterCode nie je podla wsdl šablóny"));
    CashRegisterCode = std::move(value);
}

void OrganizationUnit::setCashRegisterType(const std::string& value) {
    require(passes("CashRegisterType", value), W1250("Hodnota CashRegisterType nie je podla wsdl šablóny"));
    // The check has left just the two names, so whatever is not PORTABLE is stored as 1. Zero
    // stays free for a type never set, which hasCashRegisterType() relies on.
    CashRegisterType = value == "PORTABLE" ? 2 : 1;
}

void IdentityData::setCorporateBodyFullName(std::string value) {
    require(passes("String1To1024", value), W1250("Hodnota CorporateBodyFullName nie je podla wsdl šablóny"));
    CorporateBodyFullName = std::move(value);
}

void IdentityData::setDic(std::string value) {
    require(isAllDigits(value) && (value.size() == 8 || value.size() == 10),
            W1250("Hodnota DIČ nie je podla wsdl šablóny"));
    Dic = std::move(value);
}

void IdentityData::setIco(std::string value) {
    require(isAllDigits(value) && value.size() == 8, W1250("Hodnota IČO nie je podla wsdl šablóny"));
    Ico = std::move(value);
}

void IdentityData::setIcDph(std::string value) {
    // The size test comes first so that value[0], value[1] and substr(2) stay in range for short
    // or empty text. Ten characters leave 8 digits after "SK", twelve leave 10.
    const bool accepted = (value.size() == 10 || value.size() == 12) && value[0] == 'S' && value[1] == 'K' &&
                          isAllDigits(value.substr(2));
    require(accepted, W1250("Hodnota IČ_DPH nie je podla wsdl šablóny"));
    IcDph = std::move(value);
}

}  // namespace zelvo::identity
