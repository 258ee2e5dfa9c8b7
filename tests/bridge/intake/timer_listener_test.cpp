#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IntakeTestSupport.h"
#include "bridge/intake/TimerBillListener.h"
#include "platform/Cp1250Literal.h"
#include "platform/HeadlessDispatcher.h"

using zelvo::bill::FileBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::bill::kBillIncomplete;
using zelvo::bill::kBillNotWindows1250;
using zelvo::bill::kBillTooLarge;
using zelvo::bill::kMaxBillSize;

using zelvo::core::FmException;
using zelvo::core::UiLocator;
using zelvo::core::UserInterface;

namespace {

using namespace std::chrono_literals;
using platform::HeadlessDispatcher;
using zelvo::intake::TimerBillListener;

// A whole bill that names itself.
std::string billOf(const std::string& name) {
    return "\x1b"
           "n" +
           name +
           "\x1b"
           "e";
}

void append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

class RecordingUi final : public UserInterface {
  public:
    void asyncNotify(const std::string&) override {}
    void notify(const std::string&) override {}
    bool ask(const std::string&) override { return true; }
    void error(std::exception_ptr error) override { errors.push_back(error); }
    bool start() override { return true; }
    void end() override {}
    std::vector<std::exception_ptr> errors;
};

class TimerBillListenerTest : public intake_test::IntakeDirTest {
  protected:
    void SetUp() override {
        IntakeDirTest::SetUp();
        UiLocator::set(&ui);
    }
    void TearDown() override {
        listener.reset();
        UiLocator::set(nullptr);
        IntakeDirTest::TearDown();
    }

    // The owner as the model is: takes the bill, deletes its file, resumes intake.
    void listen(const std::string& prefix = "", bool resume = true) {
        listener = make(prefix);
        listener->billCallback = [this, resume](std::unique_ptr<IBillLoader> loader) {
            bills.push_back(loader->data());
            refusals.push_back(loader->refusal() ? loader->refusal()->code : 0);
            static_cast<FileBillLoader&>(*loader).release(false);
            if (resume) listener->start();
        };
        listener->errorCallback = [this](const FmException& e) {
            errors.push_back(std::to_string(e.code()) + " " + e.what());
        };
    }
    std::string billPath() const { return paths.inputPath; }
    std::string inFolder(const std::string& name) const { return dir.file("in") + "/" + name; }
    std::string marker() const { return dir.file("exe") + "/terminate"; }
    std::unique_ptr<TimerBillListener> make(const std::string& prefix = "") {
        // Polling alone: a notification would add a look at a time the test does not choose.
        return std::make_unique<TimerBillListener>(
            billPath(), 200, prefix, billDelete, clock,
            [this] {
                return std::chrono::steady_clock::time_point(std::chrono::milliseconds(elapsedMs.load()));
            },
            TimerBillListener::kSettleTime, false);
    }
    // The settle time follows the ticks.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) {
            elapsedMs += 200;
            clock.advance(200ms);
        }
    }

    HeadlessDispatcher clock{HeadlessDispatcher::Clock::manual};
    bool billDelete = false;  // GENERAL/billDelete of the listeners make() builds
    std::atomic<std::int64_t> elapsedMs{0};
    RecordingUi ui;
    std::unique_ptr<TimerBillListener> listener;
    std::vector<std::string> bills;
    std::vector<std::int16_t> refusals;  // 0: taken to be read
    std::vector<std::string> errors;
};

TEST_F(TimerBillListenerTest, BillFileReachesTheCallbackAndPausesIntake) {
    listener = make();
    listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) { bills.push_back(loader->data()); };
    ScratchDir::write(billPath(), "");
    ticks(3);
    EXPECT_TRUE(bills.empty());  // an empty file is not a bill

    ScratchDir::write(billPath(),
                      "\x1b"
                      "b^Q1\x1b"
                      "e");
    ticks(1);
    ASSERT_EQ(bills, std::vector<std::string>{"\x1b"
                                              "b^Q1\x1b"
                                              "e"});
    ticks(10);
    EXPECT_EQ(bills.size(), 1u);  // paused until the owner resumes, the file still there

    listener->start();
    ticks(1);
    EXPECT_EQ(bills.size(), 2u);
}

