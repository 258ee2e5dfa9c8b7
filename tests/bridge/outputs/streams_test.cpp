/*
 * Runs the stream openers against a scratch folder tree and checks the bytes, file modes,
 * leftovers, error codes and log lines that result. Most tests are tables of cases: an opener or a
 * path change, the path it works on and the outcome expected there. A record goes through an
 * OutputFile that is destroyed before the result is read, because an answer file takes its place
 * at the path only when its writer finishes normally. The openers fall into two groups: answer
 * files, which are replaced whole, and logs and the journal, which are appended to. The last tests
 * cover the folder check, which reports the first unusable folder.
 */
#include "bridge/outputs/Streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/OwnFiles.h"
#include "tests/bridge/intake/IntakeTestSupport.h"

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using zelvo::config::PathsConfig;
using zelvo::outputs::OutputFile;
namespace Streams = zelvo::outputs::Streams;

using Opener = OutputFile (*)(const PathsConfig&);

class StreamsTest : public intake_test::IntakeDirTest {
  protected:
    std::string info(const std::string& name) const { return dir.file("info") + "/" + name; }
    std::string debug(const std::string& name) const { return dir.file("debug") + "/" + name; }
    // The OutputFile is destroyed on return, which completes the record, so callers may read the
    // path at once. Two calls are two separate openings, which is what tells replacing from
    // appending.
    void writeWith(Opener open, const std::string& record) const {
        OutputFile file = open(paths);
        file << record;
    }
};

TEST_F(StreamsTest, EachFileInItsFolderReplacedOrAppended) {
    struct Case {
        Opener open;
        std::string path;
        // Replaced files hold just the second record. A debug log puts a line end before the
        // record at each opening, giving "\r\none\r\ntwo", while the journal adds nothing of its
        // own and gives "onetwo".
        std::string afterTwoRecords;
    };
    const Case cases[] = {
        {[](const PathsConfig& p) { return Streams::openInfoFile(p); }, info("info.txt"), "two"},
        {Streams::openInfoFileOnce, info("info.txt"), "two"},
        {Streams::openFmStatusFile, info("Fm_sts.bin"), "two"},
        {Streams::openErrorFile, info("fmerr.bin"), "two"},
        {Streams::openDebugFile, debug("debug.txt"), "\r\none\r\ntwo"},
        {Streams::openDebugMessageFile, debug("debug_msg.txt"), "\r\none\r\ntwo"},
        {Streams::openJournalFile, paths.outPath, "onetwo"},
    };
    for (const auto& c : cases) {
        // Two cases share info.txt, so the leftover is removed to make the first record create the
        // file. Removing a path that does not exist is no error.
        std::filesystem::remove(c.path);
        writeWith(c.open, "one");
        writeWith(c.open, "two");
        EXPECT_EQ(ScratchDir::read(c.path), c.afterTwoRecords) << c.path;
    }
    // Binary: line ends are written as given.
    writeWith(Streams::openFmStatusFile, "A\nB\r\n");
    EXPECT_EQ(ScratchDir::read(info("Fm_sts.bin")), "A\nB\r\n");
    // A debug log opened and closed without a record still gets its line end.
    Streams::openDebugFile(paths);
    // The loop left two records in this log, so the third opening adds just its "\r\n" at the end.
    EXPECT_EQ(ScratchDir::read(debug("debug.txt")), "\r\none\r\ntwo\r\n");
    EXPECT_TRUE(log.lines().empty());
}

// The debug logs are started anew at their size limit, the full one kept beside them; the journal is
// the shop's record and is never cut.
TEST_F(StreamsTest, DebugLogsAreRotatedAtTheirLimitAndTheJournalIsNot) {
    struct Case {
        Opener open;
        std::string path;
        bool rotated;
    };
    const Case cases[] = {
        {Streams::openDebugFile, debug("debug.txt"), true},
        {Streams::openDebugMessageFile, debug("debug_msg.txt"), true},
        {Streams::openJournalFile, paths.outPath, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // truncate() works only on a file that exists, so an empty one is made first.
        ScratchDir::write(c.path, "");
        ASSERT_EQ(::truncate(c.path.c_str(), platform::kLogRotateBytes - 1), 0);  // sparse: costs no disk
        // At one byte below the limit L the file is still appended to. A debug log grows to L - 1
        // + 2 + 1 = L + 2 bytes with its line end, the journal to exactly L.
        writeWith(c.open, "x");
        EXPECT_FALSE(std::filesystem::exists(c.path + ".1"));
        writeWith(c.open, "y");
        if (c.rotated) {
            // The second record met a file at or over the limit, so the log starts again with that
            // record alone. The first one, "x", went away with the full file.
            EXPECT_EQ(ScratchDir::read(c.path), "\r\ny");
            EXPECT_GE(std::filesystem::file_size(c.path + ".1"), std::uintmax_t(platform::kLogRotateBytes));
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.path + ".1"));
            // L - 1 bytes and two records of one byte: L + 1, with nothing put between them.
            EXPECT_EQ(std::filesystem::file_size(c.path), std::uintmax_t(platform::kLogRotateBytes + 1));
        }
    }
}

