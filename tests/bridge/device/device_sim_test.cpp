// The device client over the real KovlinkDLL against the simulated PPEKK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/bridge/device/SimClientTest.h"

using zelvo::bill::BillNumber;

namespace {

using Strings = std::vector<std::string>;

class DeviceSimTest : public device_test::SimClientTest {
  protected:
    void SetUp() override {
        SimClientTest::SetUp();
        client->open();
    }
};

TEST_F(DeviceSimTest, VariableReadsAndRecords) {
    // Counting after the name, field 5 is the state (34) and field 7 is "115". The line end that
    // follows it must not appear in the result.
    sim.variable("F11", "F11;1;2;3;4;34;6;115\r\n");
    sim.variable("E31", "E31;SN42;12345678;2020123456;88812345678901;SK2020123456");
    sim.variable("F92", "F92;1;0;0;1;0;0");
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->getPpekState(), 34);
    EXPECT_EQ(client->getF11Field7(), "115");
    const zelvo::device::FmInfo info = client->getFmInfo();
    EXPECT_EQ(info.chduSerialNumber, "SN42");
    EXPECT_EQ(info.icDph, "SK2020123456");
    EXPECT_EQ(client->getStatusFlags(), (std::array<bool, 6>{true, false, false, true, false, false}));
    EXPECT_EQ(received(), (Strings{"146:F11", "146:F11", "146:E31", "146:F92"}));
}

TEST_F(DeviceSimTest, RefusedCommandsMapToTheirErrors) {
    // 0x2B is 43 in decimal, the form in which received() prints it.
    sim.refuse(0x2B, 150);  // destroyParagon
    try {
        // A try block instead of EXPECT_THROW, since the code and the full message are checked
        // too. ADD_FAILURE covers the case where nothing is thrown.
        client->destroyParagon();
        ADD_FAILURE() << "no error";
    } catch (const zelvo::core::EKasaSpecificError& e) {
        EXPECT_EQ(e.code(), 150);
        EXPECT_STREQ(
            e.what(),
            "KovlinkDLL invalid response code: 150 on request: destroyParagon(1,0,Ukoncenie blocku)");
    }
    EXPECT_EQ(received().back(), "43:0,Ukoncenie blocku");
}

TEST_F(DeviceSimTest, StateRefusalCancelsTheReceiptThroughTheLibrary) {
    // The state field is 4 this time.
    sim.variable("F11", "F11;1;2;3;4;4;6;115");
    sim.refuse(0x2B, 52);  // the cancel is refused too: the recovery ends with the state error
    sim.refuse(0x22, 52);
    zelvo::device::Action action("paragonEnd", zelvo::device::kovlink().paragonEnd, config->devNum,
                                 config->rowNum, 0);
    EXPECT_THROW(client->execute(action), zelvo::core::InvalidStateError);
    // The refused end (0x22 is 34) leads to a state read, a cancel and, once that is refused as
    // well, another state read before the error reaches the caller.
    EXPECT_EQ(received(), (Strings{"34:0,0", "146:F11", "43:0,Ukoncenie blocku", "146:F11"}));
}

TEST_F(DeviceSimTest, ReceiptSequence) {
    sim.variable("E7G", "E7G;Uhradene");
    client->paragonBegin(0, 1);
    client->setEmail("jan@firma.sk");
    client->itemSale("Rozok", BillNumber(-0.12), 'A', BillNumber(1), BillNumber(-0.12), "kusy");
    client->subTotalDiscount("Zlava na cely nakup", BillNumber(-0.02), 'A');
    client->payment(16, 0.0, 0.0);
    client->paragonEnd();
    // Negative amounts arrive without their sign, so -0.12 becomes 0.12. Texts are fitted to their
    // fields: "kusy" is cut to "kus", the discount name to 17 characters, and "Uhradene" is padded
    // to 10. Beginning the receipt sends two commands, and the payment first reads E7G for its
    // text.
    EXPECT_EQ(received(), (Strings{"213:2,1,40,2", "32:0,0,1,0,0,0", "167:jan@firma.sk",
                                   "36:0,Rozok,0.12,A,1.00,0.12,kus", "44:0,Zlava na cely nak,0,0.02,A",
                                   "146:E7G", "48:0,16,0.00,0,0,Uhradene  ", "34:0,0"}));
}

}  // namespace
