// The point-of-sale link against the real RX7100N program and the simulated PPEKK: the bridge reads the
// command file at KV_DESK and answers into its folder, found on a private bus by its title.
#include <stdlib.h>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "tests/pos/app/LinkedProgramFixture.h"

namespace {

class BridgeLinkProgramTest : public app_test::LinkedProgramTest {
  protected:
    BridgeLinkProgramTest() : LinkedProgramTest("KV-LINK-TEST") {}
    void SetUp() override {
        LinkedProgramTest::SetUp();
        for (int v = 121; v <= 125; ++v) {
            const char* rate = v == 121 ? "20" : v == 122 ? "10" : "0";
            sim.variable(std::to_string(v), std::to_string(v) + ";" + rate);
        }
    }
};

TEST_F(BridgeLinkProgramTest, StatusDocumentBuildAndRatesAreRead) {
    EXPECT_FALSE(main.bridge_present());
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(main.bridge_present());

    EXPECT_EQ(main.online_sts(0, 0), 1) << console();
    EXPECT_EQ(main.device_ready, 1);

    ASSERT_TRUE(main.link.lan_get_info(main.settings.lan_info, false).read) << console();
    EXPECT_EQ(main.doc_info.code, 1);
    EXPECT_EQ(main.doc_info.unique_number.size(), 11u);
    EXPECT_EQ(main.doc_info.date.size(), 10u);

    EXPECT_EQ(main.read_build_and_vat(), 1);
    EXPECT_EQ(main.status_dump, "1220\r\n");
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{20, 10, 0, 0, 0}));
    // The bridge answers before it deletes the command it answers, and the till reads the answer at once:
    // the last command goes a moment after.
    EXPECT_TRUE(test_support::waitUntil([&] { return !std::filesystem::exists(file("blocek.txt")); },
                                        std::chrono::seconds(10)));
}

}  // namespace
