/*
 * Writes locations as bill text with locationBillText, compares the exact bytes, and then passes
 * such text to parseBill to see that the same values come back. The expected text opens with ESC
 * G, carries one caret-coded field per line closed by ^k, and ends with ESC e. The last test takes
 * texts that could break this framing and expects an error instead of a bill. Everything runs in
 * memory on newly built locations, so the tests do not depend on each other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/bill/ParsedBill.h"
#include "bridge/core/FmException.h"
#include "bridge/model/LocationBill.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillKind;
using zelvo::bill::parseBill;
using zelvo::bill::PrinterSequences;

using zelvo::core::FmException;
using zelvo::model::locationBillText;

namespace {

const std::string ESC = "\x1B";

// An empty optional argument leaves its setter uncalled, so a later field can be filled alone:
// address("Nitra", "Dlha", "", text) sets the delivery address and no building number.
std::unique_ptr<zelvo::bill::Address> address(const std::string& municipality, const std::string& street,
                                              const std::string& building = "", const std::string& zip = "",
                                              const std::string& registration = "") {
    auto out = std::make_unique<zelvo::bill::Address>();
    out->setMunicipality(municipality);
    out->setStreetName(street);
    if (!building.empty()) out->setBuildingNumber(building);
    if (!zip.empty()) out->setDeliveryAddress(zip);
    if (!registration.empty()) out->setPropertyRegistrationNumber(registration);
    return out;
}

// Coordinates are written with ten decimals, so 17.1077 becomes 17.1077000000. Empty optional
// fields produce no line, and a null location still gives the opening and closing sequences.
TEST(LocationBill, BytesPerKind) {
    auto physical = std::make_unique<zelvo::bill::PhysicalAddress>();
    physical->setMunicipality("Nitra");
    physical->setStreetName("Dlha");
    physical->setCountry("SK");
    const struct {
        const char* name;
        std::unique_ptr<zelvo::bill::Location> location;
        std::string bill;
    } cases[] = {
        {"gps", std::make_unique<zelvo::bill::Gps>(48.1486, 17.1077),
         ESC + "G\r\n^GX48.1486000000^k\r\n^GY17.1077000000^k\r\n" + ESC + "e"},
        {"address, optional fields empty", address(W1250("Košice"), "Hlavna"),
         ESC + "G\r\n^AM" + W1250("Košice").str() + "^k\r\n^ASHlavna^k\r\n" + ESC + "e"},
        {"address, every field", address("Nitra", "Dlha", "5", "94901", "123"),
         ESC + "G\r\n^AMNitra^k\r\n^ASDlha^k\r\n^AB5^k\r\n^AP94901^k\r\n^AN123^k\r\n" + ESC + "e"},
        {"physical address, country left out", std::move(physical),
         ESC + "G\r\n^AMNitra^k\r\n^ASDlha^k\r\n" + ESC + "e"},
        {"other", std::make_unique<zelvo::bill::Other>("na trhu"), ESC + "G\r\n^Ona trhu^k\r\n" + ESC + "e"},
        {"none", nullptr, ESC + "G\r\n" + ESC + "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locationBillText(c.location.get()), c.bill);
    }
}

TEST(LocationBill, ParserReadsWhatIsWritten) {
    const PrinterSequences sequences;
    zelvo::bill::Gps gps(48.1486, -0.5);
    auto parsedGps = parseBill(locationBillText(&gps), sequences);
    ASSERT_EQ(parsedGps->kind(), BillKind::Location);
    // Casting to a reference throws std::bad_cast if the parser built another kind, which fails
    // the test. readGps refers into parsedGps, which has to stay alive while it is read.
    const auto& readGps = dynamic_cast<const zelvo::bill::Gps&>(*parsedGps->location);
    EXPECT_DOUBLE_EQ(readGps.axisX(), 48.1486);
    EXPECT_DOUBLE_EQ(readGps.axisY(), -0.5);

    auto full = address(W1250("Banská Štiavnica"), W1250("Námestie SNP"), "12/A", "96901", "1024");
    auto parsedAddress = parseBill(locationBillText(full.get()), sequences);
    const auto& read = dynamic_cast<const zelvo::bill::Address&>(*parsedAddress->location);
    EXPECT_EQ(read.municipality(), full->municipality());
    EXPECT_EQ(read.streetName(), full->streetName());
    EXPECT_EQ(read.buildingNumber(), "12/A");
    EXPECT_EQ(read.deliveryAddress(), "96901");
    EXPECT_EQ(read.propertyRegistrationNumber(), "1024");

    zelvo::bill::Other other(W1250("stánok pri vchode"));
    auto parsedOther = parseBill(locationBillText(&other), sequences);
    EXPECT_EQ(dynamic_cast<const zelvo::bill::Other&>(*parsedOther->location).text(), other.text());

    auto empty = parseBill(locationBillText(nullptr), sequences);
    EXPECT_EQ(empty->kind(), BillKind::Location);
    EXPECT_EQ(empty->location, nullptr);
}

// A text that could end its field or the bill is refused instead of written unescaped.
TEST(LocationBill, RefusesTextsThatWouldChangeTheBill) {
    // In order: a forged second field, a lone caret, a line break, an ESC e that would end the
    // bill early, and a tab, which is refused although the framing does not use it.
    const std::string texts[] = {"stanok^k^ASinde", "a^b", "riadok\r\ndruhy", "x" + ESC + "e", "tab\tstop"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Each location carries the text in a different field and valid values elsewhere, so a
        // refusal can come from that text alone. Five texts in six locations make 30 expected
        // errors.
        std::vector<std::unique_ptr<zelvo::bill::Location>> locations;
        locations.push_back(std::make_unique<zelvo::bill::Other>(text));
        locations.push_back(address(text, "Dlha"));
        locations.push_back(address("Nitra", text));
        locations.push_back(address("Nitra", "Dlha", text));
        locations.push_back(address("Nitra", "Dlha", "", text));
        locations.push_back(address("Nitra", "Dlha", "", "", text));
        for (const auto& location : locations) {
            try {
                locationBillText(location.get());
                // ADD_FAILURE records the miss and carries on, so one accepted text does not hide
                // the results of the remaining locations.
                ADD_FAILURE() << "written";
            } catch (const FmException& e) {
                EXPECT_EQ(e.code(), -507);
                EXPECT_EQ(std::string(e.what()), W1250("Nesprávne lokalizačné atribúty").str());
            }
        }
    }
}

}  // namespace
