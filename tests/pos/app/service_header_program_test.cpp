// The service form's header fetch against the real RX7100N: the bridge answers with the identification
// header of its configuration, and the form's editor shows it whole.
#include <stdlib.h>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "tests/bridge/app/ProgramFixture.h"
#include "tests/pos/PosFixture.h"
#include "tests/pos/service/FakeService.h"

namespace {

class ServiceHeaderProgramTest : public app_test::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        extraEnv.push_back("ZELVO_HEADLESS=1");
        writeSettings();
        app_test::writeFile(file("config.ini"), "[GENERAL]\r\nappDelay=0\r\n[PATHS]\r\ninfoPath=" + dir +
                                                    "\r\noutPath=" + file("zurnal.txt") +
                                                    "\r\ninputPath=" + file("blocek.txt") +
                                                    "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n"
                                                    "[MESSAGES]\r\nuse=0\r\nidApp=KV-SERVICE-TEST\r\n");
        app_test::writeFile(file("identHeader"), kHeader);
        ::setenv(platform::kBusDirVariable, file("bus").c_str(), 1);
        main.app_dir = dir;
        auto& s = main.settings;
        s.kv_desk_path = file("blocek.txt");
        s.data_dir = dir + "/";
        s.rxw = "KV-SERVICE-TEST";
        s.lan_info = s.lan_dc = 10000;
        s.lan_repeat = 20;
        main.manager.err_file = 0;
        main.boxes = &boxes;
        view.presenter = &form;
    }
    void TearDown() override {
        ::unsetenv(platform::kBusDirVariable);
        ProgramTest::TearDown();
    }

    static constexpr const char* kHeader = "Obchod U Zelvy s.r.o.\r\nHlavna 12, Bratislava\r\nDIC 2020123456";
    pos::TSLM7100 main;
    RecordingBoxes boxes;
    FakeServiceView view;
    FakeTargets targets;
    pos::TForm_cennik_servis form{main, targets, view, boxes};
};

TEST_F(ServiceHeaderProgramTest, IdentificationHeaderIsShownWhole) {
    ASSERT_TRUE(start()) << console();
    form.FormCreate();
    form.FormShow();
    form.BitBtn_hlavickaClick();
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text) << console();
    EXPECT_EQ(view.header, kHeader);
}

}  // namespace
