// The entry routine end to end, through its test host in a temporary program folder: style.ini,
// config.ini, the error boxes of a failed start, the numeric locale and the file log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/MyIni.h"
#include "platform/ProgramFolder.h"
#include "tests/bridge/ui/ShellHostRun.h"
#include "tests/support/FileBytes.h"

using zelvo::core::MyIni;

namespace {

// What one host run leaves behind, copied out before its scratch folder goes. The exit code stays
// -1 when the host timed out or crashed, so such a run cannot pass for one that ended with 0 or
// 17.
struct HostRun {
    int exitCode = -1;
    std::string trace;
    std::string report;
};

// Each test gets one program folder, and every run() within that test shares it: a later run sees
// the style.ini and config.ini an earlier one wrote. Script, answers, trace and report live in a
// separate folder made anew per run.
class ShellStartTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    bool exists(const char* name) const {
        // True for a directory as well as a file, and false when stat fails for whatever reason.
        struct stat st {};
        return ::stat(path(name).c_str(), &st) == 0;
    }

    // Runs the host until the script's exit command has ended it (or the start failed).
    HostRun run(const QString& throwAt = {}, const QProcessEnvironment& extra = {},
                const std::string& scriptText = "click\tformMain\tUkon1\n") {
        // Removed on return, so the trace and the report must be read into strings before that.
        QTemporaryDir scratch;
        const QString script = scratch.filePath("script.txt");
        test_support::writeFile(script.toStdString(), scriptText);
        test_support::writeFile(scratch.filePath("answers.txt").toStdString(), "");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(platform::kProgramDirVariable, dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZELVO_UI_TRACE", scratch.filePath("trace.txt"));
        env.insert("ZELVO_UI_ANSWERS", scratch.filePath("answers.txt"));
        env.insert("ZELVO_UI_SCRIPT", script);
        env.insert("SHELL_HOST_REPORT", scratch.filePath("report.txt"));
        env.insert("SHELL_HOST_THROW", throwAt);
        // Inserted last, so an entry of the caller replaces an inherited one or one set above.
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        QProcess host;
        host.setProcessEnvironment(env);
        // The host's own output goes straight to the test's output and is not captured; the checks
        // rely on the trace and report files alone.
        host.setProcessChannelMode(QProcess::ForwardedChannels);
        host.start(SHELL_HOST_PATH, {"--ignored", "argument"});
        HostRun result;
        // Also false when the host could not be started. The failure is added without a fatal
        // assertion because those need a function returning void; the caller gets the default
        // result with -1 and empty texts.
        if (!host.waitForFinished(60000 * test_support::waitScale())) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host did not end";
            return result;
        }
        // After a crash exitCode() means nothing, so -1 stands in for it.
        result.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        result.trace = test_support::readFile(scratch.filePath("trace.txt").toStdString());
        result.report = test_support::readFile(scratch.filePath("report.txt").toStdString());
        return result;
    }

    // The lines that begin with the prefix, in their order and without the newline. Given
    // "box\ta\nwindow\tb" and the prefix "box", the result is the single line "box\ta"; an empty
    // text gives none.
    static std::vector<std::string> lines(const std::string& text, const std::string& prefix) {
        std::vector<std::string> found;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            // For a last line without a newline, end is npos and the length is far too large;
            // substr cuts it at the end of the text.
            const std::string line = text.substr(at, end - at);
            // Searching backwards from position 0 can match only at the start of the line.
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return found;
    }

    QTemporaryDir dir;
};