TEST_F(TimerBillListenerTest, TerminateMarkerIsReportedOnATickWithoutABill) {
    listen("", false);
    ScratchDir::write(billPath(), billOf("bill"));
    ScratchDir::write(marker(), "");
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(std::filesystem::exists(marker()));

    listener->start();
    clock.advance(0ms);
    const std::string text = W1250("Aplikácia ukončená z dôvodu terminate súboru");
    EXPECT_EQ(errors, std::vector<std::string>{"-1103 " + text});
    EXPECT_FALSE(std::filesystem::exists(marker()));

    // Polling goes on after the report.
    ScratchDir::write(billPath(), billOf("next"));
    ticks(1);
    EXPECT_EQ(bills.back(), billOf("next"));
}

TEST_F(TimerBillListenerTest, MarkerStaysWithoutAnErrorCallback) {
    listener = make();
    ScratchDir::write(marker(), "");
    ticks(2);
    EXPECT_TRUE(std::filesystem::exists(marker()));
}

TEST_F(TimerBillListenerTest, FolderFilesAreHandedOutOneATickInNameOrder) {
    for (const char* name : {"b3.txt", "b1.txt", "B0.txt", "a9.txt", "b2.txt"}) {
        ScratchDir::write(inFolder(name), billOf(name));
    }
    std::filesystem::create_directory(inFolder("b0-folder"));
    ScratchDir::write(inFolder("b15-empty.txt"), "");
    listen("b", false);
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{billOf("b1.txt")});
    // Gone before its turn: skipped without a word.
    std::filesystem::remove(inFolder("b2.txt"));
    // Not listed again until the queue is used up.
    ScratchDir::write(inFolder("b0.txt"), billOf("b0.txt"));
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);  // paused until the owner resumes
    listener->start();
    clock.advance(0ms);  // resuming looks at once
    EXPECT_EQ(bills.back(), billOf("b3.txt"));
    listener->start();
    listener->stop();
    ticks(3);
    listener->start();
    clock.advance(0ms);
    EXPECT_EQ(bills, (std::vector<std::string>{billOf("b1.txt"), billOf("b3.txt"), billOf("b0.txt")}));
    EXPECT_TRUE(std::filesystem::exists(inFolder("B0.txt")));
    EXPECT_TRUE(std::filesystem::exists(inFolder("b15-empty.txt")));
    // The folder is named like a bill: logged once while it stays.
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-999});
}

TEST_F(TimerBillListenerTest, BillDeleteRemovesAWaitingBillAtConstruction) {
    billDelete = true;
    for (const std::string& content : {std::string("old bill"), std::string()}) {
        ScratchDir::write(billPath(), content);
        listen();
        ticks(2);
        EXPECT_TRUE(bills.empty());
        EXPECT_EQ(std::filesystem::exists(billPath()), content.empty()) << content;
    }
}

TEST_F(TimerBillListenerTest, NextBillWithAnEmptyQueueUsesTheBillFile) {
    listen();
    auto missing = listener->nextBill();
    EXPECT_FALSE(missing->valid());
    ScratchDir::write(billPath(), "part of a bill");  // asked for: taken as it is
    EXPECT_EQ(listener->nextBill()->data(), "part of a bill");
}

