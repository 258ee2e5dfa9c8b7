// The settings dialog on its fake view with a real model, its device client on a simulated
// PPEKK, and a scratch program folder holding config.ini, qorvcfg.ini and the language files; Qt's
// dispatcher serves the dialog's postings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/Languages.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "platform/SerialPorts.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/UnusedPort.h"

namespace config_test {

using zelvo::forms::SettingsPresenter;
using zelvo::forms::TaskSlot;

class ConfigSimTest : public model_test::ModelDirTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    void SetUp() override {
        ModelDirTest::SetUp();
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the library's call log goes to the current folder
        const std::string exe = file("exe");
        model_test::writeFile(
            exe + "/qorvcfg.ini",
            "[TCP]\r\nhost=127.0.0.1:30000\r\nlocalhost=0\r\nconnTimeout=5000\r\nreadTimeout=15000\r\n"
            "[GENERAL]\r\nconfigured=0\r\nprinterType=0\r\ngraphicHeader=0\r\n[COM]\r\nport=COM3\r\n"
            "baud=115200\r\n[PPEKK]\r\nstartupDelay=5000\r\n[USER]\r\npayer=1\r\n");
        model_test::writeFile(exe + "/config.ini", configIni());
        for (const char* name : {"SK.lang", "EN.lang"})
            model_test::writeFile(exe + "/" + name, model_test::readFile(std::string(LANG_DIR) + "/" + name));
        zelvo::config::FileConfigStorage(exe + "/config.ini", exe).load(settings);
        qorvcfgPath = qorv().path();
        qorvcfgBefore = std::filesystem::exists(qorvcfgPath) ? model_test::readFile(qorvcfgPath) : "";
        auto& config = qorv();
        config.localhost = false;  // never start a PPEKK
        config.readTimeout = 15000;
        config.startupDelay = 5000;
        config.configured = false;
        sim.variable("F92", "F92;1;0;0;1;0;0");
        sim.variable("E31", "E31;CHDU-7;12345678;2020123456;88812345678901234;SK2020123456");
        connect();
        // A port list of the test's own.
        std::filesystem::create_directories(file("sys/class/tty"));
        std::filesystem::create_directories(file("sys/devices/serial0"));
        ::setenv(platform::kSysfsRootVariable, file("sys").c_str(), 1);
        platform::setUiDispatcher(&qtDispatcher);
        zelvo::forms::ErrorUi::setOwner(&errors);
        model = makeModel();
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        view->setItems("comboBaud", {"115200"});  // as the form holds it
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setModel(model.get());
        presenter->setDevice(&client());
        presenter->setSettings(&model->settings());
    }
    void TearDown() override {
        presenter.reset();
        model.reset();
        zelvo::forms::ErrorUi::setOwner(nullptr);
        platform::setUiDispatcher(nullptr);
        ::unsetenv(platform::kSysfsRootVariable);
        disconnect();
        std::filesystem::current_path(oldDir_);
        ModelDirTest::TearDown();
    }

    // config.ini of the scratch folder; its paths lie inside it.
    std::string configIni() const {
        return "[PATHS]\r\ninputPath=" + file("in") + "/blocek.txt\r\noutPath=" + file("out") +
               "/zurnal.txt\r\ninfoPath=" + file("info") + "\r\ndebugPath=" + file("debug") +
               "\r\n[GENERAL]\r\nlang=SK\r\nappDelay=0\r\n[LISTENER]\r\ntype=0\r\ninterval=100\r\n"
               "[MESSAGES]\r\nuse=0\r\nidMessage=KV8200\r\nidApp=KV8200S\r\n[CONFIG]\r\nDPH1=23\r\nDPH2="
               "19\r\n"
               "DPH3=5\r\nDPH4=0\r\nDPH5=0\r\n";
    }
    void connect() { client().reconnect(sim.address(), 2000); }
    // Points the client at a closed port: the failed reopen leaves it not connected.
    void disconnect() {
        try {
            client().reconnect("127.0.0.1:" + std::to_string(test_support::unusedLoopbackPort()), 200);
        } catch (const std::exception&) {
        }
    }
    // A tty of the test's sysfs folder with its device link.
    void serialPort(const std::string& name) {
        const auto folder = std::filesystem::path(file("sys/class/tty")) / name;
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(file("sys/devices/serial0"), folder / "device");
    }

    // Serves the user-interface thread until `done` holds; false when it never does. The bound leaves a
    // heavily loaded machine's tasks (several exchanges with the PPEKK each) the time they take.
    static bool serveUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool taskIdle() {
        return serveUntil([this] { return !presenter->slotBusy(TaskSlot::Task); });
    }
    // The first showing with its loader run to the end.
    void showLoaded() {
        view->showModal();
        ASSERT_TRUE(taskIdle());
    }
    // The commands the PPEKK received, each its code and fields.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (const auto& c : sim.commands()) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", c.code);
            std::string line = code;
            for (const auto& f : c.fields) line += "|" + f;
            out.push_back(line);
        }
        return out;
    }
    std::string memo() const { return view->text("memoQorvBottom"); }
    // Runs `body` while a bill holds the model's device lock.
    void whileABillHoldsTheDevice(const std::function<void()>& body) {
        model_test::whileABillHoldsTheDevice(*model, body);
    }

    ppekk::Sim sim;
    platform::qt::QtDispatcher qtDispatcher;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingBoxes errors;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
    std::string qorvcfgPath;
    std::string qorvcfgBefore;

  private:
    std::filesystem::path oldDir_;
};

}  // namespace config_test
