// The diagnostic information form's presenter on a stand-in view, with the real model against the
// simulated PPEKK: the report line by line, its guarded reads and where it stops, the listener line, the
// two system tools started from PATH, Escape.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/forms/DeviceInfoPresenter.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/ui/QtServices.h"
#include "platform/Codec.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/RecordingUi.h"

namespace {

using zelvo::forms::DeviceInfoPresenter;
using zelvo::forms::DeviceInfoView;
using zelvo::forms::SystemDescription;
using Lines = std::vector<std::string>;

class FakeView final : public DeviceInfoView {
  public:
    void setReport(const Lines& l) override {
        // Each report replaces the previous one, so lines holds the latest showing while reports
        // counts them all.
        lines = l;
        ++reports;
    }
    void close() override { ++closed; }
    Lines lines;
    int reports = 0;
    int closed = 0;
};

// The presenter's texts are in Windows-1250 and the comparisons go byte by byte. A letter such as
// ť takes two bytes in this source's UTF-8 but one there, so an expected text with Slovak letters
// must pass through here.
std::string w(const char* utf8) { return platform::codec::utf8ToWindows1250(utf8); }

// The first five lines, with or without a model; line 4 carries the version the status bar shows.
Lines head() {
    // The first line depends on the machine running the test, so it is built by the presenter's
    // own functions. Its format is checked apart, with fixed values, in OperatingSystemLine.
    return {DeviceInfoPresenter::operatingSystemText(DeviceInfoPresenter::runningSystem()), "", "ZELVO",
            "EKASA_QV    1.2.2", ""};
}

TEST(InfoTextTest, OperatingSystemLine) {
    struct Case {
        SystemDescription system;
        const char* text;
    };
    // The fields are name, major, minor, build and whether the system is 64-bit. A build of 0 is
    // still printed.
    const Case cases[] = {
        {{"Debian GNU/Linux 12 (bookworm)", 6, 1, 0, true},
         "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"},
        {{"Raspbian GNU/Linux 11 (bullseye)", 5, 10, 103, false},
         "Raspbian GNU/Linux 11 (bullseye) (Version 5.10, Build 103, 32-bit Edition)"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceInfoPresenter::operatingSystemText(c.system), c.text);
    // Of the real system just what holds on any machine is checked: it has a name and a major
    // version above 0.
    const SystemDescription running = DeviceInfoPresenter::runningSystem();
    EXPECT_FALSE(running.name.empty());
    EXPECT_GT(running.major, 0);
}

class InfoSimTest : public model_test::ModelSimTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    void SetUp() override {
        ModelSimTest::SetUp();
        simVariables();
        auto& c = settings;
        c.listenerType = 0;
        c.useMsg = false;
        c.pathsConfig.errPath = file("err");
        // Errors reported through ErrorUi land in the same recorder as the presenter's own boxes,
        // so an empty boxes.calls covers both.
        ErrorUi::setOwner(&boxes);
        model = makeModel();
        presenter.setModel(model.get());
    }
    void TearDown() override {
        // ErrorUi keeps a pointer to the fixture's boxes, which must not outlast the fixture.
        zelvo::forms::ErrorUi::setOwner(nullptr);
        model.reset();
        ModelSimTest::TearDown();
    }
    using ErrorUi = zelvo::forms::ErrorUi;

    // Separate from SetUp so that a test can restore the normal answers after sim.clear(). The
    // report takes field 7 of F11, field 2 of B11 and field 1 of B31, counting the name as field
    // 0.
    void simVariables() {
        sim.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.1.7");
        sim.variable("F92", "F92;1;0;0;1;0;0");
        sim.variable("B11", "B11;SN-77;CHDU-2.4;17;4;5;1000;900;8;9;10;11");
        sim.variable("B31", "B31;31122027");
        const char* rates[] = {"121;20", "122;10", "123;0", "124;0", "125;0"};
        // The first three characters are the variable's name: '121;20' is registered under 121 and
        // gives the rate 20.
        for (const char* r : rates) sim.variable(std::string(r, 3), r);
    }

    // The whole report with the simulated PPEKK's answers.
    Lines fullReport() const {
        // The five head lines take indexes 0 to 4 and the 26 below follow. The tests rely on these
        // positions: PPEKK version 7, CHDU version 8, certificate 10, VAT rates 14, listener 19,
        // error file 30. A line added or removed here shifts them.
        Lines lines = head();
        const Lines rest = {"Versions: ",
                            "DLL: " + model->getLibraryVersion(),
                            "PPEKK: PPEKK-3.1.7",
                            "CHDU: CHDU-2.4",
                            "",
                            w("Platnosť certifikátu: 31122027"),
                            "",
                            w("Nastavenia načítané z QORV PPEKK"),
                            "",
                            "DPH: 20,10,0,0,0 ",
                            "",
                            w("Premenné aplikácie RX8200"),
                            "",
                            w("Komunikácia Aplikácia <----> RX8200"),
                            w("Súbor <-----> Timer"),
                            "",
                            w("Komunikácia   RX8200 <-----> KV8200"),
                            "",
                            "",
                            w("Umiestnenie súborov"),
                            "",
                            w("Adresár aplikácie: ") + file("exe"),
                            w("Vstupný súbor: ") + file("in") + "/blocek.txt",
                            w("Info adresár: ") + file("info"),
                            w("Ladiaci súbor: ") + file("debug"),
                            w("Chybový súbor: ") + file("err")};
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
    FakeView view;
    test_support::RecordingBoxes boxes;
    zelvo::ui::QtShell shell;
    // Declared after view, boxes and shell because it is built on them: members are made in this
    // order and destroyed in reverse.
    DeviceInfoPresenter presenter{view, boxes, shell};
};

TEST_F(InfoSimTest, WholeReportLineByLineAndAgainAtTheNextShowing) {
    presenter.FormShow();
    const Lines expected = fullReport();
    // Stops the test if the count is wrong, so that the loop and the fixed indexes below stay
    // inside the list.
    ASSERT_EQ(view.lines.size(), 31u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(view.lines[i], expected[i]) << "line " << i + 1;
    EXPECT_TRUE(boxes.calls.empty());

    // A second showing reads the device again; an empty setting leaves its label alone.
    model->settings().pathsConfig.errPath.clear();
    sim.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.2.0");
    presenter.FormShow();
    // One setReport call per showing: the lines are handed over together, not one by one.
    EXPECT_EQ(view.reports, 2);
    EXPECT_EQ(view.lines[7], "PPEKK: PPEKK-3.2.0");
    EXPECT_EQ(view.lines[30], w("Chybový súbor: "));
}

TEST_F(InfoSimTest, WithoutAModelSixLines) {
    presenter.setModel(nullptr);
    presenter.FormShow();
    Lines expected = head();
    expected.push_back(w("Aplikácia nie je inicializovaná"));
    EXPECT_EQ(view.lines, expected);
    // Without a model the form does not turn to the PPEKK at all.
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(presenter.listenerText(), "");
}

TEST_F(InfoSimTest, RefusedReadsCutTheirBlockOrTheReport) {
    const std::string versionFailed = "Version read failed: ";
    // The PPEKK version: the library line stays, the CHDU is not asked, the report goes on.
    sim.refuseVariable("F11", 30);
    presenter.FormShow();
    Lines expected = fullReport();
    // Index 8 is the CHDU line. Version lines share one guarded block, so the failure at index 7
    // also takes away the line after it, leaving 30 of 31.
    expected.erase(expected.begin() + 8);
    ASSERT_EQ(view.lines.size(), 30u);
    EXPECT_EQ(view.lines[7].rfind(versionFailed, 0), 0u) << view.lines[7];
    EXPECT_GT(view.lines[7].size(), versionFailed.size());
    // The reason behind the prefix is not fixed by this test, so the line is taken over as shown
    // and the comparison below covers all the others.
    expected[7] = view.lines[7];
    EXPECT_EQ(view.lines, expected);
    for (const auto& name : variablesRead()) EXPECT_NE(name, "B11");
    EXPECT_TRUE(boxes.calls.empty());

    // The certificate: its line says so, the report goes on.
    sim.clear();
    // Brings back the normal answers, so that the version lines are complete again and just the
    // certificate read fails.
    simVariables();
    sim.refuseVariable("B31", 30);
    presenter.FormShow();
    expected = fullReport();
    expected[10] = w("Platnos1ť certifikátu sa nepodarilo vyčítať");
    EXPECT_EQ(view.lines, expected);
    EXPECT_TRUE(boxes.calls.empty());

    // The VAT rates are not taken in by the form: the report ends before their line, in the error box.
    sim.clear();
    simVariables();
    sim.refuseVariable("121", 30);
    presenter.FormShow();
    expected = fullReport();
    // Keeps indexes 0 to 13 and drops the rates at 14 with everything after them. The lines
    // gathered before the failure must still reach the view.
    expected.resize(14);
    EXPECT_EQ(view.lines, expected);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, "error");
    EXPECT_EQ(boxes.calls[0].title, ErrorUi::kTitle);
    // The title is fixed, but of the message just its presence is checked.
    EXPECT_FALSE(boxes.calls[0].text.empty());
}

TEST_F(InfoSimTest, ListenerLine) {
    // A reference into the model's own settings: the changes in the loop are seen by the presenter
    // without setting the model again.
    auto& c = model->settings();
    c.tcpListenerConfig = zelvo::config::TcpListenerConfig("127.0.0.1", 12000, 0, false);
    struct Case {
        int type;
        bool useMsg;
        std::string line;
    };
    // For type 0 the useMsg flag chooses between the two file texts. Type 1 shows the TCP address
    // and port, and an unknown type such as 7 gives an empty text.
    const Case cases[] = {
        {0, true, w("Súbor <-----> WindowsMessages")},
        {0, false, w("Súbor <-----> Timer")},
        {1, false, "TCP Server: 127.0.0.1 : 12000"},
        {7, true, ""},
    };
    for (const Case& k : cases) {
        c.listenerType = k.type;
        c.useMsg = k.useMsg;
        EXPECT_EQ(presenter.listenerText(), k.line) << k.type << k.useMsg;
    }
    presenter.FormShow();
    // The last case, type 7, is still set. Its empty text keeps its place in the report, so the
    // lines after it do not move up.
    EXPECT_EQ(view.lines[19], "");
}

TEST_F(InfoSimTest, EscapeClosesOtherKeysPass) {
    // The key is passed by reference, and the presenter answers through it: 65 comes back
    // unchanged, while Escape, 27, is set to 0 to mark it as used up.
    int key = 65;
    presenter.FormKeyDown(key);
    EXPECT_EQ(key, 65);
    EXPECT_EQ(view.closed, 0);
    key = 27;
    presenter.FormKeyDown(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view.closed, 1);
}

// The tools as scripts in a scratch folder that alone makes up PATH.
class ToolPath {
  public:
    explicit ToolPath(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder);
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has changed the variable.
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", folder.c_str(), 1);
    }
    // PATH belongs to the whole process, so the saved value is put back for the tests that follow,
    // also when a test ends early.
    ~ToolPath() {
        if (old_) ::setenv("PATH", old_->c_str(), 1);
    }
    // The mode is set by chmod after writing, so the process's umask has no say in it. With 0644
    // the file is found in PATH but cannot be executed.
    void script(const std::string& name, const std::string& body, mode_t mode) {
        const std::string path = folder_ + "/" + name;
        test_support::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), mode);
    }

  private:
    std::string folder_;
    std::optional<std::string> old_;
};

