// With the device code page on (as on a serial link): which fields are converted, and that padding
// comes before conversion; answers come back converted through both receivers.
#include <string>

#include "kovlink/DeviceSession.h"
#include "kovlink/ExportFrame.h"
#include "link_fixture.h"

namespace readout_test {
namespace {

// Windows-1250 bytes and their CP852 counterparts.
const std::string kCcaronAnsi = "\xC8", kCcaronOem = "\xAC";  // capital C with caron
const std::string kScaronAnsi = "\x8A", kScaronOem = "\xE6";  // capital S with caron
const std::string kCcaronSmallAnsi = "\xE8", kCcaronSmallOem = "\x9F";
const std::string kScaronSmallAnsi = "\x9A", kScaronSmallOem = "\xE7";

class Converting : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        kovlink::processState().currentSession->converter.enabled = true;
    }
};

TEST_F(Converting, TextFieldsConvertedAmountTextsAndCharsRaw) {
    const std::string name = kCcaronAnsi + "aj";
    const std::string amountText = kCcaronSmallAnsi;  // nonsense amount: goes out as given
    const std::string unit = kScaronAnsi;
    ASSERT_EQ(itemReturn_str(1, 1, name.c_str(), amountText.c_str(), kScaronAnsi.c_str(), "1", "1",
                             unit.c_str(), kScaronAnsi.c_str()),
              0);
    ASSERT_EQ(payment_str(1, 1, 1, amountText.c_str(), "0", "0", (kScaronAnsi + "ek").c_str()), 0);
    ASSERT_EQ(subTotalDiscount(1, 1, kScaronAnsi.c_str(), 0, 1, kScaronAnsi[0]), 0);

    const auto received = sim.commands();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].fields, (std::vector<std::string>{"1", kCcaronOem + "aj", amountText, kScaronAnsi,
                                                            "1", "1", kScaronOem + "  ", kScaronOem}));
    EXPECT_EQ(received[1].fields.at(2), amountText);
    EXPECT_EQ(received[1].fields.at(5), kScaronOem + "ek" + std::string(7, ' '));
    EXPECT_EQ(received[2].fields.at(1), kScaronOem);
    EXPECT_EQ(received[2].fields.at(4), kScaronAnsi);  // the VAT char field is sent as given
    // The log keeps the caller's bytes.
    EXPECT_NE(logAfterOpen().find("commodityName " + name + ","), std::string::npos);
}

TEST_F(Converting, ReadOutTextsConvertedAnswersConvertedBack) {
    const std::string deviceAnswer = kCcaronSmallOem + kScaronSmallOem + "\xC4";  // C4: no counterpart
    const std::string callerAnswer = kCcaronSmallAnsi + kScaronSmallAnsi + "\xC4";
    sim.answer(0x99, deviceAnswer);
    sim.answer(0x9F, deviceAnswer);
    KovlinkResultObject object = createResultObject();

    ASSERT_EQ(getJournalStructU_ResultObject(1, kScaronAnsi.c_str(), object), 0);
    ASSERT_EQ(saveJournalToFile(1, 'E', 1, "journal.bin"), 0);

    EXPECT_EQ(sim.commands().at(0).fields.at(0), kScaronOem);
    EXPECT_EQ(std::string(getResultObjectString(object), getResultObjectLength(object)), callerAnswer);
    EXPECT_EQ(readFile("journal.bin"), callerAnswer);
    destroyResultObject(object);
}

}  // namespace
}  // namespace readout_test
