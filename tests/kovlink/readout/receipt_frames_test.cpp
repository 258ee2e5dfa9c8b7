// Receipt commands against the simulated PPEKK: frame bytes, check byte and call-log line, one row per case.
#include <functional>
#include <string>

#include "kovlink/DeviceSession.h"
#include "kovlink/ExportFrame.h"
#include "link_fixture.h"

namespace readout_test {
namespace {

// Runs the receipt exports against a simulated device and pins both the bytes sent and the text
// logged. A table row pairs a deferred call with its expected results; two parameterised tests
// take it through the ReceiptFrame fixture, once with the device accepting and once refusing, and
// a plain test walks the whole table with no link open. A new row is therefore checked in three
// situations at once. The last test stands apart: it switches on a session setting and looks at
// single fields of the received commands.
struct SendCase {
    // Becomes the suffix of the gtest name, so it must be unique and free of spaces and dashes. A
    // second row for the same export needs a name of its own, as strAmountUnchecked has beside
    // itemSale_str.
    const char* name;
    // Deferred in a lambda because the table is built before the tests run, while the call must
    // happen inside a test, after its fixture is set up. Three tests invoke it, so it captures
    // nothing and passes only literals.
    std::function<int()> call;
    // The double, _int and _str forms of an export share one code. payment1 also shares 0x30 with
    // payment and differs in the rate field, which carries a plus sign: +25.3450 against 25.3450,
    // and +0 for a zero rate.
    unsigned char code;
    // A std::string because the content can include zero bytes; a row that needs one writes "\0"s,
    // since a plain literal would end there. Field order differs between exports: itemDiscount2
    // puts the total value after the VAT letter, subTotalDiscount2 puts it before.
    std::string fields;  // bytes between the code and the 04
    // Spelled exactly as logged, irregularities included: itemSale has a space before Device,
    // itemVoid has none, and itemDiscount_str logs under the name itemDiscount while itemSale_str
    // keeps its own. Amounts appear before rounding for the frame, so a unit price of 0.823 is
    // logged although 0.82 is sent.
    std::string log;     // the call-log line without its line end
    // The byte expected in the frame, kept apart from the number in the call: 257 & 0xFF is 1, so
    // that row expects 0x01 while its log says 257. It stays last because rows are filled by
    // position and only the two device-number rows set it.
    unsigned char device = 1;
};

// Shared by the sale, negative, void and return rows, because the three argument forms must arrive
// as the same bytes: 1.5, 1500 and "1.500" all give 1.500, and "ks" is padded to three characters.
// Void and return append the receipt number as the result of a second fields() call. It must be
// defined above the table, since globals in one file are initialised in order of definition.
const std::string kItemFields = fields({"2", "Chlieb", "12.34", "A", "1.500", "0.82", "ks "});

// The _int forms scale by field: prices and payments count hundredths, item quantities
// thousandths, unit prices and rates ten-thousandths, so 1234 is 12.34, 1500 is 1.5 and 253450 is
// 25.3450. In negativeIntPrice a unit price of 5 is 0.0005 and goes out as 0.00. Fixed-width texts
// are cut as well as padded: the unit to 3 characters (kusov to kus), the payment description to
// 10 (Karta12345678 to Karta12345). The zero rule does not reach text amounts, so payment_str
// sends 0.00 as given.
const SendCase kCases[] = {
    // One row per export, with the values of a typical receipt.
    {"sellingDayBegin", [] { return sellingDayBegin(1, 2); }, 0x29, fields({"2"}),
     "sellingDayBegindeviceNumber 1, saleMode 2"},
    {"itemSale", [] { return itemSale(1, 2, "Chlieb", 12.34, 'A', 1.5, 0.823, "ks"); }, 0x24, kItemFields,
     "itemSale Device 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks"},
    {"itemSale_int", [] { return itemSale_int(1, 2, "Chlieb", 1234, "A", 1500, 8230, "ks"); }, 0x24,
     kItemFields,
     "itemSale_int Device 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks"},
    {"itemSale_str", [] { return itemSale_str(1, 2, "Chlieb", "12.34", "AB", "1.500", "0.82", "ks"); }, 0x24,
     kItemFields,
     "itemSale_str Device 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.500, unit price "
     "0.82, "
     "unit ks"},
    {"itemNegative", [] { return itemNegative(1, 2, "Chlieb", 12.34, 'A', 1.5, 0.823, "ks"); }, 0x2D,
     kItemFields,
     "itemNegativeDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks"},
    {"itemNegative_int", [] { return itemNegative_int(1, 2, "Chlieb", 1234, "A", 1500, 8230, "ks"); }, 0x2D,
     kItemFields,
     "itemNegative_intDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit "
     "price "
     "0.823, unit ks"},
    {"itemNegative_str", [] { return itemNegative_str(1, 2, "Chlieb", "12.34", "A", "1.500", "0.82", "ks"); },
     0x2D, kItemFields,
     "itemNegative_strDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.500, unit "
     "price "
     "0.82, unit ks"},
    {"itemVoid", [] { return itemVoid(1, 2, "Chlieb", 12.34, 'A', 1.5, 0.823, "ks", "R-17"); }, 0x25,
     kItemFields + fields({"R-17"}),
     "itemVoidDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price 0.823, "
     "unit ks, receiptNumber R-17"},
    {"itemVoid_int", [] { return itemVoid_int(1, 2, "Chlieb", 1234, "A", 1500, 8230, "ks", "R-17"); }, 0x25,
     kItemFields + fields({"R-17"}),
     "itemVoid_intDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks, receiptNumber R-17"},
    {"itemVoid_str", [] { return itemVoid_str(1, 2, "Chlieb", "12.34", "A", "1.500", "0.82", "ks", "R-17"); },
     0x25, kItemFields + fields({"R-17"}),
     "itemVoid_strDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.500, unit price "
     "0.82, "
     "unit ks, receiptNumber R-17"},
    {"itemReturn", [] { return itemReturn(1, 2, "Chlieb", 12.34, 'A', 1.5, 0.823, "ks", "0001234567"); },
     0x28, kItemFields + fields({"0001234567"}),
     "itemReturnDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks, receiptNumber 0001234567"},
    {"itemReturn_int",
     [] { return itemReturn_int(1, 2, "Chlieb", 1234, "A", 1500, 8230, "ks", "0001234567"); }, 0x28,
     kItemFields + fields({"0001234567"}),
     "itemReturn_intDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.5, unit price "
     "0.823, "
     "unit ks, receiptNumber 0001234567"},
    {"itemReturn_str",
     [] { return itemReturn_str(1, 2, "Chlieb", "12.34", "A", "1.500", "0.82", "ks", "0001234567"); }, 0x28,
     kItemFields + fields({"0001234567"}),
     "itemReturn_strDevice 1, row 2, commodityName Chlieb, total price 12.34, vat A, amount 1.500, unit "
     "price "
     "0.82, unit ks, receiptNumber 0001234567"},
    {"itemDiscount", [] { return itemDiscount(1, 3, "Zlava", 1, 1.5, 'B'); }, 0x26,
     fields({"3", "Zlava", "1", "1.50", "B"}),
     "itemDiscountDevice 1, row 3, description Zlava, operationType 1, discountValue 1.5, vat B"},
    {"itemDiscount_int", [] { return itemDiscount_int(1, 3, "Zlava", 1, 150, "B"); }, 0x26,
     fields({"3", "Zlava", "1", "1.50", "B"}),
     "itemDiscount_intDevice 1, row 3, description Zlava, operationType 1, discountValue 1.5, vat B"},
    {"itemDiscount_str", [] { return itemDiscount_str(1, 3, "Zlava", 1, "1.5", "B"); }, 0x26,
     fields({"3", "Zlava", "1", "1.5", "B"}),
     "itemDiscountDevice 1, row 3, description Zlava, operationType 1, discountValue 1.5, vat B"},
    {"itemDiscount2", [] { return itemDiscount2(1, 3, "Zlava", 2, 1.5, 'B', 10); }, 0x34,
     fields({"3", "Zlava", "2", "1.50", "B", "10.00"}),
     "itemDiscount2Device 1, row 3, description Zlava, operationType 2, discountValue 1.5, vat B, "
     "discountTotalValue 10"},
    {"itemDiscount2_int", [] { return itemDiscount2_int(1, 3, "Zlava", 2, 150, "B", 1000); }, 0x34,
     fields({"3", "Zlava", "2", "1.50", "B", "10.00"}),
     "itemDiscount2_intDevice 1, row 3, description Zlava, operationType 2, discountValue 1.5, vat B, "
     "discountTotalValue 10"},
    {"itemDiscount2_str", [] { return itemDiscount2_str(1, 3, "Zlava", 2, "1.5", "B", "10"); }, 0x34,
     fields({"3", "Zlava", "2", "1.5", "B", "10"}),
     "itemDiscount2Device 1, row 3, description Zlava, operationType 2, discountValue 1.5, vat B, "
     "discountTotalValue 10"},
    {"subTotal", [] { return subTotal(1, 4, "Medzisucet", 0); }, 0x27, fields({"4", "Medzisucet", "0"}),
     "subTotalDevice 1, row 4, description Medzisucet, operationType 0"},
    {"subTotalDiscount", [] { return subTotalDiscount(1, 4, "Zlava", 1, 2.5, 'C'); }, 0x2C,
     fields({"4", "Zlava", "1", "2.50", "C"}),
     "subTotalDiscountDevice 1, row 4, description Zlava, operationType 1, discountValue 2.5, vat C"},
    {"subTotalDiscount_int", [] { return subTotalDiscount_int(1, 4, "Zlava", 1, 250, 'C'); }, 0x2C,
     fields({"4", "Zlava", "1", "2.50", "C"}),
     "subTotalDiscount_intDevice 1, row 4, description Zlava, operationType 1, discountValue 2.5, vat C"},
    {"subTotalDiscount_str", [] { return subTotalDiscount_str(1, 4, "Zlava", 1, "2.50", "C"); }, 0x2C,
     fields({"4", "Zlava", "1", "2.50", "C"}),
     "subTotalDiscountDevice 1, row 4, description Zlava, operationType 1, discountValue 2.50, vat C"},
    {"subTotalDiscount2", [] { return subTotalDiscount2(1, 4, "Zlava", 1, 2.5, 20, 'C'); }, 0x35,
     fields({"4", "Zlava", "1", "2.50", "20.00", "C"}),
     "subTotalDiscount2Device 1, row 4, description Zlava, operationType 1, discountValue 2.5, "
     "discountTotalValue 20, vat C"},
    {"subTotalDiscount2_int", [] { return subTotalDiscount2_int(1, 4, "Zlava", 1, 250, 2000, 'C'); }, 0x35,
     fields({"4", "Zlava", "1", "2.50", "20.00", "C"}),
     "subTotalDiscount2_intDevice 1, row 4, description Zlava, operationType 1, discountValue 2.5, "
     "discountTotalValue 20, vat C"},
    {"subTotalDiscount2_str", [] { return subTotalDiscount2_str(1, 4, "Zlava", 1, "2.5", "20", "C"); }, 0x35,
     fields({"4", "Zlava", "1", "2.5", "20", "C"}),
     "subTotalDiscount2Device 1, row 4, description Zlava, operationType 1, discountValue 2.5, "
     "discountTotalValue 20, vat C"},
    {"depositeInDrawer", [] { return depositeInDrawer(1, 5, "Vklad", 0, 100, 1); }, 0x2E,
     fields({"5", "Vklad", "0", "100.00", "1"}),
     "depositeInDrawerDevice 1, row 5, description Vklad, operationType 0, amount 100, paymentNumber 1"},
    {"depositeInDrawer_int", [] { return depositeInDrawer_int(1, 5, "Vklad", 0, 10050, 1); }, 0x2E,
     fields({"5", "Vklad", "0", "100.50", "1"}),
     "depositeInDrawer_intDevice 1, row 5, description Vklad, operationType 0, amount 100.5, paymentNumber "
     "1"},
    {"depositeInDrawer_str", [] { return depositeInDrawer_str(1, 5, "Vklad", 0, "100,5", 1); }, 0x2E,
     fields({"5", "Vklad", "0", "100,5", "1"}),
     "depositeInDrawer_strDevice 1, row 5, description Vklad, operationType 0, amount 100,5, paymentNumber "
     "1"},
    {"payment", [] { return payment(1, 6, 1, 12.34, 20, 0, "Hotovost"); }, 0x30,
     fields({"6", "1", "12.34", "20.00", "0", "Hotovost  "}),
     "payment device 1, row 6, paymentNumber 1, total 12.34, payedAmount 20, exchangeRate 0, description "
     "Hotovost"},
    {"payment_int", [] { return payment_int(1, 6, 2, 1234, 0, 253450, "EUR"); }, 0x30,
     fields({"6", "2", "12.34", "0", "25.3450", "EUR       "}),
     "payment_int device 1, row 6, paymentNumber 2, total 12.34, payedAmount 0, exchangeRate 25.345, "
     "description EUR"},
    {"payment_str", [] { return payment_str(1, 6, 1, "12.34", "0.00", "0", "Hotovost"); }, 0x30,
     fields({"6", "1", "12.34", "0.00", "0", "Hotovost  "}),
     "payment_str device 1, row 6, paymentNumber 1, total 12.34, payedAmount 0.00, exchangeRate 0, "
     "description "
     "Hotovost"},
    {"payment1", [] { return payment1(1, 6, 1, 12.34, 0, 0, "Hotovost"); }, 0x30,
     fields({"6", "1", "12.34", "0", "+0", "Hotovost  "}),
     "payment1device 1, row 6, paymentNumber 1, total 12.34, payedAmount 0, exchangeRate 0, description "
     "Hotovost"},
    {"payment1_int", [] { return payment1_int(1, 6, 2, 1234, 2000, 253450, "EUR"); }, 0x30,
     fields({"6", "2", "12.34", "20.00", "+25.3450", "EUR       "}),
     "payment1_intdevice 1, row 6, paymentNumber 2, total 12.34, payedAmount 20, exchangeRate 25.345, "
     "description EUR"},
    {"payment2", [] { return payment2(1, 6, 1, 12.34, 20, 0, "Hotovost", 0); }, 0x36,
     fields({"6", "1", "12.34", "20.00", "0", "Hotovost  ", "0"}),
     "payment2 device 1, row 6, paymentNumber 1, total 12.34, payedAmount 20, exchangeRate 0, description "
     "Hotovost, totalPayedAmount 0"},
    {"payment2_int", [] { return payment2_int(1, 6, 1, 1234, 2000, 0, "Hotovost", 3000); }, 0x36,
     fields({"6", "1", "12.34", "20.00", "0", "Hotovost  ", "30.00"}),
     "payment2_intdevice 1, row 6, paymentNumber 1, total 12.34, payedAmount 20, exchangeRate 0, description "
     "Hotovost, totalPayedAmount 30"},
    {"destroyParagon", [] { return destroyParagon(1, 7, "Storno uctu"); }, 0x2B, fields({"7", "Storno uctu"}),
     "destroyParagondevice 1, row 7, description Storno uctu"},

    // Decimal rule: fixed decimals, binary rounding, a minus sign kept on zeros; the log keeps 6 digits.
    {"negativePrice", [] { return itemSale(1, 1, "X", -1.5, 'A', 1, -0.004, ""); }, 0x24,
     fields({"1", "X", "-1.50", "A", "1.000", "-0.00", "   "}),
     "itemSale Device 1, row 1, commodityName X, total price -1.5, vat A, amount 1, unit price -0.004, "
     "unit "},
    {"negativeIntPrice", [] { return itemSale_int(1, 1, "X", -5, "A", 1, 5, "kusov"); }, 0x24,
     fields({"1", "X", "-0.05", "A", "0.001", "0.00", "kus"}),
     "itemSale_int Device 1, row 1, commodityName X, total price -0.05, vat A, amount 0.001, unit price "
     "0.0005, "
     "unit kusov"},
    {"largeAndHalfwayAmounts", [] { return itemSale(1, 1, "X", 1234567.891, 'A', 1.0005, 1.005, "kg"); },
     0x24, fields({"1", "X", "1234567.89", "A", "1.000", "1.00", "kg "}),
     "itemSale Device 1, row 1, commodityName X, total price 1.23457e+06, vat A, amount 1.0005, unit price "
     "1.005, "
     "unit kg"},
    // Text forms send their amounts as given, a comma included.
    {"strAmountUnchecked", [] { return itemSale_str(1, 1, "X", "12,50", "A", "1", "abc", "ks"); }, 0x24,
     fields({"1", "X", "12,50", "A", "1", "abc", "ks "}),
     "itemSale_str Device 1, row 1, commodityName X, total price 12,50, vat A, amount 1, unit price abc, "
     "unit ks"},
    // A missing VAT letter becomes a zero byte: an empty field followed by a second one.
    {"zeroVat", [] { return itemSale_int(1, 1, "X", 100, "", 1000, 10000, "ks"); }, 0x24,
     fields({"1", "X", "1.00", "\0"s, "1.000", "1.00", "ks "}),
     "itemSale_int Device 1, row 1, commodityName X, total price 1, vat \0, amount 1, unit price 1, unit ks"s},
    // Blank rule: item discounts send an empty VAT field for a blank, subtotal discounts the blank itself.
    {"itemDiscountBlankVat", [] { return itemDiscount(1, 1, "Z", 0, 1, ' '); }, 0x26,
     fields({"1", "Z", "0", "1.00", ""}),
     "itemDiscountDevice 1, row 1, description Z, operationType 0, "
     "discountValue 1, vat  "},
    {"itemDiscount2BlankVat", [] { return itemDiscount2_str(1, 1, "Z", 0, "1", " ", "2"); }, 0x34,
     fields({"1", "Z", "0", "1", "", "2"}),
     "itemDiscount2Device 1, row 1, description Z, operationType 0, discountValue 1, vat  , "
     "discountTotalValue 2"},
    {"subTotalDiscountBlankVat", [] { return subTotalDiscount_str(1, 1, "Z", 0, "1", " "); }, 0x2C,
     fields({"1", "Z", "0", "1", " "}),
     "subTotalDiscountDevice 1, row 1, description Z, operationType 0, "
     "discountValue 1, vat  "},
    {"subTotalDiscount2BlankVat", [] { return subTotalDiscount2(1, 1, "Z", 0, 1, 2, ' '); }, 0x35,
     fields({"1", "Z", "0", "1.00", "2.00", " "}),
     "subTotalDiscount2Device 1, row 1, description Z, operationType 0, discountValue 1, discountTotalValue "
     "2, "
     "vat  "},
    // Zero rule: only the paid amounts and the rate turn into "0"; the total keeps its decimals.
    {"paymentZeroTotal", [] { return payment(1, 1, 1, 0, -0.0, 25.5, "Karta12345678"); }, 0x30,
     fields({"1", "1", "0.00", "0", "25.5000", "Karta12345"}),
     "payment device 1, row 1, paymentNumber 1, total 0, payedAmount -0, exchangeRate 25.5, description "
     "Karta12345678"},
    {"payment2ZeroRates", [] { return payment2_int(1, 1, 1, 0, 0, 0, "", 0); }, 0x36,
     fields({"1", "1", "0.00", "0", "0", "          ", "0"}),
     "payment2_intdevice 1, row 1, paymentNumber 1, total 0, payedAmount 0, exchangeRate 0, description , "
     "totalPayedAmount 0"},
    {"payment1RateSign", [] { return payment1(1, 1, 1, 1, 1, 1.23456, "abc"); }, 0x30,
     fields({"1", "1", "1.00", "1.00", "+1.2346", "abc       "}),
     "payment1device 1, row 1, paymentNumber 1, total 1, payedAmount 1, exchangeRate 1.23456, description "
     "abc"},
    // The device byte is the low 8 bits of the device number.
    {"deviceLowByte", [] { return destroyParagon(257, 1, ""); }, 0x2B, fields({"1", ""}),
     "destroyParagondevice 257, row 1, description ", 0x01},
    {"deviceThree", [] { return sellingDayBegin(3, 0); }, 0x29, fields({"0"}),
     "sellingDayBegindeviceNumber 3, saleMode 0", 0x03},
    // Null texts read as empty ones.
    {"nullTexts",
     [] { return itemVoid_str(1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 0x25,
     fields({"1", "", "", "\0"s, "", "", "   ", ""}),
     "itemVoid_strDevice 1, row 1, commodityName , total price , vat \0, amount , unit price , unit , "
     "receiptNumber "s},
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SendCase. A failing case then prints its row name instead of a dump of the object's bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// LinkTest is already a complete gtest fixture, so the row comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class ReceiptFrame : public LinkTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ReceiptFrame, SendsFrameAndLogsCall) {
    const SendCase& c = GetParam();
    ASSERT_EQ(c.call(), 0);
    const auto received = sim.commands();
    // Exactly one command rules out a repeat or an extra query around the export, and the assert
    // stops the test before received[0] could be read from an empty list.
    ASSERT_EQ(received.size(), 1u);
    // Compares the complete frame, so a wrong device byte, code or check byte fails here even when
    // the fields are right. The expected check byte is worked out from the row, so a new row needs
    // none of its own.
    EXPECT_EQ(received[0].frame, frameWithCheck(c.device, c.code, c.fields));
    // Equality, not a search: a second line or a missing line end fails. The comparison also goes
    // past the zero byte that the zeroVat row expects in its log.
    EXPECT_EQ(logAfterOpen(), c.log + "\r\n");
}

// A refusal comes back as the device's error byte; the line is logged before sending all the same.
TEST_P(ReceiptFrame, ReturnsDeviceErrorByte) {
    const SendCase& c = GetParam();
    // The refusal is set before the call, since the simulator must know its answer when the
    // command arrives.
    sim.refuse(c.code, 0xA7);
    // 0xA7 has its top bit set, so this also pins that the byte is returned as 167; passed through
    // a signed char it would come back as -89.
    EXPECT_EQ(c.call(), 0xA7);
    EXPECT_EQ(logAfterOpen(), c.log + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Receipt, ReceiptFrame, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an open link every export returns the I/O code instead of touching a session.
TEST(ReceiptWithoutLink, EveryExportReturnsIoFailure) {
    WorkDir work;
    for (const SendCase& c : kCases) {
        // All rows fail on the same source line, so the trace is what names the row in the
        // message.
        SCOPED_TRACE(c.name);
        // EXPECT keeps the loop going, so one run lists every failing row. The code is negative
        // and cannot be mistaken for a device error byte, which lies between 0 and 255. The rows
        // with null texts or device 3 expect it too, so the arguments make no difference here.
        EXPECT_EQ(c.call(), -10201);
    }
}

// Item names are padded to 40 bytes while auto two-line is on; longer names go out whole.
TEST_F(LinkTest, AutoTwoLinePadsItemNames) {
    // Must come before the first call, as the setting has to be in force when the item frames are
    // built. currentSession has to point to an open session here, which the fixture provides.
    kovlink::processState().currentSession->autoTwoLine = true;
    // Five bytes over the 40-byte width, so cutting the name would show.
    const std::string longName(45, 'N');
    ASSERT_EQ(itemSale(1, 1, "Chlieb", 1, 'A', 1, 1, "ks"), 0);
    ASSERT_EQ(itemReturn_str(1, 1, longName.c_str(), "1", "A", "1", "1", "ks", "9"), 0);
    ASSERT_EQ(itemDiscount(1, 1, "Zlava", 0, 1, 'A'), 0);
    const auto received = sim.commands();
    ASSERT_EQ(received.size(), 3u);
    // Index 0 is the row number and index 1 the name. Chlieb has 6 characters, and 34 blanks bring
    // it to 40.
    EXPECT_EQ(received[0].fields.at(1), "Chlieb" + std::string(34, ' '));
    EXPECT_EQ(received[1].fields.at(1), longName);
    EXPECT_EQ(received[2].fields.at(1), "Zlava");  // only item names are padded
    // The comma straight after the name shows that the padding stays out of the log.
    EXPECT_NE(logAfterOpen().find("commodityName Chlieb, "), std::string::npos);  // logged as given
}

}  // namespace
}  // namespace readout_test
