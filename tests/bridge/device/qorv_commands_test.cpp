// Every command wrapper: the exact export call and arguments it makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "tests/bridge/device/ClientTestSupport.h"

using zelvo::bill::BillNumber;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace {

using device_test::ClientTest;
using Strings = std::vector<std::string>;

// One row of a table: run issues commands on the fixture's client, after changing the settings
// where the case needs it, and calls is the complete list of export calls that must follow, in
// order.
struct CommandCase {
    // Becomes part of the test's name through the lambda that closes each table, so it must be
    // unique in its table and free of blanks and dashes.
    const char* name;
    std::function<void(QorvClient&, QorvConfig&)> run;
    Strings calls;
};

// gtest finds this through the namespace of CommandCase; without it a failing row would be shown
// as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class Commands : public ClientTest, public ::testing::WithParamInterface<CommandCase> {
  protected:
    // The base set-up comes first, then the answers that some rows read back: tender names in E71
    // and E7G, the state in F11, whose last field 34 sends a line to printAnnouncement. The tender
    // number is one character in these codes, with A for 10, so 16 is G.
    void SetUp() override {
        ClientTest::SetUp();
        fake.setVariable("E71", "E71;Hotovost");
        fake.setVariable("E7G", "E7G;" + W1250("Uhradené").str());
        fake.setVariable("F11", "F11;1;2;3;4;34");
    }
};

// Comparing the whole list also catches a wrong order or a call too many, such as a second read of
// a tender name.
TEST_P(Commands, SendExactly) {
    GetParam().run(*client, *config);
    EXPECT_EQ(fake.takeCalls(), GetParam().calls);
}

// tm counts months from 0 and years from 1900, so 2 is March and 124 is 2024. The export gets day,
// month, year and time run together with leading zeros: 05032024143005.
std::tm march5() {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 124;
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_sec = 5;
    return t;
}

// Made with the same literal as the E7G answer in SetUp, so expected and sent names agree byte for
// byte.
const std::string kUhradene = W1250("Uhradené");

