/*
 * Feeds variants of one identification XML through parseIdentityData and checks which outcome
 * follows: a complete structure gives a record, an absent required element gives null, and a value
 * refused by its setter raises FmException with code -507. Cases edit the fixture text with
 * replaced(), and read() loads the result and hands it to the parser. Records are then checked
 * through their getters, and whole ones also through the header built from them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bridge/core/FmException.h"
#include "bridge/identity/IdentityHeader.h"
#include "bridge/identity/IdentityReader.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/identity/IdentityFixtures.h"

using zelvo::identity::IdentityData;
using zelvo::identity::identityHeaderText;
using zelvo::identity::OrganizationUnit;
using zelvo::identity::parseIdentityData;

using zelvo::core::FmException;

namespace {

// The XML document is destroyed when this returns, while callers go on using the record, so the
// record must own its texts rather than point into the document.
std::unique_ptr<IdentityData> read(const std::string& xml) {
    pugi::xml_document doc;
    // A broken fixture throws here, because a null result would look like the parser's answer to
    // an incomplete structure.
    if (!doc.load_string(xml.c_str())) throw std::logic_error("fixture is not XML");
    return parseIdentityData(doc);
}

// The identification file of a portable register: no premises address.
std::string portableXml() {
    std::string xml = replaced(kIdentificationXml, ">STANDARD<", ">PORTABLE<");
    // The search starts at the unit's opening tag, so the unit's own address is the one found and
    // the company's seat address stays.
    const auto start = xml.find("<ns:PhysicalAddress>", xml.find("<ns:OrganizationUnit>"));
    const std::string end = "</ns:PhysicalAddress>";
    // The length runs from start past the closing tag, so the element goes whole and the XML stays
    // well formed. Were the address absent, start would be npos and erase would throw
    // std::out_of_range.
    return xml.erase(start, xml.find(end, start) + end.size() - start);
}

// Filled by position, and all six members are strings, so swapped values would still compile.
// textsOf() and the expected lists must follow this order.
struct AddressTexts {
    std::string country, municipality, street, building, registration, postal;
};

// The postal code is held as the delivery address, hence the last entry.
AddressTexts textsOf(const zelvo::bill::PhysicalAddress& a) {
    return {a.country(),
            a.municipality(),
            a.streetName(),
            a.buildingNumber(),
            a.propertyRegistrationNumber(),
            a.deliveryAddress()};
}

// Comparing member by member shows which field differs. An expected value of {} stands for six
// empty strings.
void expectAddress(const zelvo::bill::PhysicalAddress& address, const AddressTexts& expected) {
    const AddressTexts actual = textsOf(address);
    EXPECT_EQ(actual.country, expected.country);
    EXPECT_EQ(actual.municipality, expected.municipality);
    EXPECT_EQ(actual.street, expected.street);
    EXPECT_EQ(actual.building, expected.building);
    EXPECT_EQ(actual.registration, expected.registration);
    EXPECT_EQ(actual.postal, expected.postal);
}

TEST(IdentityReaderTest, StandardRegisterGivesTheWholeRecordAndHeader) {
    const auto identity = read(kIdentificationXml);
    // Stops the test before a null record is dereferenced below.
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->corporateBodyFullName(), W1250("Žltý kôň s.r.o.").str());
    EXPECT_EQ(identity->dic(), "2020123456");
    EXPECT_EQ(identity->ico(), "12345678");
    EXPECT_EQ(identity->icDph(), "SK2020123456");
    EXPECT_TRUE(identity->isVatPayer());
    EXPECT_FALSE(identity->isPortable());
    // Registration number 345 is read into the seat address, though the header prints only "Hlavná
    // 12" for it; for the premises both numbers appear, as 88\7.
    expectAddress(identity->physicalAddress(),
                  {W1250("Slovenská republika"), "Bratislava", W1250("Hlavná"), "12", "345", "81101"});
    const OrganizationUnit& unit = identity->organizationUnit();
    EXPECT_EQ(unit.organizationUnitName(), W1250("Predajňa Žilina").str());
    EXPECT_EQ(unit.cashRegisterCode(), "88812345678900001");
    expectAddress(unit.physicalAddress(), {"SK", W1250("Žilina"), W1250("Národná"), "7", "88", "01001"});

    EXPECT_EQ(identityHeaderText(*identity), W1250("Predajňa Žilina\r\n"
                                                   "Žltý kôň s.r.o.\r\n"
                                                   "Hlavná 12\r\n"
                                                   "81101 Bratislava\r\n"
                                                   "Slovenská republika\r\n"
                                                   "Prevádzka\r\n"
                                                   "Národná 88\\7\r\n"
                                                   "01001 Žilina\r\n"
                                                   "KP: 88812345678900001\r\n"
                                                   "IČO: 12345678\r\n"
                                                   "DIČ: 2020123456\r\n"
                                                   "IČ DPH: SK2020123456\r\n")
                                                 .str());
}

TEST(IdentityReaderTest, PortableRegisterGivesTheBannerInPlaceOfThePremises) {
    const auto identity = read(portableXml());
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->isPortable());
    // An absent premises address does not void the record; it leaves the unit's address texts
    // empty.
    expectAddress(identity->organizationUnit().physicalAddress(), {});
    const std::string rule(40, '-');
    EXPECT_EQ(identityHeaderText(*identity), W1250("Predajňa Žilina\r\n"
                                                   "Žltý kôň s.r.o.\r\n"
                                                   "Hlavná 12\r\n"
                                                   "81101 Bratislava\r\n"
                                                   "Slovenská republika\r\n")
                                                     .str() +
                                                 rule + "\r\n" + W1250("Prenosná pokladnica\r\n").str() +
                                                 rule + "\r\n" +
                                                 W1250("KP: 88812345678900001\r\n"
                                                       "IČO: 12345678\r\n"
                                                       "DIČ: 2020123456\r\n"
                                                       "IČ DPH: SK2020123456\r\n")
                                                     .str());
}

// Absent parts give null rather than an exception. The seat address must be a direct child of
// IdentityData and have a country. A premises address without its street voids the whole record,
// although a portable register with no premises address at all still reads. Names must match too:
// neither a:b:Dic, with its two colons, nor an unprefixed lower-case dic stands in for Dic.
TEST(IdentityReaderTest, IncompleteStructureGivesNoRecord) {
    struct Case {
        const char* what;
        std::string xml;
    } const cases[] = {
        {"no IdentityData", replaced(replaced(kIdentificationXml, "<ns:IdentityData>", "<ns:Identity>"),
                                     "</ns:IdentityData>", "</ns:Identity>")},
        {"only a:b:Dic and dic", replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>",
                                          "<a:b:Dic>2020123456</a:b:Dic><dic>1</dic>")},
        {"no CorporateBodyFullName", replaced(kIdentificationXml, "CorporateBodyFullName>Ž", "Name>Ž")},
        {"no OrganizationUnit", replaced(replaced(kIdentificationXml, "<ns:OrganizationUnit>", "<ns:Unit>"),
                                         "</ns:OrganizationUnit>", "</ns:Unit>")},
        {"no CashRegisterType",
         replaced(kIdentificationXml, "<ns:CashRegisterType>STANDARD</ns:CashRegisterType>", "")},
        {"no CashRegisterCode",
         replaced(kIdentificationXml, "<ns:CashRegisterCode>88812345678900001</ns:CashRegisterCode>", "")},
        {"seat address not a direct child",
         replaced(replaced(kIdentificationXml, "<ns:PhysicalAddress>", "<ns:Seat><ns:PhysicalAddress>"),
                  "</ns:PhysicalAddress>", "</ns:PhysicalAddress></ns:Seat>")},
        {"seat without Country",
         replaced(kIdentificationXml, "<ns:Country>Slovenská republika</ns:Country>", "")},
        {"premises without StreetName",
         replaced(kIdentificationXml, "<ns:StreetName>Národná</ns:StreetName>", "")},
        {"no element at all", "<?xml version=\"1.0\"?><!-- nothing -->"},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        // The load result is ignored, unlike in read(): pugixml reports a document without any
        // element as a failed load, and the parser must still answer null for it.
        doc.load_string(c.xml.c_str());
        EXPECT_EQ(parseIdentityData(doc), nullptr) << c.what;
    }
}

// An empty Ico, BuildingNumber or PostalCode still goes to its setter and is refused; it does not
// count as absent. Blanks around Dic are not trimmed, so they break its pattern. Where two things
// are wrong, the one met first decides: Dic is read before the seat address, so its refusal is
// thrown before the absent Country can give null.
TEST(IdentityReaderTest, RefusedValueEndsTheReadWithItsSettersText) {
    struct Case {
        const char* what;
        // The > and < in the search texts tie a match to a whole element value: 2020123456 alone
        // also occurs in SK2020123456.
        std::string xml;
        // Compared in full, so it must match the setter's text to the letter, the spelling
        // BuldingNumber included.
        std::string message;
    } const cases[] = {
        {"empty Ico", replaced(kIdentificationXml, "<ns:Ico>12345678</ns:Ico>", "<ns:Ico/>"),
         W1250("Hodnota IČO nie je podla wsdl šablóny")},
        {"Dic with blanks", replaced(kIdentificationXml, ">2020123456<", "> 2020123456 <"),
         W1250("Hodnota DIČ nie je podla wsdl šablóny")},
        {"refused Dic before a missing seat Country",
         replaced(replaced(kIdentificationXml, ">2020123456<", ">1<"),
                  "<ns:Country>Slovenská republika</ns:Country>", ""),
         W1250("Hodnota DIČ nie je podla wsdl šablóny")},
        {"empty BuildingNumber",
         replaced(kIdentificationXml, "<ns:BuildingNumber>12</ns:BuildingNumber>",
                  "<ns:BuildingNumber></ns:BuildingNumber>"),
         W1250("Hodnota BuldingNumber nie je podla wsdl šablóny")},
        {"empty premises PostalCode",
         replaced(kIdentificationXml, "<ns:PostalCode>01001</ns:PostalCode>", "<ns:PostalCode/>"),
         W1250("Hodnota DeliveryAddress nie je podla wsdl šablóny")},
        {"lower-case type", replaced(kIdentificationXml, ">STANDARD<", ">standard<"),
         W1250("Hodnota CashRegisterType nie je podla wsdl šablóny")},
        {"short code", replaced(kIdentificationXml, ">88812345678900001<", ">888<"),
         W1250("Hodnota CashRegisterCode nie je podla wsdl šablóny")},
    };
    for (const auto& c : cases) {
        try {
            // The result is dropped: a null record would be as wrong here as a full one, and both
            // reach the failure below.
            read(c.xml);
            ADD_FAILURE() << c.what << ": read";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -507) << c.what;
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(IdentityReaderTest, OptionalElementsAndSearchOrder) {
    // Empty or blank IcDph and OrganizationUnitName are skipped; a unit without an address still reads.
    auto identity =
        read(replaced(replaced(portableXml(), ">SK2020123456<", ">   <"), ">Predajňa Žilina<", "><"));
    ASSERT_TRUE(identity);
    // By default pugixml drops text made only of whitespace, so the three blanks arrive as an
    // empty value. The reader has to skip it, since setIcDph refuses an empty string with -507.
    EXPECT_FALSE(identity->isVatPayer());
    EXPECT_EQ(identity->organizationUnit().organizationUnitName(), "");

    // The first Dic in document order counts, even inside the unit.
    identity = read(replaced(kIdentificationXml, "<ns:OrganizationUnitName>",
                             "<x:Dic>12345678</x:Dic><ns:OrganizationUnitName>"));
    ASSERT_TRUE(identity);
    // The added x:Dic comes later in the document than ns:Dic, so its 12345678 is passed over.
    EXPECT_EQ(identity->dic(), "2020123456");
    identity = read(replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>", ""));
    EXPECT_EQ(identity, nullptr);
    identity =
        read(replaced(replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>", ""),
                      "<ns:OrganizationUnitName>", "<x:Dic>12345678</x:Dic><ns:OrganizationUnitName>"));
    ASSERT_TRUE(identity);
    // With ns:Dic gone, the one inside the unit is found, although its prefix is x and not ns.
    EXPECT_EQ(identity->dic(), "12345678");

    // The premises address is found at any depth inside the unit.
    identity = read(replaced(replaced(kIdentificationXml, "<ns:PhysicalAddress>\n        <ns:Country>SK",
                                      "<w><ns:PhysicalAddress>\n        <ns:Country>SK"),
                             "</ns:PhysicalAddress>\n    </ns:OrganizationUnit>",
                             "</ns:PhysicalAddress></w>\n    </ns:OrganizationUnit>"));
    ASSERT_TRUE(identity);
    // The search text above runs on to the country SK so that only the premises address is
    // wrapped; the seat's country begins with "Slovenská".
    EXPECT_EQ(identity->organizationUnit().physicalAddress().municipality(), W1250("Žilina").str());
}

TEST(IdentityReaderTest, ConversionOfNamesButNotOfCodes) {
    // Ω has no Windows-1250 byte: '?' in a converted name, UTF-8 as it stands in a code.
    const auto identity =
        read(replaced(replaced(kIdentificationXml, "Žltý kôň", "Ω Firma"), ">81101<", ">Ω1<"));
    ASSERT_TRUE(identity);
    // The substituted question mark is an ordinary character to the name's setter, so the record
    // is still accepted.
    EXPECT_EQ(identity->corporateBodyFullName(), "? Firma s.r.o.");
    EXPECT_EQ(identity->physicalAddress().deliveryAddress(), "Ω1");

    // The bytes FF and FE never occur in UTF-8, so converting the name fails, and std::range_error
    // reaches the caller instead of a null record.
    EXPECT_THROW(read(replaced(kIdentificationXml, "Žltý kôň", "\xff\xfe kôň")), std::range_error);
}

}  // namespace