TEST_F(ShellStartTest, AFirstRunWritesEveryDefaultAndGlossyStyleIniAfterConfigIni) {
    const HostRun r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(test_support::readFile(path("style.ini")), "[STYLE]\nstyle=Glossy\n");
    EXPECT_TRUE(lines(r.trace, "box").empty()) << r.trace;
    EXPECT_FALSE(lines(r.trace, "window\tformMain").empty()) << r.trace;

    // Every setting, as a fresh storage writes its defaults.
    QTemporaryDir other;
    zelvo::config::Configuration defaults;
    // The folder is new, so there is no config.ini to load and what gets saved comes from the
    // defaults.
    zelvo::config::FileConfigStorage storage(other.filePath("config.ini").toStdString(),
                                             other.path().toStdString());
    storage.load(defaults);
    ASSERT_TRUE(storage.save(defaults));
    MyIni expected(other.filePath("config.ini").toStdString());
    MyIni written(path("config.ini"));
    // Equal counts, together with each expected section being found below, mean that both files
    // have the same sections. Keys are checked one way and values not at all, so an additional key
    // in the written file would pass.
    ASSERT_EQ(written.sections().size(), expected.sections().size());
    for (const auto& [section, keys] : expected.sections()) {
        // Fatal, because at(section) on the next line would throw for a section that is not there.
        ASSERT_TRUE(written.sections().count(section)) << section;
        for (const auto& [key, value] : keys) EXPECT_TRUE(written.sections().at(section).count(key)) << key;
    }
    EXPECT_EQ(written.getString("GENERAL", "lang", ""), "SK");

    struct stat config {
    }, style{};
    ASSERT_EQ(::stat(path("config.ini").c_str(), &config), 0);
    ASSERT_EQ(::stat(path("style.ini").c_str(), &style), 0);
    // Pairs compare the seconds first and the nanoseconds on a tie: (10, 900) comes before (11,
    // 5). Equality is allowed since both files may be written within one tick of the file system's
    // clock.
    EXPECT_LE(std::make_pair(config.st_mtim.tv_sec, config.st_mtim.tv_nsec),
              std::make_pair(style.st_mtim.tv_sec, style.st_mtim.tv_nsec));
}

TEST_F(ShellStartTest, StyleNamesInOtherCaseAndUnknownOnes) {
    // The lower-case name must be found and written back in its proper case, while the foreign
    // section survives the rewrite and ends up ahead of [STYLE].
    test_support::writeFile(path("style.ini"), "[STYLE]\nstyle=onyx blue\n[KEEP]\nx=1\n");
    HostRun r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(lines(r.trace, "box").empty()) << r.trace;
    EXPECT_EQ(test_support::readFile(path("style.ini")), "[KEEP]\nx=1\n[STYLE]\nstyle=Onyx Blue\n");

    // One box before any window text; the look the program had is written back.
    test_support::writeFile(path("style.ini"), "[STYLE]\nstyle=Marble\n");
    r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.trace, "box"),
              std::vector<std::string>{"box\terror\tError\tStyle 'Marble' not found\tok"});
    EXPECT_LT(r.trace.find("box\t"), r.trace.find("text\t")) << r.trace;
    EXPECT_EQ(test_support::readFile(path("style.ini")), "[STYLE]\nstyle=Windows\n");
}

TEST_F(ShellStartTest, AFormThatThrowsShowsOneBoxAndRunsNoLoop) {
    test_support::writeFile(path("config.ini"), "[GENERAL]\nlang=EN\n");
    test_support::writeFile(path("style.ini"), "[STYLE]\nstyle=Sky\n");
    // The value names the form by number and the kind of exception: a "std" one brings its message
    // into the box, an "other" one leaves the text empty.
    const struct {
        const char* throwAt;
        const char* box;
    } cases[] = {
        {"3:std", "box\texception\tRX7100N\tform 3 failed.\tok"},
        {"1:other", "box\texception\tRX7100N\t\tok"},
        {"8:std", "box\texception\tRX7100N\tform 8 failed.\tok"},
    };
    // The cases share the folder, so each one also depends on the one before having left both ini
    // files alone.
    for (const auto& c : cases) {
        const HostRun r = run(c.throwAt);
        EXPECT_EQ(r.exitCode, 0) << c.throwAt;
        EXPECT_EQ(lines(r.trace, "box"), std::vector<std::string>{c.box}) << c.throwAt;
        EXPECT_TRUE(lines(r.trace, "window\tformMain").empty()) << r.trace;
        // A run that reaches its end steps fills config.ini with every default, so this one-key
        // file staying byte for byte the same shows that they were skipped.
        EXPECT_EQ(test_support::readFile(path("config.ini")), "[GENERAL]\nlang=EN\n") << c.throwAt;
        EXPECT_EQ(test_support::readFile(path("style.ini")), "[STYLE]\nstyle=Sky\n") << c.throwAt;
        EXPECT_FALSE(exists("errorLog.txt")) << c.throwAt;
    }
}

