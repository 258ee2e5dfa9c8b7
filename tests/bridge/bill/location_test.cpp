/*
 * Checks the location types by themselves: when each is valid, which XML children it reports and
 * in what order, and what it prints. Text limits are enforced when a value is set or an Other is
 * built, so a bad text raises -507 and never gets into the object. Whether the required parts are
 * present is a separate question, answered by isValid. Country is the special case:
 * PhysicalAddress needs it and prints it, yet doesn't list it among its children.
 */
#include "bridge/bill/Location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/bill/BillTestSupport.h"

using zelvo::core::FmException;

using namespace zelvo::bill;

namespace {

using billtest::expectFm;

// Collects the printed form in memory so that line ends and tabs can be compared exactly.
std::string printed(const Location& location) {
    std::ostringstream out;
    location.print(out);
    return out.str();
}

}  // namespace

TEST(Location, GpsValidity) {
    // Exactly -1.0 marks an axis as unset, so -0.5 and 0 are valid coordinates. NAN is refused as
    // well, although it doesn't compare equal to -1.
    const struct {
        double x, y;
        bool valid;
    } cases[] = {{-1.0, 17.1, false}, {48.1, -1.0, false}, {-0.5, 17.1, true}, {0, 0, true}, {NAN, 1, false}};
    for (const auto& c : cases) EXPECT_EQ(Gps(c.x, c.y).isValid(), c.valid) << c.x << " " << c.y;
}

TEST(Location, GpsChildrenAndPrint) {
    Gps gps(48.148598, 17.107748);
    // XML gets six decimals, while print uses the stream's six significant digits, so 48.148598
    // becomes 48.1486 there.
    EXPECT_EQ(gps.children(), (XmlChildren{{"AxisX", "48.148598"}, {"AxisY", "17.107748"}}));
    EXPECT_EQ(Gps(-1.0, 0).children()[0].second, "-1.000000");
    // The number is filled with zeros to nine characters, and the fill goes before the minus sign:
    // -1 prints as 0000000-1.
    EXPECT_EQ(printed(Gps(48.148598, -1.0)), "GPS\r\nAxisX:\t0048.1486\r\nAxisY:\t0000000-1\r\n");
    EXPECT_EQ(gps.tagName(), "ekasa:Gps");
    EXPECT_EQ(gps.kind(), 0);
}

TEST(Location, AddressChildrenInOrder) {
    Address address;
    address.setMunicipality("Bratislava");
    address.setStreetName("Hlavná");
    EXPECT_TRUE(address.isValid());
    // Fields that were never set are left out, and the order is fixed: StreetName comes first
    // although the municipality was set before it.
    EXPECT_EQ(address.children(), (XmlChildren{{"StreetName", "Hlavná"}, {"Municipality", "Bratislava"}}));
    address.setPropertyRegistrationNumber("12");
    address.setDeliveryAddress("81101");
    address.setBuildingNumber("5A");
    // The delivery address appears under the tag PostalCode.
    EXPECT_EQ(address.children(), (XmlChildren{{"StreetName", "Hlavná"},
                                               {"Municipality", "Bratislava"},
                                               {"BuildingNumber", "5A"},
                                               {"PostalCode", "81101"},
                                               {"PropertyRegistrationNumber", "12"}}));
    EXPECT_EQ(address.kind(), 1);
    EXPECT_EQ(address.tagName(), "ekasa:PhysicalAddress");
}

