// The call log's file: where it lies, who may read it, planted links, and a log removed or renamed while
// the library keeps it open.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "tests/support/kovlink_fixture.h"

namespace {

using kovlink_test::KovlinkSimFixture;
using kovlink_test::readFile;

class CallLogFile : public KovlinkSimFixture {
  protected:
    std::string openLine() const { return "openFM port name " + sim->address() + "\r\n"; }
};

TEST_F(CallLogFile, LiesInTheProgramFolderNotTheCurrentOne) {
    std::filesystem::create_directory("program");
    const std::string program = std::filesystem::absolute("program").string();
    ::setenv("ZELVO_PROGRAM_DIR", program.c_str(), 1);
    closeFM();
    std::filesystem::remove("fmlog.txt");
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    EXPECT_EQ(readFile("program/fmlog.txt"), openLine());
    EXPECT_FALSE(std::filesystem::exists("fmlog.txt"));
    // A relative path of the caller's lies there too.
    setLogginOn("calls.txt");
    ASSERT_EQ(printJobCancel(1), 0);
    EXPECT_EQ(readFile("program/calls.txt"), "printJobCancel device 1\r\n");
}

// In a host program that is not ours (this test program, without ZELVO_PROGRAM_DIR: a C program, an
// interpreter) the log goes where the host says, else to the user's state folder, never beside the
// host's executable; and nothing reaches the host's standard output.
TEST_F(CallLogFile, InAHostNotOursOnlyWhereTheHostSays) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        explicit Saved(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        ~Saved() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
    } home("HOME"), state("XDG_STATE_HOME"), logDir(kovlink::kCallLogDirVariable);
    const std::string here = std::filesystem::current_path().string();
    const std::string exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    ::unsetenv("ZELVO_PROGRAM_DIR");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", (here + "/home").c_str(), 1);
    std::filesystem::create_directory("home");
    std::filesystem::create_directory("chosen");
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string file;
    } const cases[] = {
        {"the user's state folder", [] {}, "home/.local/state/zelvo/fmlog.txt"},
        {"XDG_STATE_HOME", [&] { ::setenv("XDG_STATE_HOME", (here + "/state").c_str(), 1); },
         "state/zelvo/fmlog.txt"},
        {"the folder the host names",
         [&] { ::setenv(kovlink::kCallLogDirVariable, (here + "/chosen").c_str(), 1); }, "chosen/fmlog.txt"},
    };
    // A build folder may hold a call log an older build left there: only that nothing is added counts.
    const std::string besideExe = exeFolder + "/fmlog.txt";
    const auto besideExeBytes = [&] { return std::filesystem::exists(besideExe) ? readFile(besideExe) : ""; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        closeFM();
        const std::string before = besideExeBytes();
        testing::internal::CaptureStdout();
        ASSERT_EQ(openFM(sim->address().c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(readFile(c.file), openLine());
        EXPECT_EQ(besideExeBytes(), before);
    }
    struct stat st {};
    ASSERT_EQ(::stat("home/.local/state/zelvo", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CallLogFile, OwnerOnlyWhateverTheUmask) {
    closeFM();
    std::filesystem::remove("fmlog.txt");
    const mode_t old = ::umask(022);
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat("fmlog.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CallLogFile, APlantedLinkIsNotFollowed) {
    closeFM();
    std::filesystem::remove("fmlog.txt");
    ASSERT_TRUE(kovlink_test::writeFile("victim.txt", "precious"));
    std::filesystem::create_symlink("victim.txt", "fmlog.txt");
    ASSERT_EQ(openFM(sim->address().c_str()), 0);  // the command goes on without its log
    ASSERT_EQ(printJobCancel(1), 0);
    EXPECT_EQ(readFile("victim.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink("fmlog.txt"));
}

// Sets how often a line looks for a moved log, for one test.
class LookEvery {
  public:
    explicit LookEvery(int ms) : old_(kovlink::callLogLookMs.exchange(ms)) {}
    ~LookEvery() { kovlink::callLogLookMs = old_; }

  private:
    int old_;
};

// The call log is started anew once it holds the limit, the full one kept as fmlog.txt.1 (an older one
// going): it never takes more than about twice the limit, and no line is lost at the cut.
TEST_F(CallLogFile, FullLogIsStartedAnewKeepingOneOlder) {
    struct Limit {
        long long old = kovlink::callLogLimitBytes.exchange(200);
        ~Limit() { kovlink::callLogLimitBytes = old; }
    } limit;
    closeFM();
    std::filesystem::remove("fmlog.txt");
    std::filesystem::remove("fmlog.txt.1");
    ASSERT_EQ(openFM(sim->address().c_str()), 0);
    for (int device = 1; device <= 40; ++device) ASSERT_EQ(printJobCancel(device), 0);
    const std::string line = "printJobCancel device 40\r\n";
    const std::string current = readFile("fmlog.txt");
    const std::string kept = readFile("fmlog.txt.1");
    EXPECT_LT(current.size(), 200 + line.size());
    EXPECT_GE(kept.size(), 200u);
    EXPECT_LT(kept.size(), 200 + line.size());
    EXPECT_TRUE(current.ends_with(line));
    // The kept log ends with the line just before the new one's first.
    const auto number = [](const std::string& text, std::size_t at) {
        return std::stoi(text.substr(text.find("device ", at) + 7));
    };
    EXPECT_EQ(number(kept, kept.rfind("printJobCancel")) + 1, number(current, 0));
    struct stat st {};
    ASSERT_EQ(::stat("fmlog.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each line is in the file when the call returns; a log taken away between calls starts again at the
// path, and the moved file keeps only what it had.
TEST_F(CallLogFile, RemovedOrRenamedLogStartsAgain) {
    const LookEvery everyLine(0);
    ASSERT_EQ(printJobCancel(1), 0);
    EXPECT_EQ(readFile("fmlog.txt"), openLine() + "printJobCancel device 1\r\n");

    std::filesystem::remove("fmlog.txt");
    ASSERT_EQ(printJobCancel(2), 0);
    EXPECT_EQ(readFile("fmlog.txt"), "printJobCancel device 2\r\n");

    std::filesystem::rename("fmlog.txt", "fmlog.old");
    ASSERT_EQ(printJobCancel(3), 0);
    EXPECT_EQ(readFile("fmlog.txt"), "printJobCancel device 3\r\n");
    EXPECT_EQ(readFile("fmlog.old"), "printJobCancel device 2\r\n");

    // Replaced by another file under the same name: the lines go to the new one.
    ASSERT_TRUE(kovlink_test::writeFile("fmlog.new", "rotated\r\n"));
    std::filesystem::rename("fmlog.new", "fmlog.txt");
    ASSERT_EQ(printJobCancel(4), 0);
    EXPECT_EQ(readFile("fmlog.txt"), "rotated\r\nprintJobCancel device 4\r\n");
}

// Between looks the lines go on into the open file, also when it was moved; the first look after the
// move starts the log again at the path.
TEST_F(CallLogFile, AMoveIsNoticedAtTheNextLook) {
    LookEvery hourly(3600 * 1000);
    ASSERT_EQ(printJobCancel(1), 0);
    std::filesystem::rename("fmlog.txt", "fmlog.old");
    ASSERT_EQ(printJobCancel(2), 0);
    EXPECT_FALSE(std::filesystem::exists("fmlog.txt"));
    EXPECT_EQ(readFile("fmlog.old"), openLine() + "printJobCancel device 1\r\nprintJobCancel device 2\r\n");

    const LookEvery everyLine(0);
    ASSERT_EQ(printJobCancel(3), 0);
    EXPECT_EQ(readFile("fmlog.txt"), "printJobCancel device 3\r\n");
}

}  // namespace
