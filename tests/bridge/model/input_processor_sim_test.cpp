// One receipt bill through the receipt input processor, KovlinkDLL and the simulated PPEKK.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bill/ParsedBill.h"
#include "bridge/model/QorvInputProcessor.h"
#include "tests/bridge/device/SimClientTest.h"

using zelvo::bill::parseBill;
using zelvo::bill::PrinterSequences;

using zelvo::model::QorvInputProcessor;
namespace {

using Strings = std::vector<std::string>;

using ProcessorSimTest = device_test::SimClientTest;

// Sends one raw bill text through the parser, the input processor and the device client to a
// simulated PPEKK, then compares the full list of commands that arrived there. The sim's variables
// are set first because the processing reads them on its way: 151 before the opening, F11 before
// the buyer and before each 49 line, a tender name just before its use. The list is compared as
// one ordered whole, so an added, dropped or moved command fails the test.
TEST_F(ProcessorSimTest, SaleBillReachesThePpekkInOrder) {
    sim.variable("151", "151;0;0;0");
    sim.variable("F11", "F11;1;2;3;4;4;6;200");
    sim.variable("E71", "E71;Hotovost");
    sim.variable("E7G", "E7G;Uhradene");
    // The literal is split after some \x1B because a hex escape swallows the hex digits that
    // follow it: joined to b, e, 1 or 2 it would become another character. The items make 10 x
    // 0.12 + 1.50 = 2.70 and the payments 5.00 - 2.30 = 2.70, the single sum in the breakdown.
    const std::string bill =
        "\x1B"
        "b^c112345678^k\r\n"
        "^DRozok^k^J0,12^k^Q10^k^Mks^k\x1B"
        "1NNN 1,20\r\n"
        "Akcia\r\n"
        "^DKava^k^J1,50^k^Q1^k^Mks^k\x1B"
        "2NNN 1,50\r\n"
        "\x1Bk 2,70\r\n"
        "\x1BP1 5,00\r\n"
        "\x1BP1 -2,30\r\n"
        "Dakujeme\r\n"
        "\x1B"
        "e";
    auto parsed = parseBill(bill, PrinterSequences());
    ASSERT_TRUE(parsed->receipt);

    // At width 40 the heading is 22 fixed characters and 18 dashes. The line feed that ends header
    // and footer adds no empty line.
    QorvInputProcessor(client.get(), 40).process(*parsed->receipt, "Predajna\n", "Dovidenia\n");

    // 146 variable read, 213 barcode parameters, 32 open, 49 line in the document, 50 non-fiscal line,
    // 203 buyer, 36 sale, 48 payment, 34 close. The second payment line of tender 1 prints nothing.
    EXPECT_EQ(received(), (Strings{"146:151",
                                   "213:2,1,40,2",
                                   "32:0,0,1,0,0,0",
                                   "146:F11",
                                   "49:0,Predajna",
                                   "146:F11",
                                   "203:12345678,1",
                                   "36:0,Rozok,1.20,A,10,0.12,ks ",
                                   "50:0,Akcia",
                                   "36:0,Kava,1.50,B,1,1.50,ks ",
                                   "146:E7G",
                                   "48:0,16,0.00,0,0,Uhradene  ",
                                   "146:F11",
                                   "49:0,~1B~47~01-- ROZPIS PLATIDIEL   ------------------~1B~47~00",
                                   "146:E71",
                                   "146:F11",
                                   "49:0,Hotovost                           2.70",
                                   "146:F11",
                                   "49:0,----------------------------------------",
                                   "146:F11",
                                   "49:0,Dakujeme",
                                   "146:F11",
                                   "49:0,Dovidenia",
                                   "34:0,0"}));
}

}  // namespace