TEST_F(TimerBillListenerTest, ThrowingCallbackNeverGetsTheSameBillTwice) {
    listener = make();
    int calls = 0;
    listener->billCallback = [&](std::unique_ptr<IBillLoader>) {
        ++calls;
        throw FmException(-553, "refused");
    };
    ScratchDir::write(billPath(), billOf("bill"));
    ticks(5);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(ui.errors.size(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, -553);
    // The owner resumes when it is ready.
    listener->start();
    ticks(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(TimerBillListenerTest, ThrowingErrorCallbackKeepsPolling) {
    listen();
    listener->errorCallback = [](const FmException&) { throw std::runtime_error("window gone"); };
    ScratchDir::write(marker(), "");
    ticks(1);
    EXPECT_EQ(ui.errors.size(), 1u);
    ScratchDir::write(billPath(), billOf("bill"));
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
}

TEST_F(TimerBillListenerTest, StartAndStopFromAnotherThread) {
    listen("", false);
    ScratchDir::write(billPath(), billOf("bill"));
    std::thread([&] { listener->stop(); }).join();
    ticks(3);
    EXPECT_TRUE(bills.empty());
    std::thread([&] { listener->start(); }).join();
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
}

TEST_F(TimerBillListenerTest, DestroyedListenerCancelsItsPendingTick) {
    listen();
    ScratchDir::write(billPath(), billOf("bill"));
    listener.reset();
    ticks(3);
    EXPECT_TRUE(bills.empty());
}

TEST_F(TimerBillListenerTest, ResumingLooksAtOnceThenAtTheInterval) {
    listen("", false);
    ScratchDir::write(billPath(), billOf("1"));
    ticks(1);
    ASSERT_EQ(bills.size(), 1u);
    ScratchDir::write(billPath(), billOf("2"));
    listener->start();
    clock.advance(0ms);
    EXPECT_EQ(bills.size(), 2u);
    listener->start();
    clock.advance(0ms);  // nothing there yet
    ScratchDir::write(billPath(), billOf("3"));
    clock.advance(199ms);
    EXPECT_EQ(bills.size(), 2u);
    clock.advance(1ms);
    EXPECT_EQ(bills.size(), 3u);
}

TEST_F(TimerBillListenerTest, BillWrittenInTwoPartsIsTakenOnceAndWhole) {
    listen();
    const std::string bill =
        "\x1b"
        "b^Q1\r\n^C10\r\n"
        "\x1b"
        "k^H10\r\n"
        "\x1b"
        "e\r\n";
    const std::size_t cut = bill.find("^H");
    ScratchDir::write(billPath(), bill.substr(0, cut));
    ticks(8);  // 1.6 s without its end
    EXPECT_TRUE(bills.empty());
    append(billPath(), bill.substr(cut));
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{bill});
    ticks(40);
    EXPECT_EQ(bills.size(), 1u);
}

TEST_F(TimerBillListenerTest, BillWithoutItsEndIsTakenOnceAfterStayingUnchanged) {
    listen();
    ScratchDir::write(billPath(),
                      "\x1b"
                      "b^Q1\r\n");
    ticks(20);                       // 4 s
    append(billPath(), "^C10\r\n");  // a change starts the wait again
    ticks(25);                       // 5 s less one tick since the change was seen
    EXPECT_TRUE(bills.empty());
    ticks(1);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills[0],
              "\x1b"
              "b^Q1\r\n^C10\r\n");
    // Answered as cut off, as over TCP, rather than read as a whole bill.
    EXPECT_EQ(refusals[0], kBillIncomplete);
    ticks(40);
    EXPECT_EQ(bills.size(), 1u);
}

// Every file at the bill path is handed over, so that it is answered; what cannot be read as a bill
// carries its refusal.
TEST_F(TimerBillListenerTest, BillFilesThatCannotBeReadAreHandedOverRefused) {
    const std::string oversized = "\x1b" + std::string(kMaxBillSize, 'x') + "\x1b" + "e";
    const struct {
        const char* name;
        std::string bytes;
        std::int16_t code;
        bool keepsText;
    } cases[] = {
        {"Windows-1250",
         billOf("Ro\xBEok, \xCF"
                "akujeme"),
         0, true},
        {"UTF-8", billOf("Ro\xC5\xBEok"), kBillNotWindows1250, true},
        {"UTF-8 bytes only inside a raw block",
         "\x1b"
         "F\xC5\xBE\x03\x1b"
         "e",
         0, true},
        {"larger than the limit", oversized, kBillTooLarge, false},
        {"ESC e only inside a raw block",
         "\x1b"
         "n"
         "\x1b"
         "F\x1b"
         "e\x03",
         kBillIncomplete, true},
    };
    listen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bills.clear();
        refusals.clear();
        ScratchDir::write(billPath(), c.bytes);
        ticks(27);  // past the settle time of a bill without its end
        ASSERT_EQ(bills.size(), 1u);
        EXPECT_EQ(refusals[0], c.code);
        EXPECT_EQ(bills[0], c.keepsText ? c.bytes : "");
        EXPECT_FALSE(std::filesystem::exists(billPath()));
    }
}

TEST_F(TimerBillListenerTest, WriterHoldingItsLockKeepsTheBillBusy) {
    listen();
    const int writer = ::open(billPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    const std::string bill = billOf("locked");
    ASSERT_EQ(::write(writer, bill.data(), bill.size()), static_cast<ssize_t>(bill.size()));
    ticks(50);  // 10 s
    EXPECT_TRUE(bills.empty());
    ::close(writer);
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{bill});
}

TEST_F(TimerBillListenerTest, BusyFolderFileDoesNotHoldBackTheNext) {
    ScratchDir::write(inFolder("b1.txt"),
                      "\x1b"
                      "nB1");
    ScratchDir::write(inFolder("b2.txt"), billOf("b2"));
    listen("b");
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{billOf("b2")});
    append(inFolder("b1.txt"),
           "\x1b"
           "e");
    ticks(1);
    EXPECT_EQ(bills, (std::vector<std::string>{billOf("b2"), billOf("B1")}));
}