// The leading 1 is the device number from the settings. A seller id is cut to 12 characters. In
// the address an empty third, fourth or fifth part is sent as 1, while an empty town or street
// stays empty and a single blank counts as filled. Coordinates keep six significant digits:
// 48.148598 becomes 48.1486. Printer types are translated before sending: 6 gives 45, and the
// unknown 12 falls back to 9.
INSTANTIATE_TEST_SUITE_P(
    Settings, Commands,
    ::testing::Values(
        CommandCase{"ClientId",
                    [](QorvClient& c, QorvConfig&) { c.setClientID("2020123456", 2); },
                    {"setClientID(1,2020123456,2)"}},
        CommandCase{"SellerIdCutTo12",
                    [](QorvClient& c, QorvConfig&) { c.setSellerId("SK1234567890123", '1'); },
                    {"setSellerID(1,SK1234567890,1)"}},
        CommandCase{"SellerIdShort",
                    [](QorvClient& c, QorvConfig&) { c.setSellerId("12345", '0'); },
                    {"setSellerID(1,12345,0)"}},
        CommandCase{"V48", [](QorvClient& c, QorvConfig&) { c.setV48(true); }, {"setV48(1,Hulin382,\x01)"}},
        CommandCase{"CorrectionWithEmptyCode",
                    [](QorvClient& c, QorvConfig&) { c.opravaDokladu(""); },
                    {"opravaDokladu(1,)"}},
        CommandCase{"InvoiceNumber",
                    [](QorvClient& c, QorvConfig&) { c.setInvoiceNumber("FA2024/7"); },
                    {"setInvoiceNumber(1,FA2024/7)"}},
        CommandCase{"Gps",
                    [](QorvClient& c, QorvConfig&) { c.setLocationGps(48.148598, 17.107748); },
                    {"setLocationGPS(1,48.1486,17.1077)"}},
        CommandCase{"AddressEmptyPartsBecomeOne",
                    [](QorvClient& c, QorvConfig&) { c.setLocationAddress("Nitra", "Dlha", "12", "", ""); },
                    {"setLocationAddress(1,Nitra,Dlha,12,1,1)"}},
        CommandCase{"AddressEmptyTownAndStreetStay",
                    [](QorvClient& c, QorvConfig&) { c.setLocationAddress("", "", "", " ", "94901"); },
                    {"setLocationAddress(1,,,1, ,94901)"}},
        CommandCase{"OtherLocation",
                    [](QorvClient& c, QorvConfig&) { c.setLocationOther("Stanok 4"); },
                    {"setLocationOther(1,Stanok 4)"}},
        CommandCase{"EscapeSequence",
                    [](QorvClient& c, QorvConfig&) { c.setEscSeq("~1B~70~00"); },
                    {"setEscapeSequence(1,~1B~70~00)"}},
        CommandCase{"Parameter",
                    [](QorvClient& c, QorvConfig&) { c.setParameter(0, 1); },
                    {"setParameter(1,Hulin382,0,1)"}},
        CommandCase{"IssuedParagon",
                    [](QorvClient& c, QorvConfig&) { c.printIssuedParagon(12, march5()); },
                    {"printIssuedParagon(1,12,05032024143005)"}},
        CommandCase{"PrintUnsent",
                    [](QorvClient& c, QorvConfig&) { c.printUnsentSFPacket(); },
                    {"printUnsentSFSpackets(1)"}},
        CommandCase{"SendUnsent",
                    [](QorvClient& c, QorvConfig&) { c.sendUnsentSFPacket(); },
                    {"sendUnsentSFSpacket(1)"}},
        CommandCase{"PrinterTypeSix",
                    [](QorvClient& c, QorvConfig&) { c.setPrinterType(6); },
                    {"setPrinterType(1,Hulin382,45,2)"}},
        CommandCase{"PrinterTypeUnknown",
                    [](QorvClient& c, QorvConfig&) { c.setPrinterType(12); },
                    {"setPrinterType(1,Hulin382,9,2)"}},
        CommandCase{"Pchdu",
                    [](QorvClient& c, QorvConfig&) { c.setPCHDU("COM3", 115200); },
                    {"setPCHDU(1,0,COM3:115200)"}},
        CommandCase{"DeviceNumberFromSettings",
                    [](QorvClient& c, QorvConfig& cfg) {
                        // The client was built before this assignment, yet the call must carry -2:
                        // the number is taken from the settings when the command runs.
                        cfg.devNum = -2;
                        c.repeatParagon();
                    },
                    {"repeatParagon(-2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Item amounts go out as text with two decimals and no sign, so -12.5 becomes 12.50; down
// payments, vouchers and payments send plain numbers such as 12.25 or 5. A sale has the order
// total, VAT letter, quantity, unit price: 3.00 is 0.50 times 6.00.
INSTANTIATE_TEST_SUITE_P(
    Receipt, Commands,
    ::testing::Values(
        CommandCase{"Email",
                    [](QorvClient& c, QorvConfig&) { c.setEmail("jan@firma.sk"); },
                    {"setEmail(1,jan@firma.sk)"}},
        CommandCase{"BeginSendsBarcodeParametersFirst",
                    [](QorvClient& c, QorvConfig&) { c.paragonBegin(3, 1); },
                    {"setBCparm(1,2,1,40,2)", "paragonBegin(1,0,3,1,0,0,0)"}},
        CommandCase{"BeginWithGraphicHeader",
                    [](QorvClient& c, QorvConfig& cfg) {
                        // The expected call shows where the two settings land: rowNum right after
                        // the device number, graphicHeader at the very end.
                        cfg.graphicHeader = 1;
                        cfg.rowNum = 2;
                        c.paragonBegin(0, 1);
                    },
                    {"setBCparm(1,2,1,40,2)", "paragonBegin(1,2,0,1,0,0,1)"}},
        CommandCase{"EndAlwaysWithoutGraphicHeader",
                    [](QorvClient& c, QorvConfig& cfg) {
                        // Switched on so that the 0 at the end of paragonEnd proves something:
                        // closing does not pass this setting on.
                        cfg.graphicHeader = 1;
                        c.paragonEnd();
                    },
                    {"paragonEnd(1,0,0)"}},
        CommandCase{"SaleWithoutSignsAndShortUnit",
                    [](QorvClient& c, QorvConfig&) {
                        c.itemSale("Rozok", BillNumber(-12.5), 'A', BillNumber(1), BillNumber(-12.5), "kusy");
                    },
                    {"itemSale_str(1,0,Rozok,12.50,A,1.00,12.50,kus)"}},
        CommandCase{"UnitFirstWord",
                    [](QorvClient& c, QorvConfig&) {
                        c.itemSale("Syr", BillNumber(3), 'B', BillNumber(0.5), BillNumber(6), "k g");
                    },
                    {"itemSale_str(1,0,Syr,3.00,B,0.50,6.00,k)"}},
        CommandCase{"UnitAfterBlanks",
                    [](QorvClient& c, QorvConfig&) {
                        // Shows the order of two steps. The cut to three characters comes first
                        // and leaves two blanks and k, and the word taken from that is k. Picking
                        // the word first would give kg.
                        c.itemSale("Syr", BillNumber(3), 'B', BillNumber(0.5), BillNumber(6), "  kg");
                    },
                    {"itemSale_str(1,0,Syr,3.00,B,0.50,6.00,k)"}},
        CommandCase{"UnitPriceNeverGiven",
                    [](QorvClient& c, QorvConfig&) {
                        // A BillNumber built without a value becomes an empty argument, not 0.00,
                        // and its comma keeps the unit in place.
                        c.itemSale("Syr", BillNumber(3), 'B', BillNumber(1), BillNumber(), "ks");
                    },
                    {"itemSale_str(1,0,Syr,3.00,B,1.00,,ks)"}},
        CommandCase{"EmptyUnit",
                    [](QorvClient& c, QorvConfig&) {
                        c.itemNegative("Vratka", BillNumber(-1), 'C', BillNumber(1), BillNumber(-1), "");
                    },
                    {"itemNegative_str(1,0,Vratka,1.00,C,1.00,1.00,)"}},
        CommandCase{"Return",
                    [](QorvClient& c, QorvConfig&) {
                        // The document number stands before the unit in the wrapper but after it
                        // in the export.
                        c.itemReturn("Mlieko", BillNumber(-5), 'B', BillNumber(-2), BillNumber(2.5), "O-123",
                                     "ks");
                    },
                    {"itemReturn_str(1,0,Mlieko,5.00,B,2.00,2.50,ks,O-123)"}},
        CommandCase{"FixTakesQuantitySecondAndTotalFourth",
                    [](QorvClient& c, QorvConfig&) {
                        // Unlike itemSale and itemReturn, itemFix takes the quantity where they
                        // take the total. Quantity 2 times unit price 2.5 makes 5, so the export
                        // still gets total, letter, quantity, unit price.
                        c.itemFix("Mlieko", BillNumber(2), 'A', BillNumber(5), BillNumber(2.5), "O-9", "ks");
                    },
                    {"itemVoid_str(1,0,Mlieko,5.00,A,2.00,2.50,ks,O-9)"}},
        CommandCase{"DiscountDescriptionCutTo17",
                    [](QorvClient& c, QorvConfig&) {
                        // Exactly 17 characters, so it passes whole; the next text has 19 and
                        // loses its last two, which makes both calls alike.
                        c.subTotalDiscount("Zlava na cely nak", BillNumber(-1.5), 'A');
                        c.subTotalDiscount("Zlava na cely nakup", BillNumber(-1.5), 'A');
                    },
                    {"subTotalDiscount_str(1,0,Zlava na cely nak,0,1.50,A)",
                     "subTotalDiscount_str(1,0,Zlava na cely nak,0,1.50,A)"}},
        CommandCase{"DownPaymentAbsoluteValues",
                    [](QorvClient& c, QorvConfig&) {
                        c.deductDownPayment("Zaloha", BillNumber(-1), 'A', BillNumber(-12.25));
                    },
                    {"deductDownPayment(1,Zaloha,1,A,12.25)"}},
        CommandCase{
            "VoucherTitleIsPoukaz",
            [](QorvClient& c, QorvConfig&) { c.redeemVoucher("V-77", BillNumber(-1), 'A', BillNumber(-5)); },
            {"redeemVoucher(1,Poukaz,1,A,5,V-77)"}},
        CommandCase{"PaymentTender16",
                    [](QorvClient& c, QorvConfig&) { c.payment(16, 0.0, 0.0); },
                    {"getVariableResultObject(1,E7G,obj)", "payment(1,0,16,0,0,0," + kUhradene + ")"}},
        CommandCase{"PaymentAbsoluteAmounts",
                    [](QorvClient& c, QorvConfig&) {
                        // The third argument is sent ahead of the second and without its sign. The
                        // second payment finds Hotovost in the client's cache, so one read serves
                        // both.
                        c.payment(1, 20.0, -15.5);
                        c.payment(1, 20.0, 15.5);
                    },
                    {"getVariableResultObject(1,E71,obj)", "payment(1,0,1,15.5,20,0,Hotovost)",
                     "payment(1,0,1,15.5,20,0,Hotovost)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// printAnnouncement cuts the text to the given width and printAnnouncementNF to one less: 45
// letters at width 40 leave 40 and 39. printTextLine looks for a barcode first: ^b, a type digit,
// then the data, with a ^k needed somewhere in the line. Such a line goes to printBC without a
// read of F11, and the text around the code is dropped. For other lines true selects the NF call
// and false lets F11 decide.
INSTANTIATE_TEST_SUITE_P(
    Text, Commands,
    ::testing::Values(
        CommandCase{"FiscalLineCutToWidth",
                    [](QorvClient& c, QorvConfig&) { c.printAnnouncement(std::string(45, 'a'), 40); },
                    {"printAnnouncement(1,0," + std::string(40, 'a') + ")"}},
        CommandCase{"NonFiscalLineOneShorter",
                    [](QorvClient& c, QorvConfig&) { c.printAnnouncementNF(std::string(45, 'a'), 40); },
                    {"printAnnouncementNF(1,0," + std::string(39, 'a') + ")"}},
        CommandCase{
            "EscapesTakeNoWidth",
            [](QorvClient& c, QorvConfig&) { c.printAnnouncement("~1B~47~01" + std::string(40, 'b'), 40); },
            {"printAnnouncement(1,0,~1B~47~01" + std::string(40, 'b') + ")"}},
        CommandCase{"ControlCharactersRemoved",
                    [](QorvClient& c, QorvConfig&) {
                        // Line ends are removed, but the emptied line is still sent, so blank
                        // lines are not lost.
                        c.printTextLine("\r\n", 40, true);
                        c.printTextLine("a\tb", 40, true);
                    },
                    {"printAnnouncementNF(1,0,)", "printAnnouncementNF(1,0,ab)"}},
        CommandCase{
            "Barcode", [](QorvClient& c, QorvConfig&) { c.printBC(5, "ABC123"); }, {"printBC(1,5,ABC123)"}},
        CommandCase{"BarcodeLine",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("^b5ABC123^k", 40, false); },
                    {"printBC(1,5,ABC123)"}},
        CommandCase{"BarcodeLineDropsTheRest",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("12.50 ^b7XY^k tail", 40, true); },
                    {"printBC(1,7,XY)"}},
        CommandCase{"BarcodeEndBeforeTheType",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("^k^b5AB", 40, true); },
                    {"printBC(1,5,AB)"}},
        CommandCase{"NoBarcodeEndIsText",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("^b5AB", 40, true); },
                    {"printAnnouncementNF(1,0,^b5AB)"}},
        CommandCase{"BarcodeMarkAtTheEndIsText",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("x^ky^b", 40, true); },
                    {"printAnnouncementNF(1,0,x^ky^b)"}},
        CommandCase{"FiscalStateLine",
                    [](QorvClient& c, QorvConfig&) { c.printTextLine("Polozka", 40, false); },
                    {"getVariableResultObject(1,F11,obj)", "printAnnouncement(1,0,Polozka)"}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Reports, Commands,
    ::testing::Values(
        CommandCase{"ZReport", [](QorvClient& c, QorvConfig&) { c.printZReport(); }, {"printReport(1,Z,4)"}},
        CommandCase{"XReport", [](QorvClient& c, QorvConfig&) { c.printXReport(); }, {"printReport(1,X,4)"}},
        CommandCase{"ZReportAfterSummary",
                    [](QorvClient& c, QorvConfig&) { c.printZReportAfterSummary(); },
                    {"printReport(1,Z,5)"}},
        CommandCase{
            "RepeatParagon", [](QorvClient& c, QorvConfig&) { c.repeatParagon(); }, {"repeatParagon(1)"}},
        CommandCase{"JournalCopy",
                    [](QorvClient& c, QorvConfig&) { c.printJournalStructU("O-1-2"); },
                    {"printJournalStructU(1,O-1-2)"}},
        CommandCase{"IdsCutTo11",
                    [](QorvClient& c, QorvConfig&) {
                        c.getParagonIDs("1234567890123");
                        c.getParagonIDs("1234567890");
                    },
                    {"getParagonIDs(1,4,12345678901,,192)", "getParagonIDs(1,4,1234567890,,192)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// deposit and withdraw share one export. The argument after the title, 0 or 1, carries the
// direction, and the amount is sent as an absolute value. Lists of rates or tenders become one
// call per entry, in list order.
INSTANTIATE_TEST_SUITE_P(
    Money, Commands,
    ::testing::Values(
        CommandCase{"Deposit",
                    [](QorvClient& c, QorvConfig&) { c.deposit(16, -120.5); },
                    {"depositeInDrawer(1,0,Vklad do pokladne,0,120.5,16)"}},
        CommandCase{"WithdrawDropsTheSign",
                    [](QorvClient& c, QorvConfig&) {
                        c.withdraw(16, 120.5);
                        c.withdraw(16, -120.5);
                    },
                    {"depositeInDrawer(1,0,Vyber z pokladne,1,120.5,16)",
                     "depositeInDrawer(1,0,Vyber z pokladne,1,120.5,16)"}},
        CommandCase{"VatRates",
                    [](QorvClient& c, QorvConfig&) {
                        // The position picks the letter, A to E. The last argument does not follow
                        // from the rate: C and D both have rate 0 but get 3 and 0.
                        c.setVatRates({20, 10, 0, 0, 0});
                    },
                    {"setVAT(1,Hulin382,A,20,1)", "setVAT(1,Hulin382,B,10,2)", "setVAT(1,Hulin382,C,0,3)",
                     "setVAT(1,Hulin382,D,0,0)", "setVAT(1,Hulin382,E,0,0)"}},
        CommandCase{"TenderNamesSkipEmptyAndX",
                    [](QorvClient& c, QorvConfig&) {
                        // A tender's number is its position plus one, and skipped entries do not
                        // close the gap: x at index 3 is sent as 4. An exact X is skipped like an
                        // empty entry, lower-case x is not. Tender 16 follows with its fixed name.
                        c.setTenderNames({"Hotovost", "X", "", "x", "XX", "", "", ""});
                    },
                    {"setPaymentType2(1,Hotovost,1,0.01,1)", "setPaymentType2(1,x,4,0.01,1)",
                     "setPaymentType2(1,XX,5,0.01,1)", "setPaymentType2(1," + kUhradene + ",16,0.01,1)"}},
        CommandCase{"VatPayer",
                    [](QorvClient& c, QorvConfig&) {
                        // The flag is inverted on the way: true sends 0, false sends 1.
                        c.setVatPayer(true);
                        c.setVatPayer(false);
                    },
                    {"setParameter(1,Hulin382,0,0)", "setParameter(1,Hulin382,0,1)"}},
        CommandCase{"AuthPasswordFirstToTheExport",
                    [](QorvClient& c, QorvConfig&) { c.setAuth("/data/auth.xml", "tajne"); },
                    {"setAutKey(1,tajne,/data/auth.xml)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Passwords reach the export but never an error text.
TEST_F(ClientTest, PasswordsAreMaskedInErrors) {
    // Result code 7 counts as a refusal, which the client turns into an exception. Scripts go by
    // the export's name, while the error texts carry the wrapper's, so setAutKey shows up as
    // setAuth.
    fake.script("setV48", {7});
    fake.script("setAutKey", {7});
    fake.script("setVAT", {7});
    const std::vector<std::function<void()>> commands = {[this] { client->setV48(false); },
                                                         [this] { client->setAuth("/a.xml", "tajne"); },
                                                         [this] { client->setVat('A', 20, 1); }};
    Strings texts;
    for (const auto& command : commands) {
        try {
            // A command that does not throw adds no text, so the list comes out short and the
            // comparison below fails.
            command();
        } catch (const zelvo::core::Error& e) {
            texts.push_back(e.what());
        }
    }
    // The mask has a fixed length of five asterisks, so it does not reveal how long the password
    // is. Other arguments stay readable.
    EXPECT_EQ(texts, (Strings{"KovlinkDLL invalid response code: 7 on request: setV48(1,*****,0)",
                              "KovlinkDLL invalid response code: 7 on request: setAuth(1,*****,/a.xml)",
                              "KovlinkDLL invalid response code: 7 on request: setVat(1,*****,A,20,1)"}));
}

// With false as last argument the client asks the device for its state, the last field of F11. The
// values 20 and 0 are samples of states that select the NF call.
TEST_F(ClientTest, TextLineInsideTheFiscalDocumentOnlyInStates4_10_34) {
    for (const auto& [state, command] :
         std::vector<std::pair<std::string, std::string>>{{"4", "printAnnouncement"},
                                                          {"10", "printAnnouncement"},
                                                          {"34", "printAnnouncement"},
                                                          {"20", "printAnnouncementNF"},
                                                          {"0", "printAnnouncementNF"}}) {
        fake.setVariable("F11", "F11;1;2;3;4;" + state);
        client->printTextLine("Text", 40, false);
        // The read of F11 is recorded too and comes first, so the print call is the last entry.
        EXPECT_EQ(fake.takeCalls().back(), command + "(1,0,Text)") << state;
    }
}

TEST_F(ClientTest, PrinterTypeIsStoredOnlyAfterTheDeviceAccepted) {
    for (int type = 0; type <= 10; ++type) {
        // The index is the printer type. Several types share a code, such as 5, 6 and 9 with 45,
        // so the code sent does not tell the type.
        static const int codes[] = {9, 9, 0, 33, 44, 45, 45, 9, 9, 45, 9};
        EXPECT_EQ(zelvo::device::printerCode(type), codes[type]) << type;
    }
    client->setPrinterType(6);
    EXPECT_EQ(config->printerType, 6);
    // The refused type 3 must not reach the settings. If it were stored before the call, 3 would
    // remain there after the exception instead of 6.
    fake.script("setPrinterType", {7});
    EXPECT_THROW(client->setPrinterType(3), zelvo::core::InvalidResponseError);
    EXPECT_EQ(config->printerType, 6);
}

// The opposite order to setPrinterType: port and speed are in the settings before the call and
// stay there after a refusal.
TEST_F(ClientTest, PchduStoresPortAndBaudBeforeSending) {
    fake.script("setPCHDU", {7});
    EXPECT_THROW(client->setPCHDU("/dev/ttyUSB0", 9600), zelvo::core::InvalidResponseError);
    EXPECT_EQ(config->port(), "/dev/ttyUSB0");
    EXPECT_EQ(config->baud, 9600);
}

TEST_F(ClientTest, BeginStopsWhenTheBarcodeParametersFail) {
    // paragonBegin makes two calls, and a refusal of the first throws before the second, so no
    // receipt is opened.
    fake.script("setBCparm", {7});
    EXPECT_THROW(client->paragonBegin(0, 1), zelvo::core::InvalidResponseError);
    EXPECT_EQ(fake.takeCalls(), Strings{"setBCparm(1,2,1,40,2)"});
}

TEST_F(ClientTest, ResultObjectReads) {
    // The length is given because the text holds a zero byte: 8 characters, the zero and 8 more
    // make 17. Without it the string would end at the zero and the test would prove nothing about
    // it.
    fake.answer = std::string("riadok 1\0riadok 2", 17);
    EXPECT_EQ(client->getLastParagon(), fake.answer);
    EXPECT_EQ(client->getJournalStructU("O-5"), fake.answer);
    fake.script("getLastParagonResultObject", {7});
    EXPECT_THROW(client->getLastParagon(), zelvo::core::InvalidResponseError);
    // Holds after two good reads and a refused one, so result objects must be released on the
    // error path as well.
    EXPECT_EQ(fake.liveObjects(), 0u);
    EXPECT_EQ(fake.takeCalls(),
              (Strings{"getLastParagonResultObject(1,obj)", "getJournalStructU_ResultObject(1,O-5,obj)",
                       "getLastParagonResultObject(1,obj)"}));
}

TEST_F(ClientTest, ParagonIdsTakeTheLastField) {
    // The id is what follows the last semicolon, or the whole answer when there is none. null and
    // nu mean OFFLINE, matched exactly, so nul and NULL pass as ids. Line ends go even from the
    // middle: O-1 and 9999 join to O-19999.
    for (const auto& [answer, expected] :
         std::vector<std::pair<std::string, std::string>>{{"a;b;c", "c"},
                                                          {"a;b;", ""},
                                                          {"whole", "whole"},
                                                          {"a;null", "OFFLINE"},
                                                          {"a;nu", "OFFLINE"},
                                                          {"a;NULL", "NULL"},
                                                          {"a;nul", "nul"},
                                                          {"a;O-1\r\n9999\r\n", "O-19999"},
                                                          {"", ""}}) {
        fake.answer = answer;
        EXPECT_EQ(client->getParagonIDs("O-1"), expected) << answer;
    }
}

TEST_F(ClientTest, OfflineCountAndVatRates) {
    fake.setVariable("B21", "B21;null");
    EXPECT_EQ(client->getB21Field1(), 0);
    fake.setVariable("B21", "B21;3");
    EXPECT_EQ(client->getB21Field1(), 3);
    for (const char* code : {"121", "122", "123", "124", "125"})
        fake.setVariable(code, std::string(code) + ";0");
    fake.setVariable("121", "121;20");
    fake.setVariable("122", "122;10");
    fake.setVariable("125", "125;null");
    EXPECT_EQ(client->getVatRates(), (zelvo::config::VatRates{20, 10, 0, 0, 0}));
    // Without a semicolon there is no value field. Unlike null, which reads as 0, this is an
    // error, and no partial list is returned.
    fake.setVariable("123", "123");
    EXPECT_THROW(client->getVatRates(), zelvo::device::RangeError);
}

// The tender number is the index plus one, held between 1 and 16 for the read: 9 reads E7A, 40
// reads E7G, -5 reads E71. The cache key is the number before that limit, so 15, 16 and 40 make a
// read each.
TEST_F(ClientTest, TenderNamesAreCachedByTheGivenIndex) {
    fake.setVariable("E71", "E71;Hotovost");
    fake.setVariable("E7A", "E7A;Stravenky");
    fake.setVariable("E7G", "E7G;Uhradene");
    EXPECT_EQ(client->getTenderName(9), "Stravenky");
    EXPECT_EQ(client->getTenderName(15), "Uhradene");
    EXPECT_EQ(client->getTenderName(16), "Uhradene");
    EXPECT_EQ(client->getTenderName(40), "Uhradene");
    EXPECT_EQ(client->getTenderName(-5), "Hotovost");
    EXPECT_EQ(fake.takeCalls(),
              (Strings{"getVariableResultObject(1,E7A,obj)", "getVariableResultObject(1,E7G,obj)",
                       "getVariableResultObject(1,E7G,obj)", "getVariableResultObject(1,E7G,obj)",
                       "getVariableResultObject(1,E71,obj)"}));
    fake.setVariable("E7G", "E7G;Zmenene");
    client->reconnect("127.0.0.1:30000", 100);  // the cache outlives the link
    fake.takeCalls();
    EXPECT_EQ(client->getTenderName(15), "Uhradene");
    EXPECT_EQ(client->getTenderName(16), "Uhradene");   // key 17
    EXPECT_EQ(client->getTenderName(40), "Uhradene");   // key 41
    // Index -5 gives the number -4, which is 252 in one byte, the same key as 251 plus one. The
    // cached name answers before the limit of 16 comes into play.
    EXPECT_EQ(client->getTenderName(251), "Hotovost");  // key 252, as index -5
    EXPECT_TRUE(fake.takeCalls().empty());
}

TEST_F(ClientTest, TenderNameEntersTheCacheOnlyWhenAccepted) {
    fake.setVariable("E72", "E72;Karta");
    // The refused name must stay out of the cache. Index 1 is tender 2, so the lookup has to reach
    // the device and return Karta, not Stravenka.
    fake.script("setPaymentType2", {7});
    EXPECT_THROW(client->setPayment("Stravenka", 2), zelvo::core::InvalidResponseError);
    EXPECT_EQ(client->getTenderName(1), "Karta");
    // With empty names the one call left is that for tender 16; once accepted, its name answers
    // index 15 without a read.
    client->setTenderNames({"", "", "", "", "", "", "", ""});
    fake.takeCalls();
    EXPECT_EQ(client->getTenderName(15), kUhradene);
    EXPECT_TRUE(fake.takeCalls().empty());
}

TEST_F(ClientTest, FailedTenderStopsTheSequence) {
    // Scripting the full call text instead of the export's name refuses this call alone, so A
    // still goes through.
    fake.script("setPaymentType2(1,B,2,0.01,1)", {7});
    EXPECT_THROW(client->setTenderNames({"A", "B", "C", "", "", "", "", ""}),
                 zelvo::core::InvalidResponseError);
    // C and the closing tender 16 are missing because the exception ends the sequence; A is not
    // taken back.
    EXPECT_EQ(fake.takeCalls(), (Strings{"setPaymentType2(1,A,1,0.01,1)", "setPaymentType2(1,B,2,0.01,1)"}));
}

TEST_F(ClientTest, IdentificationFileLosesWhatStandsBeforeItsFirstTag) {
    const std::string withMark = file("ident.xml");
    // A UTF-8 byte order mark stands before the tag. The last hex escape ends there because < is
    // no hex digit.
    device_test::writeFile(withMark, "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>");
    client->setIdent(withMark);
    EXPECT_EQ(device_test::readFile(withMark), "<?xml version=\"1.0\"?><a/>");
    EXPECT_EQ(fake.takeCalls(), Strings{"setSubjectIDData(1," + withMark + ")"});

    const std::string clean = file("clean.xml");
    device_test::writeFile(clean, "<a/>");
    // An old time stamp makes a needless rewrite visible: the contents would be the same, but the
    // modification time would jump from 1000 to the present.
    timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, clean.c_str(), old, 0), 0);
    client->setIdent(clean);
    struct stat st {};
    ASSERT_EQ(::stat(clean.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000);
}

TEST_F(ClientTest, FailedRewriteOfTheIdentificationFileSendsNothing) {
    const std::string path = file("ident.xml");
    device_test::writeFile(path, "\xEF\xBB\xBF<a/>");
    ::chmod(path.c_str(), 0400);
    // The file was made read-only above, so removing the mark has to fail. That happens before the
    // export is called, and the file keeps its bytes.
    EXPECT_THROW(client->setIdent(path), zelvo::core::Error);
    EXPECT_TRUE(fake.takeCalls().empty());
    EXPECT_EQ(device_test::readFile(path), "\xEF\xBB\xBF<a/>");
}

}  // namespace
