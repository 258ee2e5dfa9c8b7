// The settings dialog of the RX7100N program with its windows, driven through the widget script as an
// operator would: log in, change settings, save, choose a style, exit.
#include "ProgramFixture.h"
#include "bridge/identity/OpenSSLv2.h"

namespace OpenSSL = zelvo::identity::OpenSSL;

namespace {

class WindowedConfigTest : public app_test::WindowedTest {
  protected:
    // Appends one script line; its number.
    int send(const std::string& line) {
        std::ofstream(file("script.txt"), std::ios::app) << line << "\n";
        return ++lines_;
    }
    // The answer fields of line `n` after "script <n>", once it is there.
    std::optional<std::vector<std::string>> answer(int n) const {
        const std::string t = trace();
        const std::string head = "script\t" + std::to_string(n) + "\t";
        const auto at = t.find(head);
        if (at == std::string::npos) return std::nullopt;
        const auto end = t.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        std::vector<std::string> fields;
        std::string rest = t.substr(at + head.size(), end - at - head.size());
        for (std::size_t from = 0;;) {
            const auto tab = rest.find('\t', from);
            fields.push_back(rest.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        return fields;
    }
    // Runs a line and waits for its answer; empty when none came.
    std::vector<std::string> run(const std::string& line) {
        const int n = send(line);
        std::optional<std::vector<std::string>> got;
        app_test::waitUntil([&] { return (got = answer(n)).has_value() || exited(); },
                            std::chrono::seconds(30));
        return got.value_or(std::vector<std::string>{});
    }
    // Reads a control until its enabled flag is `enabled`.
    bool waitEnabled(const std::string& form, const std::string& control, bool enabled) {
        return app_test::waitUntil(
            [&] {
                const auto fields = run("read\t" + form + "\t" + control);
                return fields.size() >= 3 && fields[0] == "ok" && fields[2] == (enabled ? "1" : "0");
            },
            std::chrono::seconds(30));
    }

    int lines_ = 0;
};

TEST_F(WindowedConfigTest, ALoggedInSaveReachesConfigIniAndTheChosenStyleStyleIni) {
    writeSettings();
    std::ofstream(file("config.ini"), std::ios::app)
        << "[USER0]\r\nname=Admin\r\npass=" << OpenSSL::sha256Base64("tajne") << "\r\n";
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_test::waitUntil([&] { return loaded() || exited(); }, std::chrono::seconds(60)))
        << trace();
    ASSERT_FALSE(exited()) << console() << trace();

    const int opened = send("click\tformMain\tKonfigurcia1");  // answered once the dialog has closed
    ASSERT_TRUE(waitEnabled("formConfig", "panelConfig", true)) << trace();
    const std::vector<std::string> ok{"ok"};
    for (const char* line :
         {"select\tformConfig\tcomboLoginName\tAdmin", "text\tformConfig\teditLoginPass\ttajne",
          "click\tformConfig\tbuttonLogin", "click\tformConfig\tbtnExpert", "click\tformConfig\tswBillCopy",
          "click\tformConfig\tbtnSetTest", "click\tformConfig\tbtnSaveConfig"})
        ASSERT_EQ(run(line), ok) << line << "\n" << trace();
    ASSERT_TRUE(waitEnabled("formConfig", "btnSaveConfig", true)) << trace();
    // Written by the save itself, before any exit.
    const std::string saved = app_test::readFile(file("config.ini"));
    EXPECT_NE(saved.find("billCopy=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("testMode=1"), std::string::npos) << saved;

    ASSERT_EQ(run("select\tformConfig\tcomboStyle\tSky"), ok) << trace();
    ASSERT_TRUE(app_test::waitUntil([&] { return answer(opened).has_value(); }, std::chrono::seconds(30)))
        << trace();
    EXPECT_EQ(*answer(opened), ok);
    send("click\tformMain\tUkon1");
    ASSERT_TRUE(waitForExit(std::chrono::seconds(60))) << trace();
    ASSERT_TRUE(WIFEXITED(status)) << trace();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string config = app_test::readFile(file("config.ini"));
    EXPECT_NE(config.find("billCopy=1"), std::string::npos);
    EXPECT_NE(config.find("testMode=1"), std::string::npos);
    EXPECT_NE(app_test::readFile(file("style.ini")).find("style=Sky"), std::string::npos);
    EXPECT_EQ(trace().find("box\t"), std::string::npos) << trace();
}

}  // namespace

namespace {

// With its windows, a start the settings refuse is shown in a box naming what is wrong, before the main
// window opens; the program ends with the headless bridge's status for the same cause and config.ini
// stays as it was.
TEST_F(WindowedConfigTest, ARefusedStartIsShownInABoxAndEndsWithTheHeadlessStatus) {
    struct Case {
        const char* name;
        std::string from, to;  // config.ini's text replaced
        int status;
        std::string named;
    };
    writeSettings();
    const std::string written = app_test::readFile(file("config.ini"));
    const auto infoAt = written.find("infoPath=");
    ASSERT_NE(infoAt, std::string::npos) << written;
    const std::string infoLine = written.substr(infoAt, written.find('\r', infoAt) - infoAt);
    const std::vector<Case> cases = {
        {"a value outside what it allows", "type=0", "type=7", 17, "[LISTENER] type=7 is not allowed"},
        {"the answer folder missing", infoLine, "infoPath=" + file("noinfo"), 16, "[PATHS] infoPath="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::writeFile(file("trace.txt"), "");
        std::string config = written;
        config.replace(config.find(c.from), c.from.size(), c.to);
        app_test::writeFile(file("config.ini"), config);
        start();
        ASSERT_TRUE(waitForExit()) << trace();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << console();
        const std::string t = trace();
        const auto box = t.find("box\t");
        ASSERT_NE(box, std::string::npos) << t;
        EXPECT_NE(t.find(c.named, box), std::string::npos) << t;
        EXPECT_EQ(t.find("balloon\t"), std::string::npos) << t;
        EXPECT_EQ(app_test::readFile(file("config.ini")), config);
        EXPECT_TRUE(sim.commands().empty());
    }
}

}  // namespace
