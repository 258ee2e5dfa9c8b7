// Location bills on the bill road: from the location form or a point-of-sale program to the PPEKK.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BufferBillLoader;

using zelvo::core::FmException;

namespace {

using zelvo::model::ZelvoModel;
using Strings = std::vector<std::string>;

const std::string ESC = "\x1B";
const std::string kRefused = W1250("Nesprávne lokalizačné atribúty");

// Runs the tests with open intake against a simulated PPEKK. SetUp counts the commands already
// received once the model is up, so locationCommands() leaves out the traffic of the start.
class LocationModelTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        model = makeModel();
        model->setListening(true);
        before = sim.commands().size();
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    void runText(const std::string& text) {
        model->onBill(std::make_unique<BufferBillLoader>(std::string(text)));
        model->joinWorker();
    }
    // A true from saveLocation means the location was taken, not that the PPEKK accepted it. The
    // outcome comes from the worker, so results are read after joinWorker().
    void save(const zelvo::bill::Location* location) {
        EXPECT_TRUE(model->saveLocation(location));
        model->joinWorker();
    }
    // The location commands the PPEKK received, as "fields".
    Strings locationCommands() const {
        // Codes come out in decimal with the fields joined by commas: code 0xCC with the fields
        // "2" and "na trhu" becomes "204:2,na trhu".
        Strings out;
        const auto commands = sim.commands();
        for (std::size_t k = before; k < commands.size(); ++k) {
            const auto& c = commands[k];
            if (c.code == 0x92) continue;  // variable reads
            std::string line;
            for (std::size_t i = 0; i < c.fields.size(); ++i) line += (i ? "," : "") + c.fields[i];
            out.push_back(std::to_string(c.code) + ":" + line);
        }
        return out;
    }
    std::int16_t infoCode() const { return static_cast<std::int16_t>(std::stoi(infoText())); }

    std::unique_ptr<ZelvoModel> model;
    std::size_t before = 0;
};

// The first field of command 204 tells the kind: 0 for GPS, 1 for an address, 2 for other text.
TEST_F(LocationModelTest, LocationsReachThePpekk) {
    const zelvo::bill::Gps gps(48.1486, 17.1077);
    save(&gps);
    EXPECT_EQ(locationCommands(), Strings{"204:0,48.1486000000,17.1077000000"});
    EXPECT_EQ(infoCode(), 1);
    EXPECT_EQ(shown, (std::vector<std::int16_t>{1}));

    // The PPEKK takes "1" for the number, sub-number and postal code the address does not give.
    zelvo::bill::Address address;
    address.setMunicipality("Nitra");
    address.setStreetName("Dlha");
    before = sim.commands().size();
    save(&address);
    EXPECT_EQ(locationCommands(), Strings{"204:1,Nitra,Dlha,1,1,1"});

    // A point-of-sale program's own location bill.
    before = sim.commands().size();
    runText(ESC + "G\r\n^Ona trhu^k\r\n" + ESC + "e");
    EXPECT_EQ(locationCommands(), Strings{"204:2,na trhu"});
    EXPECT_EQ(infoCode(), 1);
}

// Four inputs end in -507 with no command sent: a GPS bill without Y, an empty bill, a null
// pointer and an X of -1.0. save() still expects true for the last two, since these refusals are
// reported as a result and not by the return value.
TEST_F(LocationModelTest, MissingOrInvalidLocationSendsNothing) {
    const zelvo::bill::Gps onTheLimit(-1.0, 17.1);
    const std::string bills[] = {
        ESC + "G\r\n^GX48.1^k\r\n" + ESC + "e",  // no Y
        ESC + "G\r\n" + ESC + "e",               // no block
    };
    for (const std::string& bill : bills) runText(bill);
    save(nullptr);
    save(&onTheLimit);
    EXPECT_EQ(locationCommands(), Strings{});
    EXPECT_EQ(shown, (std::vector<std::int16_t>{-507, -507, -507, -507}));
    EXPECT_EQ(infoCode(), -507);
    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "error -507 " + kRefused), 4);
}

TEST_F(LocationModelTest, DeviceRefusalReachesTheResultWithTheDevicesCode) {
    const zelvo::bill::Other other("stanok");
    sim.refuse(204, 150);
    save(&other);
    EXPECT_EQ(infoCode(), 150);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front().first, 150);

    // A PPEKK error: logged as the response code, reported with the PPEKK's own number.
    sim.refuse(204, 253);
    // Response 253 makes the model report the number held in variable B51, here 46, whereas the
    // 150 above was passed on as it came.
    sim.variable("B51", "B51;46");
    save(&other);
    EXPECT_EQ(infoCode(), 46);
    // The log still holds the 150 of the first save, so 253 is searched for instead of expected at
    // the front.
    const auto codes = log.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 253), codes.end());
}

// Closed intake is not the same as a refused location: saveLocation returns false and no result is
// shown, not even an error.
TEST_F(LocationModelTest, ClosedIntakeDropsTheLocation) {
    model->setListening(false);
    const zelvo::bill::Gps gps(48.1486, 17.1077);
    EXPECT_FALSE(model->saveLocation(&gps));
    model->joinWorker();
    EXPECT_EQ(locationCommands(), Strings{});
    EXPECT_TRUE(shown.empty());
}

TEST_F(LocationModelTest, TextThatWouldChangeTheBillIsRefusedAtOnce) {
    const zelvo::bill::Other other("stanok^k^ASinde");
    try {
        // The text is refused on the calling thread, so the exception reaches the caller directly
        // and the intake stays open for the next bill.
        model->saveLocation(&other);
        ADD_FAILURE() << "saved";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -507);
    }
    model->joinWorker();
    EXPECT_EQ(locationCommands(), Strings{});
    EXPECT_TRUE(model->isAccepting());
}

}  // namespace
