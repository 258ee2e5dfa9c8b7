/*
 * Pins the exact header text that identityHeaderText builds from a record, with CRLF line ends and
 * in Windows-1250. Each table case starts from an empty record and fills only a few fields, so the
 * difference from the bare header shows which field brings a line in.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/identity/IdentityHeader.h"
#include "platform/Cp1250Literal.h"

using zelvo::identity::IdentityData;
using zelvo::identity::identityHeaderText;

namespace {

TEST(IdentityHeaderTest, EmptyStandardRecordKeepsItsJoinedAndLabelledLines) {
    // The first two lines join street with building number and postal code with municipality, and
    // the blank between stays when both halves are empty. KP, IČO and DIČ keep their labels
    // without a value; names, country, premises and IČ DPH drop out.
    EXPECT_EQ(identityHeaderText(IdentityData()), W1250(" \r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\n").str());
}

TEST(IdentityHeaderTest, LinesAppearByTheirOwnFields) {
    struct Case {
        const char* what;
        void (*fill)(IdentityData&);
        std::string header;
    } const cases[] = {
        {"street without building number",
         [](IdentityData& d) { d.physicalAddress().setStreetName("Hlavna"); },
         W1250("Hlavna \r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\n")},
        {"building number without street",
         [](IdentityData& d) { d.physicalAddress().setBuildingNumber("12"); },
         W1250(" 12\r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\n")},
        {"company country",
         [](IdentityData& d) {
             d.physicalAddress().setCountry("SK");
             d.organizationUnit().physicalAddress().setCountry("CZ");  // never printed
         },
         W1250(" \r\n \r\nSK\r\nKP: \r\nIČO: \r\nDIČ: \r\n")},
        {"premises without street",
         [](IdentityData& d) {
             // The premises block depends on its street: a municipality and postal code without
             // one print nothing.
             d.organizationUnit().physicalAddress().setMunicipality("Zilina");
             d.organizationUnit().physicalAddress().setDeliveryAddress("01001");
         },
         W1250(" \r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\n")},
        {"premises street alone",
         [](IdentityData& d) { d.organizationUnit().physicalAddress().setStreetName("Narodna"); },
         W1250(" \r\n \r\nPrevádzka\r\nNarodna \\\r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\n")},
        {"portable after the premises",
         [](IdentityData& d) {
             // The street line of the premises also holds a registration number, a backslash and a
             // building number, so a lone street ends in a blank and a backslash.
             d.organizationUnit().physicalAddress().setStreetName("Narodna");
             // PORTABLE does not suppress a premises address that is filled in; both blocks
             // appear.
             d.organizationUnit().setCashRegisterType("PORTABLE");
             d.organizationUnit().setCashRegisterCode("8881234567890000");
         },
         W1250(" \r\n \r\nPrevádzka\r\nNarodna \\\r\n \r\n"
               "----------------------------------------\r\nPrenosná pokladnica\r\n"
               "----------------------------------------\r\nKP: 8881234567890000\r\nIČO: \r\nDIČ: \r\n")},
        {"VAT payer", [](IdentityData& d) { d.setIcDph("SK1234567890"); },
         W1250(" \r\n \r\nKP: \r\nIČO: \r\nDIČ: \r\nIČ DPH: SK1234567890\r\n")},
    };
    for (const auto& c : cases) {
        IdentityData identity;
        c.fill(identity);
        EXPECT_EQ(identityHeaderText(identity), c.header) << c.what;
    }
}

TEST(IdentityHeaderTest, LongNameStandsWholeOnItsLine) {
    IdentityData identity;
    identity.setCorporateBodyFullName(std::string(1024, 'F'));
    // With no unit name the company name opens the header; 1026 is its 1024 letters plus the two
    // characters of CRLF.
    EXPECT_EQ(identityHeaderText(identity).substr(0, 1026), std::string(1024, 'F') + "\r\n");
}

}  // namespace
