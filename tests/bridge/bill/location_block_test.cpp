/*
 * Checks how the text of a location block turns into an Other, Address or Gps object. Each case
 * feeds a string through a stream to parseLocationBlock and casts the returned base pointer to the
 * expected type. A null pointer means that no location was found, while a broken field raises an
 * exception.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "BillTestSupport.h"
#include "bridge/bill/LocationBlock.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::parseLocationBlock;

using namespace billtest;

namespace {

// The stream ends with this call; the caller owns the returned location.
std::unique_ptr<zelvo::bill::Location> parse(const std::string& text) {
    std::istringstream in(text);
    return parseLocationBlock(in);
}

}  // namespace

TEST(LocationBlock, FreeText) {
    // Text behind the closing ^k is left unread.
    auto location = parse(ESC + "G^Ona trhu^kignored");
    ASSERT_TRUE(location);
    // A cast to a reference throws when the type is wrong, so it checks the kind of location as
    // well.
    EXPECT_EQ(dynamic_cast<zelvo::bill::Other&>(*location).text(), "na trhu");
    EXPECT_EQ(dynamic_cast<zelvo::bill::Other&>(*parse("^O" + std::string(255, 'x') + "^k")).text().size(),
              255u);
    const std::string message = W1250("Lokalizačný Text nezodpovedá xml šablóne");
    expectFm([] { parse("^O^k"); }, -507, message);
    expectFm([] { parse("^O" + std::string(256, 'x') + "^k"); }, -507, message);
    expectFm([] { parse("^Otext"); }, -1003, "CHYBA,Ukoncovacia sekvencia ^k nenajdena");
}

TEST(LocationBlock, Address) {
    auto location = parse(ESC + "G^AMBratislava^k\r\n^ASHlavna^k\r\n");
    auto& address = dynamic_cast<zelvo::bill::Address&>(*location);
    EXPECT_EQ(address.municipality(), "Bratislava");
    EXPECT_EQ(address.streetName(), "Hlavna");
    EXPECT_EQ(address.buildingNumber(), "");
    EXPECT_TRUE(address.isValid());

    auto full = parse("^AMNitra^k^ASDlha^k^AB5^k^AP94901^k^AN123^k^ASKratka^k");
    auto& second = dynamic_cast<zelvo::bill::Address&>(*full);
    // ^AS occurs twice and the later street, Kratka, replaces Dlha.
    EXPECT_EQ(second.streetName(), "Kratka");
    EXPECT_EQ(second.deliveryAddress(), "94901");
    EXPECT_EQ(second.propertyRegistrationNumber(), "123");

    // A bare selector still gives an Address object, so callers have to ask isValid and not just
    // test the pointer.
    EXPECT_FALSE(parse("^A")->isValid());
    expectFm([] { parse("^AM^k"); }, -507, W1250("Hodnota Municipality nie je podla wsdl šablóny"));
    // A stray capital of the field letters starts a field.
    auto stray = parse("^AMNitra^k X Sever^k");
    // X is no field letter and is skipped; the S of Sever is one, which leaves "ever" as the
    // street.
    EXPECT_EQ(dynamic_cast<zelvo::bill::Address&>(*stray).streetName(), "ever");
    expectFm([] { parse("^AMNitra^k Sever"); }, -1003, "CHYBA,Ukoncovacia sekvencia ^k nenajdena");
}

TEST(LocationBlock, Gps) {
    // An axis that isn't given stays at -1. In ^GX^k^GY17.5^k the X field has no number, so the
    // search runs on and takes 17.5 for X, leaving Y unset. A second point ends a number: 48.1.5
    // reads as 48.1.
    const struct {
        std::string text;
        double x, y;
    } cases[] = {
        {"^GX48,1512^k\r\n^GY17.1077^k", 48.1512, 17.1077},
        {"^GX48.15^k", 48.15, -1.0},
        {"^GX48.1.5^k", 48.1, -1.0},
        {"^G", -1.0, -1.0},
        {"^GX^k^GY17.5^k", 17.5, -1.0},
        {"^GY1^kY2^k", -1.0, 2},
    };
    for (const auto& c : cases) {
        auto location = parse(c.text);
        auto& gps = dynamic_cast<zelvo::bill::Gps&>(*location);
        EXPECT_DOUBLE_EQ(gps.axisX(), c.x) << c.text;
        EXPECT_DOUBLE_EQ(gps.axisY(), c.y) << c.text;
    }
    expectFm([] { parse("^GX-^k"); }, -1003, "Cislo v blocku nenajdene");
}

TEST(LocationBlock, Selectors) {
    // An unknown letter after a caret is skipped and the search goes on.
    auto other = parse("^Z^Otext^k");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->kind(), 2);
    // The second caret is used up as the letter of the first, so the O no longer has a caret of
    // its own.
    EXPECT_FALSE(parse("^^Otext^k"));
    EXPECT_FALSE(parse("no selector"));
    EXPECT_FALSE(parse("text^"));
    // The first selector wins; the GPS block after it is ignored.
    EXPECT_EQ(parse("^Oa^k^GX1^k")->kind(), 2);
}

TEST(LocationBlock, ReadsFromTheStartAndNotFromAFailedStream) {
    std::istringstream in("^Oplace^k");
    // Takes the caret off the stream, so the block can be found only if the parser goes back to
    // the start.
    in.get();
    EXPECT_TRUE(parseLocationBlock(in));
    std::istringstream failed("^Oplace^k");
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(parseLocationBlock(failed));
}