TEST_F(StreamsTest, OpenersFailWithTheirCodesAndTexts) {
    paths.infoPath = dir.file("missing");
    paths.debugPath = dir.file("missing");
    const std::string folder = dir.file("missing");
    struct Case {
        std::function<void()> open;
        // The two info openers share a text and differ by code, -1105 and -1106. The two debug
        // openers share -1107 and differ by the file named in the text, so both values are
        // compared.
        int code;
        std::string text;
    };
    const Case cases[] = {
        {[&] { Streams::openInfoFile(paths, 0ms); }, -1105,
         "Info file: '" + folder + "/info.txt' is not accessible"},
        {[&] { Streams::writeInfoFile(paths, "1\r\n", 0ms); }, -1105,
         "Info file: '" + folder + "/info.txt' is not accessible"},
        {[&] { Streams::openInfoFileOnce(paths); }, -1106,
         "Info file: '" + folder + "/info.txt' is not accessible"},
        {[&] { Streams::openDebugFile(paths); }, -1107,
         "Debug file: '" + folder + "/debug.txt' is not accessible"},
        {[&] { Streams::openDebugMessageFile(paths); }, -1107,
         "Debug file: '" + folder + "/debug_msg.txt' is not accessible"},
        {[&] { Streams::openFmStatusFile(paths); }, -1108,
         "FmSts file: '" + folder + "/Fm_sts.bin' is not accessible"},
    };
    for (const auto& c : cases) {
        try {
            c.open();
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.text.c_str());
        }
    }
}

TEST_F(StreamsTest, ErrorFileFallsBackToTheProgramFolder) {
    const std::string fallback = dir.file("exe") + "/fmerr.bin";
    paths.infoPath = dir.file("missing");
    ScratchDir::write(fallback, "earlier;");
    // With the info folder missing the record goes to the program folder, where it is appended. In
    // the info folder the same opener replaces the file, so the earlier content is what shows the
    // difference.
    writeWith(Streams::openErrorFile, "later");
    EXPECT_EQ(ScratchDir::read(fallback), "earlier;later");

    ::setenv(platform::kProgramDirVariable, dir.file("missing-too").c_str(), 1);
    try {
        Streams::openErrorFile(paths);
        FAIL() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1109);
        // When both folders are missing, the text names the path in the info folder, not the
        // fallback.
        EXPECT_EQ(std::string(e.what()),
                  "Error file: '" + dir.file("missing") + "/fmerr.bin' is not accessible");
    }
}

// Links planted in the shared folders where the bridge writes: an answer file replaces the link, a
// log or journal refuses it; the file a link names is neither changed, nor created, nor given the
// record. Files the bridge creates are its user's alone, whatever the umask.
// An appended file stays open between records; a record goes to the file at the path when it is
// written, never to one moved, removed or handed to another user since the last record.
TEST_F(StreamsTest, AnAppendedFileChangedBetweenRecordsIsNotWrittenThroughItsOldOpening) {
    const std::string journal = paths.outPath, aside = journal + ".aside";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string atPath, aside;  // after the second record; "-" for no file
    };
    const Case cases[] = {
        {"unchanged", [] {}, "onetwo", "-"},
        {"moved away", [&] { std::filesystem::rename(journal, aside); }, "two", "one"},
        {"removed", [&] { std::filesystem::remove(journal); }, "two", "-"},
        {"replaced by another file",
         [&] {
             ScratchDir::write(aside, "new");
             // The rename puts a different file at the path in one step, so the path exists
             // throughout but no longer names the file that took the first record.
             std::filesystem::rename(aside, journal);
         },
         "newtwo", "-"},
        {"given to another user", [&] { ASSERT_EQ(::chown(journal.c_str(), 4242, 4242), 0); }, "one", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips this case alone; the others need no special rights.
        if (std::string(c.what) == "given to another user" && ::geteuid() != 0) continue;  // chown needs root
        std::filesystem::remove(journal);
        std::filesystem::remove(aside);
        writeWith(Streams::openJournalFile, "one");
        c.change();
        writeWith(Streams::openJournalFile, "two");
        // A moved or removed journal is created anew with "two", and a replacement gets "two"
        // after its own "new". A journal given to another user is refused and keeps "one"; that
        // refusal does not throw.
        EXPECT_EQ(std::filesystem::exists(journal) ? ScratchDir::read(journal) : "-", c.atPath);
        EXPECT_EQ(std::filesystem::exists(aside) ? ScratchDir::read(aside) : "-", c.aside);
    }
}