TEST_F(InfoSimTest, ToolsMissingOrWithoutExecutePermission) {
    ToolPath path(file("tools"));
    path.script("zelvo-locked-tool", "exit 0", 0644);
    // The script needs nothing else from PATH: /bin/sh is named in full and echo is built into the
    // shell. The file it writes is the proof that it ran.
    path.script("zelvo-tool", "echo started > '" + file("tools/ran") + "'", 0755);
    const std::string denied = w("Nemáte oprávnenie na použitie daného programu");
    const std::string missing = w("Program msinfo32.exe nieje nainštalovaný");
    struct Case {
        bool hardware;
        const char* program;
        std::optional<std::string> box;
    };
    const Case cases[] = {
        {true, "zelvo-missing-tool", std::nullopt},  // the device tool reports only a denial
        {true, "zelvo-locked-tool", denied},        {false, "zelvo-missing-tool", missing},
        {false, "zelvo-locked-tool", denied},       {true, "zelvo-tool", std::nullopt},
        {false, "zelvo-tool", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hardware ? "hardware " : "info ") + c.program);
        // Each case is judged by its own boxes, not by those of the cases before it.
        boxes.calls.clear();
        if (c.hardware) {
            presenter.deviceManagerProgram = c.program;
            presenter.buttonHardwareClick();
        } else {
            presenter.systemInformationProgram = c.program;
            presenter.buttonInfoClick();
        }
        // A denial or a missing program gives exactly one box; a silent case and a successful
        // start give none.
        if (c.box)
            EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"errorCancel", "Error", *c.box}}));
        else
            EXPECT_TRUE(boxes.calls.empty());
    }
    // Started, not waited for: the script runs on its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The click returns before the script has finished, so the file is polled every 20 ms for up
    // to 20 seconds. Usually the loop ends far earlier.
    while (!std::filesystem::exists(file("tools/ran")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both buttons start the same script in the last two cases, and one run is enough to create
    // the file.
    EXPECT_TRUE(std::filesystem::exists(file("tools/ran")));
}

}  // namespace