TEST_F(TimerBillListenerTest, FifoOrFolderNamedLikeTheBillIsSkippedAndLoggedOnce) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        bills.clear();
        const std::size_t logged = log.lines().size();
        int writer = -1;
        if (fifo) {
            ASSERT_EQ(::mkfifo(billPath().c_str(), 0600), 0);
            // A writer holding it open with a bill in it.
            writer = ::open(billPath().c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            const std::string bill = billOf("fifo");
            ASSERT_EQ(::write(writer, bill.data(), bill.size()), static_cast<ssize_t>(bill.size()));
        } else {
            std::filesystem::create_directory(billPath());
        }
        listen();
        ticks(10);
        EXPECT_TRUE(bills.empty());
        ASSERT_EQ(log.lines().size(), logged + 1);
        EXPECT_EQ(log.lines().back().first, -999);
        // Asked for by window message, it is not read either.
        EXPECT_FALSE(listener->nextBill()->valid());

        if (writer >= 0) ::close(writer);
        std::filesystem::remove(billPath());
        ScratchDir::write(billPath(), billOf("file"));
        ticks(1);
        EXPECT_EQ(bills, std::vector<std::string>{billOf("file")});
        listener.reset();
        std::filesystem::remove(billPath());
    }
}

// Another user who may write the bill folder plants bills: links to files of the bridge's user and
// files of their own. None is read (its bytes reach no bill), each is logged once while it stays,
// and the shop's own bills are served meanwhile. The second user's files need a second uid: the
// rows that need one are left out where the test cannot give a file away.
TEST_F(TimerBillListenerTest, PlantedBillsAreRefusedAndLoggedOnce) {
    const std::string secret = dir.file("secret");
    ScratchDir::write(secret, billOf("secret"));
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(secret.c_str(), inFolder("b1-link.txt").c_str()), 0);
    ScratchDir::write(inFolder("b2-foreign.txt"), billOf("foreign"));
    const bool secondUid = ::chown(inFolder("b2-foreign.txt").c_str(), 65534, 65534) == 0;
    if (!secondUid) std::filesystem::remove(inFolder("b2-foreign.txt"));
    ScratchDir::write(inFolder("b3.txt"), billOf("own"));

    listen("b");
    ticks(5);
    EXPECT_EQ(bills, std::vector<std::string>{billOf("own")});
    ScratchDir::write(inFolder("b4.txt"), billOf("own later"));
    ticks(5);
    EXPECT_EQ(bills, (std::vector<std::string>{billOf("own"), billOf("own later")}));
    EXPECT_EQ(log.lines().size(), secondUid ? 2u : 1u);
    EXPECT_EQ(ScratchDir::read(secret), billOf("secret"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("info") + "/fmerr.bin"));

    // The bill file itself as a link: not taken, also when asked for by window message.
    listener.reset();
    bills.clear();
    ASSERT_EQ(::symlink(secret.c_str(), billPath().c_str()), 0);
    listen();
    ticks(5);
    EXPECT_TRUE(bills.empty());
    EXPECT_FALSE(listener->nextBill()->valid());
    EXPECT_TRUE(std::filesystem::is_symlink(billPath()));
    EXPECT_EQ(ScratchDir::read(secret), billOf("secret"));
    if (!secondUid) GTEST_SKIP() << "no second uid: a bill file of another user was not planted";
}

// Thousands of planted names must not fill the log: the first of a kind is written whole, the others
// of the same look counted in one line; once none stays, the next is written whole again.
TEST_F(TimerBillListenerTest, ManyPlantedBillsAreCountedNotLoggedEach) {
    const std::string secret = dir.file("secret");
    ScratchDir::write(secret, billOf("secret"));
    auto plant = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            ASSERT_EQ(::symlink(secret.c_str(), inFolder("b" + std::to_string(1000 + i) + ".txt").c_str()),
                      0);
        }
    };
    plant(0, 300);
    ScratchDir::write(inFolder("b9999.txt"), billOf("own"));
    listen("b");
    ticks(5);
    EXPECT_EQ(bills, std::vector<std::string>{billOf("own")});
    const auto lines = [&] {
        std::vector<std::string> texts;
        for (const auto& [code, text] : log.lines()) texts.push_back(text);
        return texts;
    };
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("b1000.txt"), std::string::npos);
    EXPECT_EQ(lines()[1], "Bill files refused, symbolic links: 299 more");

    plant(300, 350);  // more of the same kind while the first stay
    ticks(5);
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[2], "Bill files refused, symbolic links: 50 more");

    for (int i = 0; i < 350; ++i) std::filesystem::remove(inFolder("b" + std::to_string(1000 + i) + ".txt"));
    ticks(2);
    plant(0, 1);
    ticks(2);
    ASSERT_EQ(lines().size(), 4u);
    EXPECT_NE(lines()[3].find("b1000.txt"), std::string::npos);
}