// Only a regular file of the user's own is config.ini: anything else ends the start in a box, naming
// it, and stays as it is.
TEST_F(ShellStartTest, AConfigIniThatIsNoRegularFileEndsTheStartAndStays) {
    ASSERT_EQ(::mkdir(path("config.ini").c_str(), 0700), 0);
    const HostRun r = run();
    // Unlike a form that throws, which ends with 0, this failure has a status of its own.
    EXPECT_EQ(r.exitCode, 17);
    struct stat st {};
    ASSERT_EQ(::stat(path("config.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const auto boxes = lines(r.trace, "box");
    ASSERT_EQ(boxes.size(), 1u) << r.trace;
    EXPECT_NE(boxes[0].find(path("config.ini") + " is not a regular file"), std::string::npos) << boxes[0];
    // The failure comes late enough for the file log to exist, so the text of the box is found
    // there too.
    const std::string log = test_support::readFile(path("errorLog.txt"));
    EXPECT_NE(log.find(path("config.ini") + " is not a regular file"), std::string::npos) << log;
    EXPECT_FALSE(exists("style.ini"));
    // The main window's constructor logged before the file log was there.
    EXPECT_EQ(log.find("logged while the main window is built"), std::string::npos) << log;
}

TEST_F(ShellStartTest, TheDecimalPointStaysAPointUnderACommaLocale) {
    QTemporaryDir locales;
    QProcess localedef;
    // Builds the locale into a temporary folder, so it need not be installed; LOCPATH points the
    // host there.
    localedef.start("localedef", {"-i", "sk_SK", "-f", "UTF-8", locales.filePath("sk_SK.UTF-8")});
    // The wait fails when the tool is absent, and the file check catches a run that produced
    // nothing.
    if (!localedef.waitForFinished(60000 * test_support::waitScale()) ||
        !QFileInfo::exists(locales.filePath("sk_SK.UTF-8")))
        GTEST_SKIP() << "no comma locale can be built here";
    // glibc keeps a few bytes of a locale loaded through LOCPATH for good.
    const QString suppressions = locales.filePath("lsan.supp");
    // Without this a host built with leak checking would report those bytes and end with a
    // non-zero status.
    test_support::writeFile(suppressions.toStdString(), "leak:__argz_add_sep\n");
    QProcessEnvironment env;
    env.insert("LSAN_OPTIONS", "suppressions=" + suppressions);
    env.insert("LOCPATH", locales.path());
    env.insert("LC_ALL", "sk_SK.UTF-8");
    const HostRun r = run({}, env);
    EXPECT_EQ(r.exitCode, 0);
    // The first line proves that the comma locale took effect; without it, the point in the second
    // would show nothing.
    EXPECT_EQ(r.report, "numeric-before 1,5\nnumeric-while-building 1.5\nresult 0\n");
}

TEST_F(ShellStartTest, AFatalErrorFromAWorkerEndsWithItsBoxAndWithoutTheEndSteps) {
    // The last code ends the program just as the others do, but without a box.
    const struct {
        const char* code;
        std::vector<std::string> boxes;
    } cases[] = {
        {"-1101", {"box\terror\tRX7100 Error\tfatal from a worker\tok"}},
        {"-1102", {"box\terror\tRX7100 Error\tfatal from a worker\tok"}},
        {"-1103", {}},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert("SHELL_HOST_FATAL", c.code);
        // No script closes the window: only the fatal end stops the loop.
        const HostRun r = run({}, env, "");
        EXPECT_EQ(r.exitCode, 0) << c.code;
        EXPECT_EQ(lines(r.trace, "box"), c.boxes) << c.code;
        // The worker got past its fatal call and ran to its end, once.
        EXPECT_EQ(lines(r.report, "worker returned").size(), 1u) << r.report;
        EXPECT_EQ(lines(r.report, "result 0").size(), 1u) << r.report;
        EXPECT_FALSE(exists("config.ini")) << c.code;
        EXPECT_FALSE(exists("style.ini")) << c.code;
    }
}

TEST_F(ShellStartTest, TheConfiguredLanguageCaptionsTheMainWindowBeforeTheLoop) {
    test_support::writeFile(path("config.ini"), "[GENERAL]\nlang=EN\n");
    test_support::writeFile(path("EN.lang"), "[TRANSLATION]\r\nmainConType=Link:\r\n");
    const HostRun r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.trace.find("text\tformMain\tLabel1\tLink:\n"), std::string::npos) << r.trace;
    // The label's text must precede the first line about the window, so the user does not see it
    // in another language first.
    EXPECT_LT(r.trace.find("text\tformMain\tLabel1\tLink:\n"), r.trace.find("window\tformMain")) << r.trace;
}

TEST(ShellSettingsTest, TheSettingsCommandOpensTheDialogMadeBeforeTheSettingsWereRead) {
    test_support::ShellHostRun run;
    test_support::writeFile(run.programFile("config.ini"), "[GENERAL]\nlang=EN\n");
    test_support::writeFile(run.programFile("EN.lang"), "[TRANSLATION]\r\nbuttonLogin=Log in\r\n");
    run.start("click\tformMain\tKonfigurcia1\nread\tformConfig\tbuttonLogin\n");
    // The first showing's loader holds the cards until its end.
    int line = 2;
    bool loaded = false;
    for (int tries = 0; tries < 500 && !loaded; ++tries) {
        run.appendScript("read\tformConfig\tpanelConfig\n");
        const std::string done = "script\t" + std::to_string(++line) + "\tok\t";
        run.waitFor([&] { return run.trace().find(done) != std::string::npos; });
        const std::string flags = run.formFlagsRead(line);
        ASSERT_NE(flags, "not read") << run.trace();
        // The panel's second flag turns to 1 when the loader lets go of the cards; clicking a card
        // has to wait for that.
        loaded = flags[1] == '1';
    }
    ASSERT_TRUE(loaded) << run.trace();
    // These five become line + 1 to line + 5. If the first try succeeded, line is 3: the click is
    // 4, its read 5, Escape 6, the form's read 7 and the exit 8.
    run.appendScript(
        "click\tformConfig\tbtnTcpServer\n"
        "read\tformConfig\tbtnTcpServer\n"
        "key\tformConfig\tcomboLoginName\tEscape\n"
        "read\tformConfig\tformConfig\n"
        "click\tformMain\tUkon1\n");
    EXPECT_EQ(run.finish(), 0);
    const std::string trace = run.trace();
    auto ok = [](int n) { return "script\t" + std::to_string(n) + "\tok"; };
    // The dialog's observer caught the configured language at the start (a key the file lacks shows its
    // name).
    EXPECT_NE(trace.find("script\t2\tok\tLog in\t1\t1\t0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(ok(line + 2) + "\tbtnTcpServer\t1\t1\t1\n"), std::string::npos) << trace;
    // Escape ended the modal showing: the command returned, and the dialog is hidden.
    EXPECT_NE(trace.find("window\tformConfig\thidden"), std::string::npos) << trace;
    EXPECT_NE(trace.find(ok(line + 4) + "\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find(ok(1)), std::string::npos) << trace;
    EXPECT_LT(trace.find(ok(line + 3)), trace.find(ok(1))) << trace;
}

}  // namespace
