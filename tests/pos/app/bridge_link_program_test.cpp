// The point-of-sale link against the real RX7100N program and the simulated PPEKK: the bridge reads the
// command file at KV_DESK and answers into its folder, found on a private bus by its title.
#include <stdlib.h>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "tests/bridge/app/ProgramFixture.h"

namespace {

class BridgeLinkProgramTest : public app_test::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        extraEnv.push_back("ZELVO_HEADLESS=1");
        for (int v = 121; v <= 125; ++v) {
            const char* rate = v == 121 ? "20" : v == 122 ? "10" : "0";
            sim.variable(std::to_string(v), std::to_string(v) + ";" + rate);
        }
        writeSettings();
        app_test::writeFile(file("config.ini"), "[GENERAL]\r\nappDelay=0\r\n[PATHS]\r\ninfoPath=" + dir +
                                                    "\r\noutPath=" + file("zurnal.txt") +
                                                    "\r\ninputPath=" + file("blocek.txt") +
                                                    "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n"
                                                    "[MESSAGES]\r\nuse=0\r\nidApp=KV-LINK-TEST\r\n");
        ::setenv(platform::kBusDirVariable, file("bus").c_str(), 1);
        main.app_dir = dir;
        auto& s = main.settings;
        s.kv_desk_path = file("blocek.txt");
        s.rxw = "KV-LINK-TEST";
        s.lan_info = s.lan_dc = 10000;
        s.lan_repeat = 20;
        main.manager.err_file = 0;
    }
    void TearDown() override {
        ::unsetenv(platform::kBusDirVariable);
        ProgramTest::TearDown();
    }

    pos::TSLM7100 main;
};

TEST_F(BridgeLinkProgramTest, StatusDocumentBuildAndRatesAreRead) {
    EXPECT_FALSE(main.bridge_present());
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(main.bridge_present());

    EXPECT_EQ(main.online_sts(0, 0), 1) << console();
    EXPECT_EQ(main.device_ready, 1);

    ASSERT_TRUE(main.lan_get_info(main.settings.lan_info, false)) << console();
    EXPECT_EQ(main.doc_info.code, 1);
    EXPECT_EQ(main.doc_info.unique_number.size(), 11u);
    EXPECT_EQ(main.doc_info.date.size(), 10u);

    EXPECT_EQ(main.read_build_and_vat(), 1);
    EXPECT_EQ(main.status_dump, "1220\r\n");
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{20, 10, 0, 0, 0}));
    EXPECT_FALSE(std::filesystem::exists(file("blocek.txt")));
}

}  // namespace
