// The e-mail picture spool: which picture is taken, its recipient, and filing into ok and fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bridge/device/EmailSpool.h"
#include "tests/bridge/device/ClientTestSupport.h"

namespace {

using device_test::ClientTest;
using device_test::readFile;
using device_test::writeFile;
namespace fs = std::filesystem;

// Runs something while the spool waits for pictures to settle.
class ActingClock final : public zelvo::device::DeviceClock {
  public:
    explicit ActingClock(std::function<void()> act) : act_(std::move(act)) {}
    Clock::time_point now() override { return {}; }
    // Runs the action in place of waiting, so a file changes exactly while the spool is waiting
    // and the test needs no second thread.
    void sleep(std::chrono::milliseconds) override { act_(); }

  private:
    std::function<void()> act_;
};

class SpoolTest : public ClientTest {
  protected:
    std::string spool() const { return dir + "/EMAIL"; }
    void picture(const std::string& name, const std::string& bytes = "PNG") {
        fs::create_directories(spool());
        writeFile(spool() + "/" + name, bytes);
    }
    // Uses the fake clock, so the settling wait costs no real time and nothing changes the files
    // meanwhile.
    zelvo::device::EmailImage list() { return zelvo::device::listEmailImages(clock); }
};

TEST_F(SpoolTest, RecipientIsTheNameUpToItsLastUnderscore) {
    for (const auto& [name, recipient] :
         std::vector<std::pair<std::string, std::string>>{{"jan@firma.sk_0042.png", "jan@firma.sk"},
                                                          {"a_b@c.sk_7.png", "a_b@c.sk"},
                                                          {"obrazok.png", "obrazok.png"},
                                                          {"bezbodkypng", "bezbodkypng"}}) {
        // Listing leaves the picture in place, so the spool is emptied to have one candidate per
        // row.
        fs::remove_all(spool());
        picture(name);
        const zelvo::device::EmailImage image = list();
        EXPECT_EQ(image.path, spool() + "/" + name);
        EXPECT_EQ(image.recipient, recipient);
        EXPECT_EQ(image.documentId, "");
    }
}

// The ending is compared with regard to case, so .PNG is passed over. An empty path is the sign
// that there is nothing to send.
TEST_F(SpoolTest, OtherFilesAreNoPictures) {
    picture("a@b.sk_1.PNG");
    picture("a@b.sk_2.jpg");
    const zelvo::device::EmailImage image = list();
    EXPECT_EQ(image.path, "");
    EXPECT_EQ(image.recipient, "");
}

// Another user who may write the spool plants pictures: a link to a private file of ours, and a
// picture of their own (where the test can give a file away). Neither is mailed; ours is.
TEST_F(SpoolTest, OnlyTheUsersOwnRegularFilesArePictures) {
    fs::create_directories(spool());
    writeFile(dir + "/private", "secret");
    // The planted names start with a and b, ahead of ours in name order, so a listing that
    // accepted them would return them first.
    ASSERT_EQ(::symlink((dir + "/private").c_str(), (spool() + "/a@x.sk_1.png").c_str()), 0);
    picture("b@x.sk_2.png");
    // Giving a file away usually needs root. If it fails the file is still our own and would
    // rightly be listed before c, so it is removed again.
    const bool secondUid = ::chown((spool() + "/b@x.sk_2.png").c_str(), 65534, 65534) == 0;
    if (!secondUid) fs::remove(spool() + "/b@x.sk_2.png");
    picture("c@x.sk_3.png");
    EXPECT_EQ(list().recipient, "c@x.sk");
    zelvo::device::moveToEmailOk(spool() + "/c@x.sk_3.png");
    EXPECT_EQ(list().path, "");
    // The skip comes last, so the link has been checked by then even when the foreign owner could
    // not be.
    if (!secondUid) GTEST_SKIP() << "no second uid: a picture of another user was not planted";
}

// The spool and its subfolders are made for the user alone, whatever the umask.
TEST_F(SpoolTest, SpoolFoldersAreMadePrivate) {
    // With a umask of 0 no permission bits are masked out, so the modes checked below come from
    // the code that creates the folders. The old value is put back before the first ASSERT, which
    // would leave the test early.
    const mode_t umask = ::umask(0);
    const std::string made = zelvo::device::emailDirectory();
    picture("a@x.sk_1.png");
    zelvo::device::moveToEmailOk(spool() + "/a@x.sk_1.png");
    ::umask(umask);
    ASSERT_EQ(made, spool());
    for (const std::string& folder : {spool(), spool() + "/ok"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

// The pictures are created in reverse order to show that the name decides. Each one has to be
// filed before the next listing can return another.
TEST_F(SpoolTest, PicturesAreTakenInNameOrderOneAtATime) {
    picture("b@x.sk_2.png");
    picture("a@x.sk_1.png");
    zelvo::device::EmailImage first = list();
    EXPECT_EQ(first.recipient, "a@x.sk");
    zelvo::device::moveToEmailOk(first.path);
    EXPECT_TRUE(fs::exists(spool() + "/ok/a@x.sk_1.png"));
    zelvo::device::EmailImage second = list();
    EXPECT_EQ(second.recipient, "b@x.sk");
    zelvo::device::moveToEmailFail(second.path);
    EXPECT_TRUE(fs::exists(spool() + "/fail/b@x.sk_2.png"));
    EXPECT_EQ(list().path, "");
}

TEST_F(SpoolTest, TakenNameIsFiledUnderTheFirstFreeSuffix) {
    struct Case {
        const char* subfolder;
        void (*move)(const std::string&);
    };
    for (const Case& c :
         {Case{"ok", zelvo::device::moveToEmailOk}, Case{"fail", zelvo::device::moveToEmailFail}}) {
        SCOPED_TRACE(c.subfolder);
        const std::string folder = spool() + "/" + c.subfolder;
        fs::create_directories(folder);
        writeFile(folder + "/a@x.sk_1.png", "old");
        writeFile(folder + "/a@x.sk_1-1.png", "older");
        picture("a@x.sk_1.png", "new");
        picture("bezbodkypng", "plain");
        c.move(list().path);
        EXPECT_EQ(readFile(folder + "/a@x.sk_1.png"), "old");
        EXPECT_EQ(readFile(folder + "/a@x.sk_1-1.png"), "older");
        EXPECT_EQ(readFile(folder + "/a@x.sk_1-2.png"), "new");
        writeFile(folder + "/bezbodkypng", "taken");
        c.move(list().path);
        EXPECT_EQ(readFile(folder + "/bezbodkypng-1"), "plain");
        EXPECT_EQ(list().path, "");
        // A taken name is an ordinary case and must not be logged as a failure.
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(SpoolTest, PictureThatCannotBeMovedIsLoggedOnceAndNotHandedOutAgain) {
    picture("a@x.sk_1.png", "stuck");
    picture("b@x.sk_2.png", "next");
    // A plain file under this name keeps the ok folder from being created, so the move fails while
    // the picture itself stays intact.
    writeFile(spool() + "/ok", "a file where the folder belongs");
    const zelvo::device::EmailImage stuck = list();
    ASSERT_EQ(stuck.recipient, "a@x.sk");
    zelvo::device::moveToEmailOk(stuck.path);
    zelvo::device::moveToEmailOk(stuck.path);  // a caller that tries again adds no line
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, -999);
    EXPECT_NE(log.lines[0].second.find(stuck.path), std::string::npos) << log.lines[0].second;
    EXPECT_EQ(readFile(stuck.path), "stuck");

    const zelvo::device::EmailImage next = list();
    EXPECT_EQ(next.recipient, "b@x.sk");
    // Filing into fail still works, as just the ok folder is blocked. The stuck picture is still
    // on disk but is not listed again.
    zelvo::device::moveToEmailFail(next.path);
    EXPECT_TRUE(fs::exists(spool() + "/fail/b@x.sk_2.png"));
    EXPECT_EQ(list().path, "");

    // A new picture under the stuck one's name is another picture.
    fs::remove(stuck.path);
    // The path is the same as before, so the memory of stuck pictures cannot rest on the path
    // alone.
    picture("a@x.sk_1.png", "fresh");
    EXPECT_EQ(list().path, stuck.path);
}

TEST_F(SpoolTest, PictureStillBeingWrittenIsLeftForTheNextRound) {
    picture("a@x.sk_1.png", "PN");
    picture("b@x.sk_2.png", "PNG");
    ActingClock writing([this] { writeFile(spool() + "/a@x.sk_1.png", "PNG and more"); });
    EXPECT_EQ(zelvo::device::listEmailImages(writing).recipient, "b@x.sk");
    ActingClock growing([this] { writeFile(spool() + "/b@x.sk_2.png", "PNG and more"); });
    fs::remove(spool() + "/a@x.sk_1.png");
    EXPECT_EQ(zelvo::device::listEmailImages(growing).path, "");
    // Nothing writes during this wait, so the picture skipped a moment ago is now handed out.
    EXPECT_EQ(list().recipient, "b@x.sk");
}

TEST_F(SpoolTest, SmtpPointsThePpekkAtTheSpoolFolder) {
    client->setSMTP();
    // The folder is passed with a closing slash. No picture was placed beforehand, so the folder
    // checked below was not made by the test.
    EXPECT_EQ(fake.takeCalls(), std::vector<std::string>{"setSMTP(1,1,,0," + spool() + "/)"});
    EXPECT_TRUE(fs::is_directory(spool()));
}

// With a file where the folder belongs, setSMTP throws before any export is called, listing finds
// nothing, and a move leaves its file where it was.
TEST_F(SpoolTest, NothingWorksWithoutTheSpoolFolder) {
    writeFile(spool(), "a file in the way");
    EXPECT_EQ(zelvo::device::emailDirectory(), "");
    EXPECT_THROW(client->setSMTP(), zelvo::core::Error);
    EXPECT_TRUE(fake.takeCalls().empty());
    EXPECT_EQ(list().path, "");
    const std::string elsewhere = dir + "/x@y.sk_1.png";
    writeFile(elsewhere, "PNG");
    zelvo::device::moveToEmailOk(elsewhere);
    EXPECT_TRUE(fs::exists(elsewhere));
}

}  // namespace
