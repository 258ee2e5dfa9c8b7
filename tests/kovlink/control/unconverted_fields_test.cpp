// Which text fields pass the code-page conversion: with it on, a text that converts differently ("Čaj")
// reaches the device as CP852 in converted fields and as the caller's Windows-1250 bytes in the others.
#include <functional>
#include <string>

#include "tests/kovlink/control/control_fixture.h"

namespace control_test {
namespace {

// Runs one test over a table of exports: each row passes the sample text in a single argument and
// names the command byte and field index where it must arrive. The test switches conversion on,
// makes the call and compares that field with the converted or the unchanged bytes, so changing
// how an export treats its text breaks its row.
const char* const kCaj =
    "\xC8"
    "aj";  // Windows-1250
// Split after the escape because "a" is itself a hex digit and would be read into it.
const std::string kCajCp852 =
    "\xAC"
    "aj";

struct FieldCase {
    const char* name;
    std::function<int()> call;
    unsigned char code;
    std::size_t field;  // index of the field that carries the text
    bool converted;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class TextFieldConversion : public LinkTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(TextFieldConversion, FieldIsSentConvertedOrAsGiven) {
    const FieldCase& c = GetParam();
    convertText();
    // The backup and RAMMP rows read data back, so their two commands get an answer to deliver.
    sim.answer(0x79, "backup");
    sim.answer(0x7B, "ram");
    // The result is ignored: only what reached the device counts here.
    c.call();
    const auto received = sim.commands();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].code, c.code);
    ASSERT_GT(received[0].fields.size(), c.field);
    EXPECT_EQ(received[0].fields[c.field], c.converted ? kCajCp852 : std::string(kCaj));
}

// At namespace scope so that the captureless lambdas below can use it.
char buffer[64];

// The index is the position in the frame, not in the argument list: the municipality is the first
// text argument of setLocationAddress but arrives as field 1. Only the last two rows expect
// conversion.
INSTANTIATE_TEST_SUITE_P(
    Fields, TextFieldConversion,
    ::testing::Values(
        FieldCase{"setInvoiceNumber", [] { return setInvoiceNumber(1, kCaj); }, 0xC9, 0, false},
        FieldCase{"setTransactionID", [] { return setTransactionID(1, kCaj); }, 0xAE, 0, false},
        FieldCase{"setEmail", [] { return setEmail(1, kCaj); }, 0xA7, 0, false},
        FieldCase{"setSubjectIDData", [] { return setSubjectIDData(1, kCaj); }, 0xA1, 0, false},
        FieldCase{"opravaDokladu", [] { return opravaDokladu(1, kCaj); }, 0x95, 0, false},
        FieldCase{"setAutKey_filePath", [] { return setAutKey(1, "pw", kCaj); }, 0xA3, 1, false},
        FieldCase{"getBCKP_password", [] { return getBCKP(1, kCaj, 0, buffer, sizeof buffer); }, 0x79, 0,
                  false},
        FieldCase{"saveBCKP_password", [] { return saveBCKP(1, kCaj, 0, "b.bin"); }, 0x79, 0, false},
        FieldCase{"getRAMMP_password", [] { return getRAMMP(1, kCaj, buffer, sizeof buffer); }, 0x7B, 0,
                  false},
        FieldCase{"saveRAMMP_password", [] { return saveRAMMP(1, kCaj, "r.bin"); }, 0x7B, 0, false},
        FieldCase{"swReset_password", [] { return swReset(1, kCaj); }, 0x77, 0, false},
        FieldCase{"restoreBCKP_password", [] { return restoreBCKP(1, kCaj); }, 0x78, 0, false},
        FieldCase{"testLumorFM_password", [] { return testLumorFM(1, kCaj, 4); }, 0x7A, 0, false},
        FieldCase{"setSMTP_address", [] { return setSMTP(1, "T", kCaj, 25, "dir"); }, 0xA6, 1, false},
        FieldCase{"setLocationAddress_municipality",
                  [] { return setLocationAddress(1, kCaj, "Hlavna", "1", "2", "81101"); }, 0xCC, 1, false},
        FieldCase{"setPaymentType2_name", [] { return setPaymentType2(1, kCaj, 4, 0.05, true); }, 0xB8, 0,
                  true},
        FieldCase{"printQRCode_text", [] { return printQRCode(1, kCaj); }, 0xED, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace control_test
