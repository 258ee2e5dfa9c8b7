// The RX7100N program run headless for the point-of-sale link: its bill file is the link's command file,
// its title stands on the test's bus, and the link's main object is set to reach it.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "tests/bridge/app/ProgramFixture.h"

namespace app_test {

class LinkedProgramTest : public ProgramTest {
  protected:
    // `title` is the bridge's window title (idApp) that the link looks for.
    explicit LinkedProgramTest(std::string title) : title_(std::move(title)) {}

    void SetUp() override {
        ProgramTest::SetUp();
        extraEnv.push_back("ZELVO_HEADLESS=1");
        writeSettings();
        writeFile(file("config.ini"), "[GENERAL]\r\nappDelay=0\r\n[PATHS]\r\ninfoPath=" + dir +
                                          "\r\noutPath=" + file("zurnal.txt") +
                                          "\r\ninputPath=" + file("blocek.txt") +
                                          "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n"
                                          "[MESSAGES]\r\nuse=0\r\nidApp=" +
                                          title_ + "\r\n");
        ::setenv(platform::kBusDirVariable, file("bus").c_str(), 1);
        main.app_dir = dir;
        auto& s = main.settings;
        s.kv_desk_path = file("blocek.txt");
        s.rxw = title_;
        s.lan_info = s.lan_dc = 10000;
        s.lan_repeat = 20;
        main.manager.err_file = 0;
    }
    void TearDown() override {
        ::unsetenv(platform::kBusDirVariable);
        ProgramTest::TearDown();
    }

    pos::core::TSLM7100 main;

  private:
    std::string title_;
};

}  // namespace app_test
