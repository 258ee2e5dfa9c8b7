// The eKasa identity of the cash register: the company and the organisation unit it sells in.
#pragma once

#include <string>

#include "bridge/bill/Location.h"

namespace zelvo::identity {

// The unit (premises or portable register) with its register code and type.
class OrganizationUnit {
  public:
    // Setters throw FmException -507 naming the element and keep the old value on refusal.
    void setOrganizationUnitName(std::string value);     // 1 to 1024 bytes
    void setCashRegisterCode(std::string value);         // 16 or 17 digits
    void setCashRegisterType(const std::string& value);  // "STANDARD" or "PORTABLE"

    std::string organizationUnitName() const { return OrganizationUnitName; }
    std::string cashRegisterCode() const { return CashRegisterCode; }
    const zelvo::bill::PhysicalAddress& physicalAddress() const { return PhysicalAddress; }
    zelvo::bill::PhysicalAddress& physicalAddress() { return PhysicalAddress; }

  private:
    friend class IdentityData;

    std::string OrganizationUnitName;
    std::string CashRegisterCode;
    int CashRegisterType = 0;  // 0 not set, 1 standard, 2 portable
    zelvo::bill::PhysicalAddress PhysicalAddress;
};

class IdentityData {
  public:
    // Setters throw FmException -507 naming the element and keep the old value on refusal.
    void setCorporateBodyFullName(std::string value);  // 1 to 1024 bytes
    void setDic(std::string value);                    // 8 or 10 digits
    void setIco(std::string value);                    // 8 digits
    void setIcDph(std::string value);                  // "SK" and 8 or 10 digits

    std::string corporateBodyFullName() const { return CorporateBodyFullName; }
    std::string dic() const { return Dic; }
    std::string ico() const { return Ico; }
    std::string icDph() const { return IcDph; }
    const zelvo::bill::PhysicalAddress& physicalAddress() const { return PhysicalAddress; }
    zelvo::bill::PhysicalAddress& physicalAddress() { return PhysicalAddress; }
    const zelvo::identity::OrganizationUnit& organizationUnit() const { return OrganizationUnit; }
    zelvo::identity::OrganizationUnit& organizationUnit() { return OrganizationUnit; }

    bool isVatPayer() const { return !IcDph.empty(); }
    bool isPortable() const { return OrganizationUnit.CashRegisterType == 2; }
    // The unit's register type was read from the identification file.
    bool hasCashRegisterType() const { return OrganizationUnit.CashRegisterType != 0; }

  private:
    std::string CorporateBodyFullName;
    std::string Dic;
    std::string Ico;
    std::string IcDph;
    zelvo::bill::PhysicalAddress PhysicalAddress;
    zelvo::identity::OrganizationUnit OrganizationUnit;
};

}  // namespace zelvo::identity