TEST_F(StreamsTest, PlantedLinksNeitherChangeNorExposeAFile) {
    struct Case {
        Opener open;
        std::string path;
        // True where the record must end up at the path in place of the link, false where the link
        // must stay and the record be refused.
        bool written;
    };
    const Case cases[] = {
        {[](const PathsConfig& p) { return Streams::openInfoFile(p, 0ms); }, info("info.txt"), true},
        {Streams::openFmStatusFile, info("Fm_sts.bin"), true},
        {Streams::openErrorFile, info("fmerr.bin"), true},
        {Streams::openDebugFile, debug("debug.txt"), false},
        {Streams::openDebugMessageFile, debug("debug_msg.txt"), false},
        {Streams::openJournalFile, paths.outPath, false},
    };
    // The umask belongs to the whole process, so the old value is kept and put back at the end.
    // Under 022 a file asked for with 0666 would come out as 0644, so finding 0600 below shows the
    // mode does not rest on the umask.
    const mode_t umask = ::umask(022);
    for (const auto& c : cases) {
        const std::string victim = dir.file("victim"), created = dir.file("created");
        ScratchDir::write(victim, "private");
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        // One link names an existing file, which must keep its content; the other dangles, and
        // writing through it would create its target.
        for (const std::string& target : {victim, created}) {
            std::filesystem::remove(c.path);
            ASSERT_EQ(::symlink(target.c_str(), c.path.c_str()), 0);
            try {
                writeWith(c.open, "customer");
            } catch (const FmException&) {
                // An exception is accepted only where a refusal is expected. None is demanded,
                // since the journal opener reports a refusal without throwing.
                EXPECT_FALSE(c.written) << c.path;
            }
            EXPECT_EQ(ScratchDir::read(victim), "private") << c.path;
            EXPECT_FALSE(std::filesystem::exists(created)) << c.path;
            EXPECT_EQ(std::filesystem::is_symlink(c.path), !c.written) << c.path;
        }
        // Removes the link itself, not its target, so the next record has to create the file.
        std::filesystem::remove(c.path);
        writeWith(c.open, "customer");
        struct stat st {};
        ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.path;
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.path;
        std::filesystem::remove(c.path);
    }
    ::umask(umask);
}

TEST_F(StreamsTest, JournalThatCannotBeOpenedIsLogged) {
    paths.outPath = dir.file("out");  // a folder, not a file
    // Unlike the other openers, this one does not throw: it returns an OutputFile that tests false
    // and takes records without effect.
    OutputFile journal = Streams::openJournalFile(paths);
    EXPECT_FALSE(journal);
    journal << "receipt";  // dropped
    // Exactly one line: the failed opening is logged, the dropped record adds no second.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].second, "Journal file: '" + dir.file("out") + "' is not accessible");
}

TEST_F(StreamsTest, AnAnswerCutShortByAnExceptionLeavesTheOldOne) {
    writeWith(Streams::openFmStatusFile, "old");
    try {
        OutputFile file = Streams::openFmStatusFile(paths);
        file << "half";
        // Thrown while the file is still in scope, so its destructor runs during unwinding, before
        // the handler. It must then discard "half" instead of putting it in place.
        throw std::runtime_error("device gone");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScratchDir::read(info("Fm_sts.bin")), "old");
    // Nothing left behind but the answer itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("info")), {}), 1);
}