TEST(Location, PrintWritesSlovakTextsAsTheyAre) {
    Address empty;
    // Unlike the children, the printout keeps a label for each empty field.
    EXPECT_EQ(
        printed(empty),
        W1250("FYZICKÁ ADRESA\r\nMesto:\t\r\nUlica:\t\r\nPSČ:\t\r\nRegNum:\t\r\nČ.Budovy:\t\r\n").str());

    PhysicalAddress address;
    const std::string town = W1250("Žilina");
    const std::string street = W1250("Štúrova");
    address.setMunicipality(town);
    address.setStreetName(street);
    address.setDeliveryAddress("01001");
    address.setCountry(W1250("Slovenská republika"));
    // The country adds a last line that a plain Address doesn't have.
    EXPECT_EQ(printed(address), W1250("FYZICKÁ ADRESA\r\nMesto:\tŽilina\r\nUlica:\tŠtúrova\r\nPSČ:\t01001\r\n"
                                      "RegNum:\t\r\nČ.Budovy:\t\r\nŠtát:\tSlovenská republika\r\n")
                                    .str());
    EXPECT_EQ(printed(Other(W1250("Trhovisko č. 5"))), W1250("OSTATNÉ\r\nTrhovisko č. 5\r\n").str());
}

TEST(Location, PhysicalAddressNeedsItsCountry) {
    PhysicalAddress address;
    address.setMunicipality("Nitra");
    address.setStreetName("Dlha");
    address.setBuildingNumber("1");
    // Town, street and building aren't enough without a country, whereas a plain Address is valid
    // with town and street.
    EXPECT_FALSE(address.isValid());
    address.setCountry("SK");
    EXPECT_TRUE(address.isValid());
    for (const auto& [name, value] : address.children()) EXPECT_NE(name, "Country");
    // The same kind as a plain Address, so kind() can't tell the two apart.
    EXPECT_EQ(address.kind(), 1);
}

TEST(Location, SettersRefuseEmptyAndLongTexts) {
    using Setter = void (Address::*)(const std::string&);
    const struct {
        // A pointer to member lets one loop run the same length checks on each setter.
        Setter setter;
        const char* field;
    } cases[] = {{&Address::setBuildingNumber, "BuldingNumber"},
                 {&Address::setMunicipality, "Municipality"},
                 {&Address::setDeliveryAddress, "DeliveryAddress"},
                 {&Address::setPropertyRegistrationNumber, "PropertyRegistrationNumber"},
                 {&Address::setStreetName, "StreetName"}};
    for (const auto& c : cases) {
        Address address;
        (address.*c.setter)("old");
        // The field name differs from row to row, so the message is joined from converted pieces
        // around it.
        const std::string text =
            W1250("Hodnota ").str() + c.field + W1250(" nie je podla wsdl šablóny").str();
        expectFm([&] { (address.*c.setter)(std::string(256, 'x')); }, -507, text);
        expectFm([&] { (address.*c.setter)(""); }, -507, text);
        // 255 characters is the longest text accepted; 256 was refused above.
        EXPECT_NO_THROW((address.*c.setter)(std::string(255, 'x')));
    }
    Address address;
    address.setStreetName("old");
    EXPECT_THROW(address.setStreetName(""), FmException);
    // The check comes before the assignment, so a refused text leaves the old value in place.
    EXPECT_EQ(address.streetName(), "old");
    PhysicalAddress physical;
    expectFm([&] { physical.setCountry(""); }, -507, W1250("Hodnota Country nie je podla wsdl šablóny"));
}

TEST(Location, OtherDescription) {
    // The constructor does the checking, so no Other with an empty or overlong text can exist.
    expectFm([] { Other(""); }, -507, W1250("Lokalizačný Text nezodpovedá xml šablóne"));
    expectFm([] { Other(std::string(256, 'x')); }, -507, W1250("Lokalizačný Text nezodpovedá xml šablóne"));
    Other other("x");
    EXPECT_TRUE(other.isValid());
    EXPECT_EQ(other.kind(), 2);
    EXPECT_EQ(other.tagName(), "ekasa:Other");
    // The description isn't reported as a child; it has to be fetched through text().
    EXPECT_TRUE(other.children().empty());
}

TEST(Location, DestroyedThroughTheBase) {
    std::unique_ptr<Location> location = std::make_unique<PhysicalAddress>();
    // 200 characters don't fit into the small buffer that std::string implementations keep inside
    // the object, so the text sits on the heap and a skipped destructor would show as a leak.
    static_cast<PhysicalAddress&>(*location).setCountry(std::string(200, 'c'));
    location.reset();  // the sanitizer reports a leak if the derived texts survive
}
