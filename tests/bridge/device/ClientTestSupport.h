// A device client on default settings in a temporary program folder, calling the scripted exports.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "tests/bridge/device/DeviceTestSupport.h"

namespace device_test {

// Keeps the log lines written during a test.
class RecordingLog final : public zelvo::core::Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        std::lock_guard guard(lock_);
        lines.emplace_back(code, text);
    }
    std::vector<std::pair<int, std::string>> lines;

  private:
    std::mutex lock_;
};

class ClientTest : public ProgramDirTest {
  protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        config = std::make_unique<zelvo::device::QorvConfig>(file("qorvcfg.ini"));
        config->load();
        client = std::make_unique<zelvo::device::QorvClient>(*config, clock);
        zelvo::core::LogLocator::set(&log);
    }
    void TearDown() override {
        zelvo::core::LogLocator::set(nullptr);
        client.reset();
        config.reset();
        ProgramDirTest::TearDown();
    }

    // A start script stand-in that counts its runs and exits with `code`.
    void installStartScript(int code) {
        std::filesystem::create_directories(dir + "/PPEKK");
        writeFile(dir + "/PPEKK/start_PPEKK.sh",
                  "echo run >> \"$1/runs\"\nexit " + std::to_string(code) + "\n");
    }
    int startScriptRuns() const {
        const std::string runs = readFile(dir + "/PPEKK/runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }

    FakeKovlink fake;
    FakeClock clock;
    RecordingLog log;
    std::unique_ptr<zelvo::device::QorvConfig> config;
    std::unique_ptr<zelvo::device::QorvClient> client;
};

}  // namespace device_test
