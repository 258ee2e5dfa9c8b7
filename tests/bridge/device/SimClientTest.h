// A device client over the real KovlinkDLL, pointed at an in-process simulated PPEKK.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/device/QorvClient.h"
#include "ppekk_sim.h"
#include "tests/bridge/device/DeviceTestSupport.h"

namespace device_test {

class SimClientTest : public ProgramDirTest {
  protected:
    using Strings = std::vector<std::string>;

    void SetUp() override {
        ProgramDirTest::SetUp();
        // Kept so that TearDown can go back; the current folder is shared by the whole test
        // process.
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the library's call log goes to the current folder
        config = std::make_unique<zelvo::device::QorvConfig>(file("qorvcfg.ini"));
        config->load();
        // Set after load() so that the simulator's address replaces whatever the settings
        // supplied, and before the client is built.
        config->setHost(sim.address());
        config->localhost = false;
        client = std::make_unique<zelvo::device::QorvClient>(*config);
    }
    void TearDown() override {
        client.reset();
        // The process must leave the temporary folder before the base class deletes it, or later
        // relative paths would have no folder to start from.
        std::filesystem::current_path(oldDir_);
        ProgramDirTest::TearDown();
    }
    // Commands received as "code:field,field".
    Strings received() const {
        Strings out;
        for (const auto& c : sim.commands()) {
            std::string line = std::to_string(c.code) + ":";
            // A comma precedes each field but the first, so code 43 with two fields reads
            // "43:0,Ukoncenie blocku".
            for (std::size_t i = 0; i < c.fields.size(); ++i) line += (i ? "," : "") + c.fields[i];
            out.push_back(line);
        }
        return out;
    }

    ppekk::Sim sim;
    std::unique_ptr<zelvo::device::QorvConfig> config;
    std::unique_ptr<zelvo::device::QorvClient> client;

  private:
    std::filesystem::path oldDir_;
};

}  // namespace device_test
