// A model in a scratch program folder: settings pointed at it, its own message bus, a recording log
// and user interface.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/support/FileBytes.h"
#include "tests/support/UnusedPort.h"

namespace model_test {

using test_support::readFile;
using test_support::writeFile;

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// One bus folder for the whole test program, set before anything binds to the bus.
class BusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-model-bus-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ::setenv(platform::kBusDirVariable, (root + "/wm").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

using test_support::RecordingLog;

// Records every call; `ask` answers from a script (true once it runs out); `start` can be held
// until the test lets it go.
class RecordingUi final : public zelvo::core::UserInterface {
  public:
    void asyncNotify(const std::string& text) override { add("asyncNotify " + text); }
    void notify(const std::string& text) override { add("notify " + text); }
    bool ask(const std::string& question) override {
        if (onAsk) onAsk();
        std::lock_guard lock(mutex_);
        calls_.push_back("ask");
        questions.push_back(question);
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void error(std::exception_ptr error) override {
        std::string text;
        try {
            std::rethrow_exception(error);
        } catch (const zelvo::core::FmException& e) {
            text = std::to_string(e.code()) + " " + e.what();
        } catch (const std::exception& e) {
            text = std::string("std ") + e.what();
        }
        add("error " + text);
        if (onError) onError();
        if (throwOnError) throw std::runtime_error("error display failed");
    }
    bool start() override {
        add("start");
        if (throwOnStart) throw std::runtime_error("start failed");
        std::unique_lock lock(mutex_);
        held_.wait(lock, [this] { return !holdStart; });
        return true;
    }
    void end() override { add("end"); }

    void releaseStart() {
        std::lock_guard lock(mutex_);
        holdStart = false;
        held_.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool waitFor(const std::string& call, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& c : calls_)
                if (c == call) return true;
            return false;
        });
    }

    std::vector<bool> answers;
    std::vector<std::string> questions;
    bool holdStart = false;
    bool throwOnError = false;
    bool throwOnStart = false;
    std::function<void()> onError;
    std::function<void()> onAsk;

  private:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    std::condition_variable held_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// Settings as a fresh config.ini gives them, every folder in one scratch folder.
class ModelDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-model-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        for (const char* sub : {"info", "debug", "out", "in", "exe"}) {
            std::filesystem::create_directory(file(sub));
        }
        ::setenv(platform::kProgramDirVariable, file("exe").c_str(), 1);
        // The device client and its settings, as the shell holds them: qorvcfg.ini of the program
        // folder, read once. A SetUp run again makes a fresh pair.
        client_.reset();
        qorv_ = std::make_unique<zelvo::device::QorvConfig>(file("exe") + "/qorvcfg.ini");
        qorv_->load();
        client_ = std::make_unique<zelvo::device::QorvClient>(*qorv_);
        settings = {};  // a test that runs SetUp again starts afresh
        auto& c = settings;
        c.pathsConfig.infoPath = file("info");
        c.pathsConfig.debugPath = file("debug");
        c.pathsConfig.outPath = file("out") + "/zurnal.txt";
        c.pathsConfig.inputPath = file("in") + "/blocek.txt";
        c.idApp = "KV8200S";
        c.idMessage = "KV8200";
        c.use = false;
        c.listenerType = 0;
        c.timerListenerConfig.interval = 100;
        c.timerListenerConfig.prefix.clear();
        c.appDelay = 0;
        c.accessControl = false;
        c.debug = false;
        c.deleteControl = false;
        c.billRelease = false;
        c.calcSum = false;
        c.printerSeqConfig = {};
        c.vatRates = {20, 10, 0, 0, 0};
        // No PPEKK is started and none answers: a device call fails at once. The defaults would run
        // the PPEKK's start script at each call and wait for it, which a loaded machine stretches to
        // minutes.
        qorv().localhost = false;
        qorv().setHost("127.0.0.1:" + std::to_string(test_support::unusedLoopbackPort()));
        zelvo::core::LogLocator::set(&log);
        zelvo::core::UiLocator::set(&ui);
        platform::setUiDispatcher(&dispatcher);
    }
    void TearDown() override {
        platform::setUiDispatcher(nullptr);
        zelvo::core::UiLocator::set(nullptr);
        zelvo::core::LogLocator::set(nullptr);
        ::unsetenv(platform::kProgramDirVariable);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string infoText() const { return readFile(file("info") + "/info.txt"); }

    // A model on a copy of `settings`: a later change of `settings` does not reach it.
    std::unique_ptr<zelvo::model::ZelvoModel> makeModel() {
        return std::make_unique<zelvo::model::ZelvoModel>(
            settings, client(), [this](const zelvo::core::FullInfo& info) { shown.push_back(info.code); });
    }

    zelvo::device::QorvConfig& qorv() const { return *qorv_; }
    zelvo::device::QorvClient& client() const { return *client_; }

    // Timers of the file listener run only when the test moves time on.
    platform::HeadlessDispatcher dispatcher{platform::HeadlessDispatcher::Clock::manual};
    std::string dir;
    // The settings of a fresh config.ini, every folder in the scratch folder.
    zelvo::config::Configuration settings;
    RecordingLog log;
    RecordingUi ui;
    std::vector<std::int16_t> shown;  // codes handed to the info callback

  private:
    // Gone after the models of derived fixtures, which run on them.
    std::unique_ptr<zelvo::device::QorvConfig> qorv_;
    std::unique_ptr<zelvo::device::QorvClient> client_;
};

// The device client on a fresh simulated PPEKK that answers as a ready one with a CHDU.
class ModelSimTest : public ModelDirTest {
  protected:
    void SetUp() override {
        ModelDirTest::SetUp();
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the library's call log goes to the current folder
        qorv().localhost = false;            // never start a PPEKK
        qorv().readTimeout = 15000;
        qorv().startupDelay = 5000;
        sim.variable("F11", "F11;1;2;3;4;4;6;115");
        sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
        sim.variable("F92", "F92;1;0;0;1;0;0");
        connect();
    }
    void TearDown() override {
        disconnect();
        std::filesystem::current_path(oldDir_);
        ModelDirTest::TearDown();
    }
    void connect() { client().reconnect(sim.address(), 2000); }
    // Points the client at a closed port: the failed reopen leaves it not connected.
    void disconnect() {
        try {
            client().reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
    }
    // Bills over TCP on a free loopback port: any peer, no greeting, no inactivity disconnect.
    void useOpenTcpListener() {
        settings.listenerType = 1;
        settings.tcpListenerConfig.tcpPort = 0;
        settings.tcpListenerConfig.tcpFiltering = false;
        settings.tcpListenerConfig.tcpWelcomeMsg = false;
        settings.tcpListenerConfig.tcpPeers.clear();
        settings.tcpListenerConfig.tcpDisconnectTime = 0;
    }
    std::vector<std::string> variablesRead() const {
        std::vector<std::string> names;
        for (const auto& c : sim.commands())
            if (c.code == 0x92 && !c.fields.empty()) names.push_back(c.fields[0]);
        return names;
    }
    // How many commands of this code the PPEKK received.
    std::size_t sent(unsigned char code) const {
        const auto commands = sim.commands();
        return static_cast<std::size_t>(
            std::count_if(commands.begin(), commands.end(), [&](const auto& c) { return c.code == code; }));
    }
    // The errors shown to the operator, in order.
    std::vector<std::string> uiErrors() const {
        std::vector<std::string> out;
        for (const auto& call : ui.calls())
            if (call.rfind("error ", 0) == 0) out.push_back(call);
        return out;
    }
    // The error the worker showed last, for failure messages.
    std::string lastError() const {
        const auto calls = ui.calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("error", 0) == 0) return *it;
        return {};
    }

    ppekk::Sim sim;

  private:
    std::filesystem::path oldDir_;
};

// Runs `body` while a bill holds the model's device lock on its own thread.
inline void whileABillHoldsTheDevice(zelvo::model::ZelvoModel& model, const std::function<void()>& body) {
    std::promise<void> held;
    std::promise<void> done;
    std::thread bill([&] {
        auto hold = model.tryDeviceUse();
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    body();
    done.set_value();
    bill.join();
}

}  // namespace model_test
