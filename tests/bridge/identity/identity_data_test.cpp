/*
 * Checks the validation that IdentityData, its organization unit and PhysicalAddress apply when
 * values are set. A table pairs field names with a setter, a getter and a refusal text, so one
 * loop can drive accepted and refused values through them. A refused value must raise FmException
 * with code -507 and leave the stored value as it was. The register type and the completeness of
 * an address have tests of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/core/FmException.h"
#include "bridge/identity/IdentityData.h"
#include "platform/Cp1250Literal.h"

using zelvo::identity::IdentityData;

using zelvo::core::FmException;

namespace {

TEST(IdentityDataTest, NewRecordIsEmpty) {
    const IdentityData identity;
    // A concatenation is empty only when each part is, so one comparison covers four fields.
    EXPECT_EQ(identity.corporateBodyFullName() + identity.dic() + identity.ico() + identity.icDph(), "");
    EXPECT_FALSE(identity.isVatPayer());
    EXPECT_FALSE(identity.isPortable());
    EXPECT_FALSE(identity.hasCashRegisterType());
    EXPECT_FALSE(identity.physicalAddress().isValid());
    EXPECT_FALSE(identity.organizationUnit().physicalAddress().isValid());
    EXPECT_EQ(
        identity.organizationUnit().cashRegisterCode() + identity.organizationUnit().organizationUnitName(),
        "");
}

// Each field: a setter, a getter and the text of its refusal.
struct Field {
    const char* name;
    // Setters for unit and address fields go through the non-const accessors, which must return
    // references into the record, or the getter would not see the change.
    std::function<void(IdentityData&, const std::string&)> set;
    std::function<std::string(const IdentityData&)> get;
    // Holds Windows-1250 bytes, the encoding in which the exception text is compared.
    std::string refusal;
};

const Field kFields[] = {
    {"Dic", [](IdentityData& d, const std::string& v) { d.setDic(v); },
     [](const IdentityData& d) { return d.dic(); }, W1250("Hodnota DIČ nie je podla wsdl šablóny")},
    {"Ico", [](IdentityData& d, const std::string& v) { d.setIco(v); },
     [](const IdentityData& d) { return d.ico(); }, W1250("Hodnota IČO nie je podla wsdl šablóny")},
    {"IcDph", [](IdentityData& d, const std::string& v) { d.setIcDph(v); },
     [](const IdentityData& d) { return d.icDph(); }, W1250("Hodnota IČ_DPH nie je podla wsdl šablóny")},
    {"CorporateBodyFullName", [](IdentityData& d, const std::string& v) { d.setCorporateBodyFullName(v); },
     [](const IdentityData& d) { return d.corporateBodyFullName(); },
     W1250("Hodnota CorporateBodyFullName nie je podla wsdl šablóny")},
    {"OrganizationUnitName",
     [](IdentityData& d, const std::string& v) { d.organizationUnit().setOrganizationUnitName(v); },
     [](const IdentityData& d) { return d.organizationUnit().organizationUnitName(); },
     W1250("Hodnota OrganizationunitName nie je podla wsdl šablóny")},
    {"CashRegisterCode",
     [](IdentityData& d, const std::string& v) { d.organizationUnit().setCashRegisterCode(v); },
     [](const IdentityData& d) { return d.organizationUnit().cashRegisterCode(); },
     W1250("Hodnota CashRegisterCode nie je podla wsdl šablóny")},
    {"Country", [](IdentityData& d, const std::string& v) { d.physicalAddress().setCountry(v); },
     [](const IdentityData& d) { return d.physicalAddress().country(); },
     W1250("Hodnota Country nie je podla wsdl šablóny")},
};

// A name that is not in the table throws, so a misspelt case fails the test instead of being
// skipped. The returned reference stays good because kFields has static storage.
const Field& field(const std::string& name) {
    for (const auto& f : kFields) {
        if (name == f.name) return f;
    }
    throw std::logic_error("no field " + name);
}

// The values sit on both sides of the limits: Dic takes 8 or 10 digits but not 9, IcDph the same
// after a capital SK, Ico exactly 8, and CashRegisterCode 16 or 17, with 15 and 18 refused. Names
// run from 1 to 1024 characters and Country from 1 to 255. 8881234567890000A has an allowed length
// of 17, so only its letter can cause the refusal.
TEST(IdentityDataTest, SettersAcceptTheirPatternAndRefuseTheRest) {
    struct Case {
        const char* field;
        std::string value;
        bool accepted;
    } const cases[] = {
        {"Dic", "12345678", true},
        {"Dic", "1234567890", true},
        {"Dic", "123456789", false},
        {"Dic", "12345678901", false},
        {"Dic", "1234 5678", false},
        {"Dic", " 1234567890 ", false},
        {"Dic", "", false},
        {"Ico", "12345678", true},
        {"Ico", "1234567", false},
        {"Ico", "123456789", false},
        {"Ico", "1234567A", false},
        {"IcDph", "SK12345678", true},
        {"IcDph", "SK1234567890", true},
        {"IcDph", "SK123456789", false},
        {"IcDph", "sk1234567890", false},
        {"IcDph", "CZ1234567890", false},
        {"IcDph", "SKABCDEFGHIJ", false},
        {"IcDph", "SK", false},
        {"IcDph", "", false},
        {"CorporateBodyFullName", "F", true},
        {"CorporateBodyFullName", std::string(1024, 'F'), true},
        {"CorporateBodyFullName", std::string(1025, 'F'), false},
        {"CorporateBodyFullName", "", false},
        {"OrganizationUnitName", std::string(1024, 'U'), true},
        {"OrganizationUnitName", std::string(1025, 'U'), false},
        {"OrganizationUnitName", "", false},
        {"CashRegisterCode", "8881234567890000", true},
        {"CashRegisterCode", "88812345678900001", true},
        {"CashRegisterCode", "888123456789000", false},
        {"CashRegisterCode", "888123456789000012", false},
        {"CashRegisterCode", "8881234567890000A", false},
        {"Country", "S", true},
        {"Country", std::string(255, 'S'), true},
        {"Country", std::string(256, 'S'), false},
        {"Country", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.value + "'");
        const Field& f = field(c.field);
        // A fresh record for each case gives the last getter check its meaning: an empty result
        // there shows that the refused value was not stored.
        IdentityData identity;
        if (c.accepted) {
            f.set(identity, c.value);
            EXPECT_EQ(f.get(identity), c.value);
            continue;
        }
        try {
            f.set(identity, c.value);
            // Reached only if the setter did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -507);
            EXPECT_EQ(e.what(), f.refusal);
        }
        EXPECT_EQ(f.get(identity), "");
    }
}

TEST(IdentityDataTest, RefusedValueKeepsTheOldOne) {
    IdentityData identity;
    identity.setIco("12345678");
    EXPECT_THROW(identity.setIco("1"), FmException);
    EXPECT_EQ(identity.ico(), "12345678");
    identity.setIcDph("SK1234567890");
    // SK1 must not clear the earlier number, which is what keeps the record a VAT payer.
    EXPECT_THROW(identity.setIcDph("SK1"), FmException);
    EXPECT_TRUE(identity.isVatPayer());
}

TEST(IdentityDataTest, RegisterTypeIsOneOfTwoExactWords) {
    IdentityData identity;
    identity.organizationUnit().setCashRegisterType("PORTABLE");
    EXPECT_TRUE(identity.isPortable());
    identity.organizationUnit().setCashRegisterType("STANDARD");
    EXPECT_FALSE(identity.isPortable());
    EXPECT_TRUE(identity.hasCashRegisterType());
    // Starting from PORTABLE lets the loop notice a refused word that still changed the type: had
    // "Standard" been taken as STANDARD, isPortable() would turn false.
    identity.organizationUnit().setCashRegisterType("PORTABLE");
    for (const char* refused : {"portable", "Standard", " PORTABLE", "STANDARD ", ""}) {
        try {
            identity.organizationUnit().setCashRegisterType(refused);
            ADD_FAILURE() << refused;
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -507);
            EXPECT_EQ(e.what(), W1250("Hodnota CashRegisterType nie je podla wsdl šablóny").str());
        }
        EXPECT_TRUE(identity.isPortable()) << refused;
    }
}

TEST(IdentityDataTest, AddressIsValidOnlyWithCountryMunicipalityAndStreet) {
    zelvo::bill::PhysicalAddress address;
    address.setBuildingNumber("1");
    address.setDeliveryAddress("81101");
    address.setPropertyRegistrationNumber("123");
    address.setMunicipality("Bratislava");
    address.setStreetName("Hlavná");
    // Municipality and street are set by now, so the absent country alone keeps the address
    // invalid; the building, postal and registration values do not make up for it.
    EXPECT_FALSE(address.isValid());
    address.setCountry("SK");
    EXPECT_TRUE(address.isValid());
}

}  // namespace
