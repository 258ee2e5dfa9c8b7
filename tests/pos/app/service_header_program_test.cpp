// The service form's header fetch against the real RX7100N: the bridge answers with the identification
// header of its configuration, and the form's editor shows it whole.
#include <stdlib.h>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "tests/pos/PosFixture.h"
#include "tests/pos/app/LinkedProgramFixture.h"
#include "tests/pos/service/FakeService.h"

namespace {

class ServiceHeaderProgramTest : public app_test::LinkedProgramTest {
  protected:
    ServiceHeaderProgramTest() : LinkedProgramTest("KV-SERVICE-TEST") {}
    void SetUp() override {
        LinkedProgramTest::SetUp();
        app_test::writeFile(file("identHeader"), kHeader);
        main.settings.data_dir = dir + "/";
        main.boxes = &boxes;
        view.presenter = &form;
    }

    static constexpr const char* kHeader = "Obchod U Zelvy s.r.o.\r\nHlavna 12, Bratislava\r\nDIC 2020123456";
    RecordingBoxes boxes;
    FakeServiceSettingsView view;
    FakeTargets targets;
    pos::forms::ServiceSettingsPresenter form{main, targets, view, boxes};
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
