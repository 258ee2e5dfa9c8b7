// The call log's file: where it lies, who may read it, planted links, and a log removed or renamed while
// the library keeps it open.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