TEST_F(StreamsTest, ReaderPollingInfoFileNeverSeesHalfAnAnswer) {
    const std::string path = info("info.txt");
    // The answers differ in both length and letter, so an empty, shortened or mixed read equals
    // neither of them.
    const std::string answers[] = {std::string(70000, 'a'), std::string(30000, 'b')};
    // Written before the fork, so the reader finds a whole answer from its first read on.
    writeWith([](const PathsConfig& p) { return Streams::openInfoFile(p); }, answers[0]);

    int stopPipe[2];
    // The pipe carries no data. Closing its last write end is the stop signal, which is why the
    // child closes its own copy of that end first.
    ASSERT_EQ(::pipe(stopPipe), 0);
    const pid_t reader = ::fork();
    // The child leaves through _exit(), so no destructors or test reporting of the parent run a
    // second time in it.
    if (reader == 0) {
        ::close(stopPipe[1]);
        ::fcntl(stopPipe[0], F_SETFL, O_NONBLOCK);
        int torn = 0, reads = 0;
        char c;
        // While the parent holds the write end, the non-blocking read fails with -1; after the
        // close it returns 0. The second condition guarantees at least 100 reads even if the
        // writer finishes first.
        while (::read(stopPipe[0], &c, 1) < 0 || reads < 100) {
            const std::string seen = ScratchDir::read(path);
            ++reads;
            if (seen != answers[0] && seen != answers[1]) ++torn;
        }
        ::_exit(torn == 0 ? 0 : 1);
    }
    ::close(stopPipe[0]);
    for (int i = 0; i < 60; ++i) {
        OutputFile file = Streams::openInfoFile(paths);
        // Written in pieces, as the status snapshot is.
        const std::string& answer = answers[i % 2];
        // The long answer takes 70 writes and the short one 30, leaving many moments at which an
        // unfinished file could be seen.
        for (std::size_t at = 0; at < answer.size(); at += 1000) file << answer.substr(at, 1000);
    }
    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(reader, &status, 0);
    // A reader killed by a signal fails this check too, as it did not exit normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a partial file";
}

TEST_F(StreamsTest, CheckDirectoriesProbesEachFolder) {
    // A link planted under the probe's old fixed name is neither followed nor removed.
    ScratchDir::write(dir.file("victim"), "kept");
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), (dir.file("info") + "/actst.tstfm").c_str()), 0);
    EXPECT_NO_THROW(Streams::checkDirectories(paths));
    EXPECT_EQ(ScratchDir::read(dir.file("victim")), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("info") + "/actst.tstfm"));
    // Empty folders show that the probes remove what they create. The info folder is left out
    // because it holds the planted link.
    for (const char* sub : {"debug", "out", "in"}) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file(sub)), {}), 0) << sub;
    }
    // An outPath naming a folder passes: the folder itself is checked.
    paths.outPath = dir.file("out");
    EXPECT_NO_THROW(Streams::checkDirectories(paths));
}

TEST_F(StreamsTest, CheckDirectoriesStopsAtTheFirstMissingFolder) {
    struct Case {
        // Points into the fixture's paths, so a case can change one setting and put it back
        // afterwards.
        std::string* setting;
        std::string value;
        std::string folderInText;
    };
    const std::string missing = dir.file("gone");
    const Case cases[] = {
        {&paths.outPath, missing + "/zurnal.txt", missing},
        {&paths.infoPath, missing + "/info", missing},  // not a folder: its parent is checked
        {&paths.debugPath, "nowhere", "nowhere"},       // no separator: the setting itself
        {&paths.inputPath, missing + "/blocek.txt", missing},
    };
    for (const auto& c : cases) {
        // Both values are copied before the change, because a case other than the input one also
        // breaks inputPath. The error must still name the case's own folder, which shows that the
        // input folder is checked after the other three.
        const std::string kept = *c.setting, input = paths.inputPath;
        *c.setting = c.value;
        // A later folder also missing is not reached.
        if (c.setting != &paths.inputPath) paths.inputPath = dir.file("other") + "/blocek.txt";
        try {
            Streams::checkDirectories(paths);
            ADD_FAILURE() << c.value;
        } catch (const Streams::Error& e) {
            EXPECT_EQ(e.code(), -1104);
            EXPECT_EQ(std::string(e.what()), "Directory '" + c.folderInText + "' does not exists") << c.value;
        }
        // Both settings are put back, so the next case starts from usable folders. In the input
        // case they are the same string and get the same value twice.
        paths.inputPath = input;
        *c.setting = kept;
    }
}

TEST_F(StreamsTest, CheckDirectoriesRefusesAFolderItCannotWrite) {
    // Permission bits do not stop root, so the refusal could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    // Read and execute without write: the folder exists and can be entered, but no file can be
    // created in it.
    std::filesystem::permissions(dir.file("debug"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        Streams::checkDirectories(paths);
        ADD_FAILURE();
    } catch (const Streams::Error& e) {
        EXPECT_EQ(e.code(), -1104);
        // The code is the same as for a missing folder; only the text tells the two apart.
        EXPECT_EQ(std::string(e.what()), "Access to directory:" + dir.file("debug") + " not granted");
    }
    // Reached whether or not the check threw its error, so the folder gets its write permission
    // back either way.
    std::filesystem::permissions(dir.file("debug"), std::filesystem::perms::owner_all);
}

}  // namespace