// Planted files fill the bill folder: once refused, none is opened again until it changes, so the
// passes that follow cost far less than the first. A planted name that becomes a file of ours is taken:
// one moved in at once, one given to us in its place (the folder does not change) by a later listing.
TEST_F(TimerBillListenerTest, RefusedFilesAreNotOpenedAgainUntilTheyChange) {
    const std::string secret = dir.file("secret");
    ScratchDir::write(secret, billOf("secret"));
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(::symlink(secret.c_str(), inFolder("b" + std::to_string(10000 + i) + ".txt").c_str()), 0);
    }
    // Planted a while ago.
    const auto age = [&] {
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("in").c_str(), anHourAgo, 0), 0);
    };
    age();
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    listen("b");
    auto before = cpu();
    ticks(1);
    const auto first = cpu() - before;
    before = cpu();
    ticks(25);
    const auto next = cpu() - before;
    EXPECT_LT(next, first) << "25 passes after the first";
    EXPECT_TRUE(bills.empty());

    const std::string mine = dir.file("exe") + "/next.tmp";
    ScratchDir::write(mine, billOf("own"));
    std::filesystem::rename(mine, inFolder("b10005.txt"));
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{billOf("own")});

    ScratchDir::write(inFolder("b20000.txt"), billOf("given"));
    if (::chown(inFolder("b20000.txt").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "no second uid: a file given to us in its place was not tried";
    }
    age();
    ticks(2);
    ASSERT_EQ(bills.size(), 1u);
    ASSERT_EQ(::chown(inFolder("b20000.txt").c_str(), ::geteuid(), ::getegid()), 0);
    ticks(301);  // past the next listing
    EXPECT_EQ(bills, (std::vector<std::string>{billOf("own"), billOf("given")}));
}

// A bill its owner keeps in place (to try again once the device is back) is taken again when intake
// resumes, though no name of the folder changed.
TEST_F(TimerBillListenerTest, BillKeptInPlaceIsTakenAgainOnResuming) {
    ScratchDir::write(inFolder("b1.txt"), billOf("kept"));
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("in").c_str(), anHourAgo, 0), 0);
    listener = make("b");
    listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) { bills.push_back(loader->data()); };
    ticks(3);
    ASSERT_EQ(bills, std::vector<std::string>{billOf("kept")});
    listener->start();
    ticks(1);
    EXPECT_EQ(bills, (std::vector<std::string>{billOf("kept"), billOf("kept")}));
}

// A bill written or moved in is taken without waiting for a tick that is an hour away.
TEST_F(TimerBillListenerTest, NotifiedBillIsTakenWithoutItsTick) {
    struct Case {
        const char* prefix;
        const char* name;
        bool moved;
    };
    for (const Case& c : {Case{"", "blocek.txt", false}, Case{"", "blocek.txt", true},
                          Case{"b_", "b_001.txt", false}, Case{"b_", "b_002.txt", true}}) {
        SCOPED_TRACE(c.name + std::string(c.moved ? " moved in" : " written"));
        HeadlessDispatcher ui;
        std::promise<std::string> taken;
        TimerBillListener watching(billPath(), 3600 * 1000, c.prefix, false, ui);
        watching.billCallback = [&](std::unique_ptr<IBillLoader> loader) {
            taken.set_value(loader->data());
            static_cast<FileBillLoader&>(*loader).release(true);
        };
        // A file of another name is no bill to look for.
        ScratchDir::write(inFolder("other.txt"), billOf("other"));
        if (c.moved) {
            ScratchDir::write(dir.file("exe") + "/next.tmp", billOf(c.name));
            std::filesystem::rename(dir.file("exe") + "/next.tmp", inFolder(c.name));
        } else {
            ScratchDir::write(inFolder(c.name), billOf(c.name));
        }
        auto bill = taken.get_future();
        ASSERT_EQ(bill.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(bill.get(), billOf(c.name));
        ui.stop();
        std::filesystem::remove(inFolder("other.txt"));
    }
}

}  // namespace
