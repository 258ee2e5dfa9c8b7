// A model whose device client talks to the scripted stand-in of KovlinkDLL, which records every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../device/DeviceTestSupport.h"
#include "ModelTestSupport.h"

namespace model_test {

// A model whose device client talks to the scripted stand-in of KovlinkDLL.
class DeviceOpsTest : public ModelDirTest {
  public:
    void SetUp() override {
        ModelDirTest::SetUp();
        auto& config = qorv();
        config.localhost = false;
        fake = std::make_unique<device_test::FakeKovlink>();
        fake->setVariable("F11", "F11;1;2;3;4;4;6;PPEKK 2.15");
        model = makeModel();
        connect();
        dev = std::to_string(config.devNum.load());
        pass = config.cfgPass();
    }
    void TearDown() override {
        disconnect();
        model.reset();
        fake.reset();
        ModelDirTest::TearDown();
    }
    void connect() {
        client().reconnect("fake:1", 1000);
        fake->takeCalls();
    }
    // A refused open leaves the client not connected.
    void disconnect() {
        fake->script("openFM", {99});
        try {
            client().reconnect("fake:1", 1000);
        } catch (const zelvo::core::Error&) {
        }
        fake->takeCalls();
    }
    // The calls that reached the device, without the result-object housekeeping.
    std::vector<std::string> deviceCalls() {
        std::vector<std::string> out;
        for (auto& call : fake->takeCalls()) {
            if (call.rfind("createResultObject", 0) == 0 || call.rfind("destroyResultObject", 0) == 0 ||
                call.rfind("getResultObject", 0) == 0)
                continue;
            out.push_back(call);
        }
        return out;
    }
    std::string var(const std::string& code) {
        return "getVariableResultObject(" + dev + "," + code + ",obj)";
    }
    std::string open() { return "openFM(fake:1)"; }

    std::unique_ptr<device_test::FakeKovlink> fake;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
    std::string dev;
    std::string pass;
};

}  // namespace model_test
