// The main form's creation and start-up against the scripted bridge peer, on a fake clock, with a
// recording view and scripted boxes; the start-up timer on a manual-clock dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/Cp1250Literal.h"
#include "platform/HeadlessDispatcher.h"
#include "pos/core/SystemErrors.h"
#include "tests/pos/LinkFixture.h"
#include "tests/support/Unprivileged.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::TSLM7100;
using pos::core::windows_error_code;

using namespace pos;
using bridge_peer::Reply;
using namespace std::chrono_literals;

namespace {

// Fixture that takes the program up to the end of FormCreate and no further. A test then calls
// start_up or one of its steps, with the bridge peer, the boxes, the view and the clock supplied
// by the base class.
class StartTest : public LinkTest {
  protected:
    StartTest() {
        // The program's own message and language files are copied in because the tests compare
        // boxes with entries of the loaded message table.
        for (const char* name : {"kv7100_sk.msg", "kv7100_sk.lng"}) {
            ScratchDir::write(dir.file(name),
                              ScratchDir::read(std::string(KV_DESK_PROGRAM_DIR) + "/" + name));
        }
        // A test may rewrite these files after FormCreate, as start_up reads them again.
        writePokladna("[CONFIG]\r\nKV_DESK=" + commandFile() + "\r\nLAN_REPEAT=100\r\n");
        writeManager("[CONFIG]\r\nerr_file=1\r\nopozdenie=2000\r\n");
        main.FormCreate(ui);
    }
    // The main object belongs to the base class and so outlives the dispatcher declared here. The
    // timer, the window and the instance lock are released by hand first, while the dispatcher
    // still exists.
    ~StartTest() override {
        main.Timer_kvdesk.reset();
        main.window.reset();
        main.instance_lock.reset();
    }
    std::string errorFile() const { return ScratchDir::read(dir.file("fm_err.txt")); }
    // Counts the boxes whose text is the message with the given number, so a test can ask how
    // often a question was put without repeating its wording.
    std::size_t questions(int text) const {
        return std::count_if(boxes.shown.begin(), boxes.shown.end(),
                             [&](const BoxRequest& b) { return b.text == main.msg_table[text]; });
    }

    // Time on this dispatcher moves only when a test advances it, so timer ticks fall at exact
    // moments.
    platform::HeadlessDispatcher ui{platform::HeadlessDispatcher::Clock::manual};
};

TEST(CommandLine, SwitchesSetTheirValuesInAnyOrder) {
    struct Case {
        std::vector<std::string> args;
        std::uint8_t no_hide;
        std::string ini, in, out, info;
    };
    // The cases fix the spelling rules too. "/NOHIDE" works like "/nohide", but the mixed
    // "/NoHide" and the capital "/INI" are ignored, so that row keeps the default ini path. A
    // value switch with nothing after it changes nothing.
    const Case cases[] = {
        {{}, 0, "/p/lm7100_cfg.ini", "", "", ""},
        {{"/ini", "/x/a.ini", "/nohide"}, 1, "/x/a.ini", "", "", ""},
        {{"/nohide", "/ini", "/x/a.ini"}, 1, "/x/a.ini", "", "", ""},
        {{"/NOHIDE", "other"}, 1, "/p/lm7100_cfg.ini", "", "", ""},
        {{"/NoHide", "/INI", "/x/a.ini"}, 0, "/p/lm7100_cfg.ini", "", "", ""},
        {{"/fin", "/i/b.txt", "/fout", "/o/z.txt", "/finfo", "/f"},
         0,
         "/p/lm7100_cfg.ini",
         "/i/b.txt",
         "/o/z.txt",
         "/f"},
        {{"/nohide", "/ini"}, 1, "/p/lm7100_cfg.ini", "", "", ""},  // a value switch given last
    };
    for (const auto& c : cases) {
        TSLM7100 m;
        // The default ini path is built from the program folder during parsing, so the folder has
        // to be known first.
        m.app_dir = "/p";
        m.parse_command_line(c.args);
        EXPECT_EQ(m.no_hide, c.no_hide);
        EXPECT_EQ(m.ini_path, c.ini);
        EXPECT_EQ(m.path_in, c.in);
        EXPECT_EQ(m.path_out, c.out);
        EXPECT_EQ(m.path_info, c.info);
    }
}

TEST(SystemErrors, CodesAndTexts) {
    // Code 5 has a text of the program's own about access rights; codes 2 and 23 give English
    // texts.
    EXPECT_EQ(TSLM7100::win_error_text(5), "Skontrolujte pristupove prava k suboru.");
    EXPECT_EQ(TSLM7100::win_error_text(23), "Data error ;.");
    EXPECT_EQ(TSLM7100::win_error_text(2), "The system cannot find the file specified.");
    // Gaps inside the known range and values far beyond it both have to give the fallback text.
    for (std::uint32_t unknown : {35u, 37u, 488u, 0xFFFFFFFFu}) {
        EXPECT_EQ(TSLM7100::win_error_text(unknown), "unknown.");
    }
    EXPECT_EQ(windows_error_code(EACCES), 5u);
    EXPECT_EQ(windows_error_code(ENOENT), 2u);
    // The flag says that the folder is missing, not the file, which turns code 2 into code 3.
    EXPECT_EQ(windows_error_code(ENOENT, true), 3u);
    EXPECT_EQ(windows_error_code(EROFS), 19u);
    EXPECT_EQ(windows_error_code(ENOSPC), 112u);
    // An error number without a counterpart must still lead to a code whose text is the fallback.
    EXPECT_EQ(TSLM7100::win_error_text(windows_error_code(ELOOP)), "unknown.");
}

TEST_F(StartTest, ErrorFileLineByteForByte) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    main.path_err = dir.file("fm_err.txt");
    main.manager.err_file = 1;
    // 14.12.2026 09:05:03.007 UTC
    main.clock = [] { return std::chrono::system_clock::time_point(1797239103007ms); };
    // Day and time are local, hence the fixed time zone. The hour has no leading zero, the
    // milliseconds have three digits after a comma, and the line ends with a space before CR LF.
    main.log_err("To end by user");
    EXPECT_EQ(errorFile(), "> (14.12.2026 9:05:03,007 Ver:2.0.0.0 ) To end by user \r\n");
    main.manager.err_file = 0;
    main.log_err("not written");
    EXPECT_EQ(errorFile(), "> (14.12.2026 9:05:03,007 Ver:2.0.0.0 ) To end by user \r\n");
    main.manager.err_file = 1;
    // The folder does not exist, so the line cannot be written. The operator then gets a box with
    // the path as its text and the lost line as its title.
    main.path_err = dir.file("none/fm_err.txt");
    main.log_err("lost");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.path_err);
    EXPECT_EQ(boxes.shown[0].title, "lost");
    ::unsetenv("TZ");
    ::tzset();
}

// The file lies in a folder where the unprivileged user may not delete, while the log goes to a
// folder open to everybody, so the failure can still be recorded.
TEST_F(StartTest, AFileThatCannotBeDeletedEndsTheRepeatsWithALogLine) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ::mkdir(dir.file("locked").c_str(), 0755);
    ScratchDir::write(dir.file("locked/blocek.txt"), "x");
    ::mkdir(dir.file("log").c_str(), 0777);
    ::chmod(dir.file("log").c_str(), 0777);
    main.path_err = dir.file("log/fm_err.txt");
    main.manager.err_file = 1;
    main.manager.mazanie = 1;
    const bool gaveUp = test_support::asUnprivileged([&] {
        main.delete_file(dir.file("locked/blocek.txt"));
        // Counted inside the callable, with only the verdict handed back. 49 waits of 20 fit fifty
        // tries with a wait between each two and none after the last.
        return std::count(clock.waits.begin(), clock.waits.end(), 20) == 49;
    });
    EXPECT_TRUE(gaveUp);
    EXPECT_NE(ScratchDir::read(main.path_err).find("File not deleted: " + dir.file("locked/blocek.txt")),
              std::string::npos);
    // The helper looks in the shared folder, hence the step up.
    EXPECT_TRUE(exists("../locked/blocek.txt"));
}

// The check tries whether a file can be opened for writing and leaves no traces: afterwards a file
// that was missing or empty is gone, and one with content is kept.
TEST_F(StartTest, FileAccessCheck) {
    main.manager.prava = 1;
    const std::string missing = dir.file("shared/new.txt"), empty = dir.file("shared/empty.txt"),
                      full = dir.file("shared/full.txt");
    ScratchDir::write(empty, "");
    ScratchDir::write(full, "x");
    for (const auto& path : {missing, empty, full}) main.check_file_access(path);
    EXPECT_FALSE(exists("new.txt"));
    EXPECT_FALSE(exists("empty.txt"));
    EXPECT_TRUE(exists("full.txt"));
    EXPECT_TRUE(boxes.shown.empty());

    // The folder is missing here, so the box carries the path and the text of code 3, not that of
    // code 2.
    const std::string nowhere = dir.file("none/x.txt");
    main.check_file_access(nowhere);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, nowhere + "\r\n\nThe system cannot find the path specified.");
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[187]);

    // With prava 0 the check leaves the missing file missing.
    main.manager.prava = 0;
    main.check_file_access(missing);
    EXPECT_FALSE(exists("new.txt"));
}

// A ready bridge sets the device flag, the caption, the tray and the panels without a single box.
TEST_F(StartTest, DetectionOfAReadyBridge) {
    main.makers_line = "Zelvo s.r.o.";
    EXPECT_TRUE(main.detect_fm());
    EXPECT_EQ(main.device_ready, 1);
    EXPECT_EQ(view.last("caption"), "eKASA");
    EXPECT_EQ(view.last("tray icon"), "0");
    EXPECT_EQ(view.last("tray hint"), main.msg_table[112]);
    EXPECT_EQ(view.last("panel 3"), "Zelvo s.r.o.");
    EXPECT_EQ(view.last("panel 1"), "eKASA");
    EXPECT_EQ(main.build_pending, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StartTest, DetectionFailsWithoutAStatusOrOnAFaultBit) {
    main.path_err = dir.file("fm_err.txt");
    main.manager.err_file = 1;
    peer.withdraw();
    // Set to ready beforehand so that the 0 below shows the failure clearing it.
    main.device_ready = 1;
    EXPECT_FALSE(main.detect_fm());
    EXPECT_EQ(main.device_ready, 0);
    EXPECT_EQ(view.last("tray icon"), "1");
    EXPECT_EQ(view.last("panel 3"), main.msg_table[108]);
    EXPECT_NE(errorFile().find(") Error online_sts() /detect_fm/ \r\n"), std::string::npos);
    // The bridge comes back on the bus, as the cases below need a status word that is read and
    // then refused.
    peer.publish(dir.file("bus"), kTitle);

    struct Case {
        std::int32_t word;
        const char* text;
    };
    // Each word has bit 0 set plus a fault bit: 0x80 for the memory, 0x40 for the display, 0x20
    // for the printer, 0x100 for service. The last word, 0x1E1, holds all four, and only the first
    // in this order is reported, in one box.
    const Case cases[] = {{0x81, "F-MEM  disconnected"},
                          {0x41, "Display disconnected"},
                          {0x21, "Printer disconnected"},
                          {0x101, "Service Required"},
                          {0x1E1, "F-MEM  disconnected"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.shown.clear();
        // Emptied for each case so that a line found below was written by this one.
        ScratchDir::write(main.path_err, "");
        peer.state().statusWord = c.word;
        EXPECT_FALSE(main.detect_fm());
        const BoxRequest expected{c.text,        "KV7100 Error",   BoxButtons::ok,
                                  BoxAnswer::ok, BoxIcon::warning, true};
        EXPECT_EQ(boxes.shown, std::vector<BoxRequest>{expected});
        EXPECT_NE(errorFile().find(std::string(") ") + c.text + " \r\n"), std::string::npos);
    }
}

// 1025 is 1024 + 1, bit 10 together with bit 0. Such a status is written to the program's info
// file, the operator is asked, and the status is read again.
TEST_F(StartTest, Bit10WritesTheStatusFileAndRepeatsWhileTheBridgeAnswers) {
    main.path_info = dir.path();
    // Only one reply is scripted. The next read gets the peer's ordinary status, without bit 10,
    // so the detection ends well after one question.
    peer.script(Reply::raw("info.txt", "9999\r\n1025"));
    EXPECT_TRUE(main.detect_fm());
    EXPECT_EQ(ScratchDir::read(dir.file("info.txt")), "9999\r\n1025\r\n");
    EXPECT_EQ(questions(25), 1u);

    // The re-read fails: the detection ends instead of showing its box for ever.
    boxes.shown.clear();
    peer.script(Reply::raw("info.txt", "9999\r\n1025"));
    // The second read gets no answer at all, so the repeat has to end as a failure.
    peer.script(Reply::silence());
    EXPECT_FALSE(main.detect_fm());
    EXPECT_EQ(questions(25), 1u);
    EXPECT_EQ(main.device_ready, 0);
}

TEST_F(StartTest, TheStatusFileWaitsOnlyAfterAFailedWrite) {
    struct Case {
        const char* what;
        std::string folder;
        std::vector<long> waits;
        std::size_t boxes;
    } const cases[] = {
        {"written", dir.path(), {}, 0},
        {"no such folder", dir.file("missing"), std::vector<long>(20, 50), 1},
    };
    // The word is set directly, so the writer is tested without any exchange with the bridge.
    main.status.word = 1025;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main.path_info = c.folder;
        clock.waits.clear();
        boxes.shown.clear();
        main.vytvor_info_sts();
        EXPECT_EQ(clock.waits, c.waits);
        EXPECT_EQ(boxes.shown.size(), c.boxes);
    }
    EXPECT_EQ(ScratchDir::read(dir.file("info.txt")), "9999\r\n1025\r\n");
}

TEST_F(StartTest, DemonstrationModeDetectsWithoutTheBridge) {
    main.settings.demo = 1;
    // Taken off the bus so that a success cannot come from a real answer.
    peer.withdraw();
    EXPECT_TRUE(main.detect_fm());
    EXPECT_EQ(view.last("Label_stav"), "DEMO");
    EXPECT_TRUE(main.link.get_info().read);
    EXPECT_EQ(main.doc_info.number, 1);
    EXPECT_EQ(main.doc_info.closing_number, 1);
}

// The full start: settings, delay, detection, timer and the window title by which a second program
// recognises this one.
TEST_F(StartTest, StartUpWithTheBridgeRunsTheTimerAndTakesTheRunningTitle) {
    main.start_up({"/nohide"});
    EXPECT_FALSE(main.terminate_requested);
    EXPECT_EQ(main.no_hide, 1);  // the program's arguments reach the start
    EXPECT_EQ(main.device_ready, 1);
    EXPECT_EQ(view.last("tray icon"), "0");
    EXPECT_EQ(view.last("port items"), "eKASA;");
    // The 2000 is the opozdenie value of the fixture's ini file.
    EXPECT_EQ(clock.waits.front(), 2000);  // the start-up delay comes before any exchange
    EXPECT_TRUE(main.Timer_kvdesk->enabled());
    const platform::MessageBus bus;
    EXPECT_EQ(bus.findWindow("POKL7100"), main.window->handle());
    EXPECT_TRUE(boxes.shown.empty());

    // A second program finds the first one running.
    TSLM7100 second;
    RecordingBoxes secondBoxes;
    // The same program folder gives the second program the same settings and messages; its own box
    // recorder keeps the two apart. It has to be refused while the first still holds its window
    // and lock.
    second.app_dir = main.app_dir;
    second.boxes = &secondBoxes;
    second.waiter = &clock;
    second.priority_setter = [](std::int32_t) { return true; };
    second.start_up({});
    EXPECT_TRUE(second.terminate_requested);
    ASSERT_EQ(secondBoxes.shown.size(), 1u);
    EXPECT_EQ(secondBoxes.shown[0].text, second.msg_table[114]);
    EXPECT_EQ(secondBoxes.shown[0].title, second.msg_table[115]);
    EXPECT_EQ(secondBoxes.shown[0].owner, BoxOwner::mainForm);
}

// A shared folder other users may write (sticky or not) is told at the start, and the start goes on.
TEST_F(StartTest, ASharedLinkFolderIsToldAtTheStart) {
    ASSERT_EQ(::chmod(shared().c_str(), 01777), 0);
    main.start_up({});
    ::chmod(shared().c_str(), 0755);
    EXPECT_FALSE(main.terminate_requested);
    // One box only, and below the same warning is looked for in the error file, which the
    // fixture's err_file=1 switches on.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(
        boxes.shown[0].text.find(shared() + "/' of the bills and the bridge's answers is not private: its "
                                            "mode 1777 lets every user write it"),
        std::string::npos);
    EXPECT_NE(errorFile().find("is not private"), std::string::npos);
}

// Settings files another user could have written decide nothing: the start ends naming the file and
// its owner, before anything is sent to the bridge.
TEST_F(StartTest, SettingsFileOfAnotherUserEndsTheStart) {
    // Giving a file to another user needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "no second user to give the file to";
    const struct {
        const char* name;
        std::string path;
        bool linked;  // the user's own link to the other user's file
    } cases[] = {
        {"pokladna.ini", main.pokladna_ini_path(), false},
        {"lm7100_cfg.ini", dir.file("lm7100_cfg.ini"), false},
        {"lm7100_cfg.ini linked", dir.file("lm7100_cfg.ini"), true},
    };
    // Each case gets a program object of its own, because the start under test ends with a request
    // to terminate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSLM7100 m;
        RecordingBoxes mBoxes;
        m.app_dir = main.app_dir;
        m.boxes = &mBoxes;
        m.waiter = &clock;
        m.priority_setter = [](std::int32_t) { return true; };
        const std::string before = ScratchDir::read(c.path);
        std::string theirs = c.path;
        if (c.linked) {
            // The real file moves aside and a link takes its place at the configured path. The
            // owner that counts is that of the file behind the link, while the message names the
            // configured path.
            theirs = dir.file("theirs.ini");
            ASSERT_EQ(::rename(c.path.c_str(), theirs.c_str()), 0);
            ASSERT_EQ(::symlink(theirs.c_str(), c.path.c_str()), 0);
        }
        ASSERT_EQ(::chown(theirs.c_str(), 1600, 1600), 0);
        m.start_up({});
        EXPECT_TRUE(m.terminate_requested);
        ASSERT_EQ(mBoxes.shown.size(), 1u);
        // A search limited to position 0 that returns 0 means the text starts with these words.
        EXPECT_EQ(mBoxes.shown[0].text.rfind("Settings file " + c.path, 0), 0u) << mBoxes.shown[0].text;
        EXPECT_NE(mBoxes.shown[0].text.find("is a file of user "), std::string::npos) << mBoxes.shown[0].text;
        EXPECT_NE(mBoxes.shown[0].text.find("uid 1600"), std::string::npos) << mBoxes.shown[0].text;
        // The refused file has to keep its content, so the start may not write defaults into it.
        EXPECT_EQ(ScratchDir::read(theirs), before);
        EXPECT_TRUE(sent().empty());
        // Undone before the next case, or that one could be refused because of this file instead
        // of its own.
        ASSERT_EQ(::chown(theirs.c_str(), ::geteuid(), ::getegid()), 0);
        if (c.linked) {
            ASSERT_EQ(::unlink(c.path.c_str()), 0);
            ASSERT_EQ(::rename(theirs.c_str(), c.path.c_str()), 0);
        }
    }
}

// A program folder other users may write is told at the start, and the start goes on.
TEST_F(StartTest, AProgramFolderOthersMayWriteIsToldAtTheStart) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    main.start_up({});
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_FALSE(main.terminate_requested);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("The program folder '" + dir.path() +
                                       "' lets other users write: its mode 0777 lets every user write it"),
              std::string::npos)
        << boxes.shown[0].text;
    EXPECT_NE(errorFile().find("The program folder"), std::string::npos);
}

TEST_F(StartTest, AnInstanceLockHeldElsewhereCountsAsARunningInstance) {
    // Only the lock is held here and no window with the running title exists, so the lock alone
    // has to be enough. Its name must match the one the start takes.
    const platform::InstanceLock other(platform::MessageBus(), "pokl7100");
    main.start_up({});
    EXPECT_TRUE(main.terminate_requested);
    EXPECT_EQ(questions(114), 1u);
    EXPECT_TRUE(sent().empty());
}

TEST_F(StartTest, WithoutTheBridgeTheOperatorDecides) {
    peer.withdraw();
    // Scripted answers are used up in order; a no to this question ends the program.
    boxes.answers = {BoxAnswer::no};
    main.start_up({});
    EXPECT_TRUE(main.terminate_requested);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "KV8200S");
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::yesNo);
    // No is the default button, so a careless Enter does not carry on without the device.
    EXPECT_EQ(boxes.shown[0].defaultButton, BoxAnswer::no);
    EXPECT_EQ(boxes.shown[0].text.substr(0, 34), "Nepodarilo sa zdetekovat RX7100N.\r");
}

// The yes answers carry the start on where the single no of the test above ended it. The last no
// gives up the device but not the program, which stays open with port 0 and its timer off.
TEST_F(StartTest, AFailedDetectionIsRepeatedOnYesAndGivenUpOnNo) {
    peer.withdraw();
    boxes.answers = {BoxAnswer::yes, BoxAnswer::yes, BoxAnswer::no};
    main.start_up({});
    EXPECT_FALSE(main.terminate_requested);
    EXPECT_EQ(questions(118), 2u);
    EXPECT_EQ(view.last("panel 3"), main.msg_table[108]);
    EXPECT_EQ(view.last("port"), "0");
    EXPECT_FALSE(main.Timer_kvdesk->enabled());
}

TEST_F(StartTest, DemonstrationStartLeavesTheTimerOff) {
    writePokladna("[CONFIG]\r\nKV_DESK=" + commandFile() + "\r\nLAN_REPEAT=100\r\nDEMO=1\r\n");
    main.start_up({});
    // 42 comes from the bridge; the demonstration detection without a bridge gives 1.
    EXPECT_EQ(main.doc_info.number, 42);  // still asks the bridge for the document
    EXPECT_FALSE(main.Timer_kvdesk->enabled());
}

// Goes through the decision on a bill left from the last run: a daily closing is deleted unasked,
// then the delete setting removes the file, then folder mode keeps it, and only when none of these
// applies does the operator decide.
TEST_F(StartTest, LeftoverInputFile) {
    struct Case {
        const char* name;
        std::string content;
        int deleteLeftover, folder;
        BoxAnswer answer;
        bool asked, deleted;
    };
    // A daily closing is ESC followed by d, anywhere in the file. Two ESC in a row are an escaped
    // one, so the d after them is plain text. The literals are split after \x1B because d and b
    // are hexadecimal digits and would otherwise become part of the escape.
    const Case cases[] = {
        {"daily closing",
         "abc\x1B"
         "dxyz",
         0, 0, BoxAnswer::yes, false, true},
        {"daily closing in folder mode",
         "\x1B"
         "d",
         0, 1, BoxAnswer::yes, false, true},
        {"escaped escape",
         "\x1B\x1B"
         "d",
         0, 1, BoxAnswer::yes, false, false},
        {"delete set",
         "\x1B"
         "b",
         1, 0, BoxAnswer::yes, false, true},
        {"folder mode",
         "\x1B"
         "b",
         0, 1, BoxAnswer::yes, false, false},
        {"kept on yes",
         "\x1B"
         "b",
         0, 0, BoxAnswer::yes, true, false},
        {"deleted on no",
         "\x1B"
         "b",
         0, 0, BoxAnswer::no, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.path_in = dir.file("shared/in.txt");
        ScratchDir::write(main.path_in, c.content);
        main.manager.delete_leftover = static_cast<std::uint8_t>(c.deleteLeftover);
        main.manager.folder = static_cast<std::uint8_t>(c.folder);
        // Switched off before each case so that the timer state checked below can only come from
        // the question.
        main.Timer_kvdesk->setEnabled(false);
        boxes.shown.clear();
        boxes.answers = {c.answer};
        main.leftover_input_file();
        EXPECT_EQ(questions(121), c.asked ? 1u : 0u);
        EXPECT_EQ(exists("in.txt"), !c.deleted);
        // The question switches the timer on whatever it was.
        EXPECT_EQ(main.Timer_kvdesk->enabled(), c.asked);
    }
}

// Another user who may write the shared folder puts a link where the leftover bill would be, or a
// bill of their own: the file a link names keeps its bits and content, and nothing but the program's
// own regular file at the configured path is read or deleted. The access check creates no file
// through a link either.
TEST_F(StartTest, PlantedLeftoverBillsAndLinksLeaveOtherFilesAlone) {
    const std::string victim = dir.file("victim");
    // The content looks like a daily closing, which the program would delete without asking if it
    // followed the link.
    ScratchDir::write(victim,
                      "\x1B"
                      "d private");
    // Narrow bits, so that any widening of the mode through the link would show below.
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    main.path_in = dir.file("shared/in.txt");
    main.manager.delete_leftover = 1;
    main.manager.folder = 0;
    ASSERT_EQ(::symlink(victim.c_str(), main.path_in.c_str()), 0);
    main.leftover_input_file();
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ScratchDir::read(victim),
              "\x1B"
              "d private");
    // The link itself is left where it is, not only the file it names.
    EXPECT_TRUE(std::filesystem::is_symlink(main.path_in));

    // The error file as a link: the line goes nowhere, the operator is told.
    main.manager.err_file = 1;
    main.path_err = dir.file("shared/fm_err.txt");
    ASSERT_EQ(::symlink(victim.c_str(), main.path_err.c_str()), 0);
    main.log_err("To end by user");
    EXPECT_EQ(ScratchDir::read(victim),
              "\x1B"
              "d private");
    EXPECT_EQ(boxes.shown.size(), 1u);
    // Removes the link and not the file behind it, so the next line has to create a new error
    // file.
    std::filesystem::remove(main.path_err);
    // With an empty umask the mode of the new file is exactly the one the program asked for: 0600,
    // readable by its owner alone.
    const mode_t umask = ::umask(0);
    main.log_err("To end by user");
    ::umask(umask);
    ASSERT_EQ(::stat(main.path_err.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    boxes.shown.clear();

    main.manager.prava = 1;
    const std::string created = dir.file("created");
    // The link points to a file that does not exist, so a plain open with creation would bring it
    // into being outside the shared folder.
    ASSERT_EQ(::symlink(created.c_str(), dir.file("shared/out.txt").c_str()), 0);
    main.check_file_access(dir.file("shared/out.txt"));
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_EQ(boxes.shown.size(), 1u);  // the operator learns of it

    std::filesystem::remove(main.path_in);
    ScratchDir::write(main.path_in,
                      "\x1B"
                      "b foreign");
    // Only a privileged user may give a file away; without that the last step cannot be set up and
    // the test is skipped.
    if (::chown(main.path_in.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "no second uid: a bill of another user was not planted";
    }
    main.leftover_input_file();
    // The delete setting is still on, yet the bill stays because it belongs to another user.
    EXPECT_TRUE(exists("in.txt"));
}

// The empty input file is removed by the access check, so no question about a leftover bill is
// put. The missing output file does not stay behind either.
TEST_F(StartTest, AnEmptyInputFileGoesAtTheAccessCheck) {
    writeManager("[CONFIG]\r\nopozdenie=0\r\npath_in=" + dir.file("shared/in.txt") +
                 "\r\npath_out=" + dir.file("shared/out.txt") + "\r\n");
    ScratchDir::write(dir.file("shared/in.txt"), "");
    main.start_up({});
    EXPECT_FALSE(exists("in.txt"));
    EXPECT_FALSE(exists("out.txt"));
    EXPECT_EQ(questions(121), 0u);
}

TEST_F(StartTest, WithPravaZeroNoProgramFileIsCreatedOrRemoved) {
    writeManager("[CONFIG]\r\nopozdenie=0\r\nprava=0\r\nfolder=1\r\npath_out=" + dir.file("shared/out.txt") +
                 "\r\npath_debug=" + dir.file("shared/debug.txt") + "\r\n");
    // An empty file is what the access check would remove; with prava 0 it has to survive the
    // start.
    ScratchDir::write(dir.file("shared/debug.txt"), "");
    main.start_up({});
    EXPECT_FALSE(exists("out.txt"));
    EXPECT_TRUE(exists("debug.txt"));
}

TEST_F(StartTest, TheTimersFirstTickComesAsSoonAsTheLoopRuns) {
    main.Timer_kvdesk->setEnabled(true);
    // No time passes, so the tick must be due as soon as the timer is switched on, without waiting
    // for an interval.
    ui.advance(0ms);
    EXPECT_EQ(main.first_tick, 0);
}

TEST_F(StartTest, TheTimersFirstTickHidesAndOpensTheSalesScreenTheNextStopsIt) {
    struct Case {
        std::uint8_t no_hide, pokl_start;
    };
    // The two cases are opposites: one hides the window and opens the sales screen, the other does
    // neither.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        main.first_tick = 1;
        main.no_hide = c.no_hide;
        main.settings.pokl_start = c.pokl_start;
        main.manager.delay_file = 300;
        int opened = 0;
        main.open_sales_screen = [&] { ++opened; };
        view.calls.clear();
        main.Timer_kvdesk->setInterval(1000ms);
        main.Timer_kvdesk->setEnabled(true);
        // One millisecond before the interval is over nothing may have happened; the tick falls
        // exactly at 1000.
        ui.advance(999ms);
        EXPECT_TRUE(view.calls.empty());
        ui.advance(1ms);
        // With no_hide set no visibility call is made at all, so the last one recorded is empty.
        EXPECT_EQ(view.last("visible"), c.no_hide ? "" : "0");
        EXPECT_EQ(opened, c.pokl_start);
        EXPECT_TRUE(main.Timer_kvdesk->enabled());
        // The first tick changes the interval to delay_file, so the second comes 300 later instead
        // of 1000, and it switches the timer off.
        ui.advance(300ms);
        EXPECT_FALSE(main.Timer_kvdesk->enabled());
        ui.advance(5000ms);
        // Long after the timer has stopped, the sales screen has still been opened at most once.
        EXPECT_EQ(opened, c.pokl_start);
    }
}

TEST_F(StartTest, MessagesToTheProgram) {
    std::atomic<int> quits = 0;
    main.quit = [&] { ++quits; };
    // False means the message was not taken; 0x8001 is not one the hook handles here.
    EXPECT_FALSE(main.app_message({0x8001, 0, 0, 0}));
    boxes.answers = {BoxAnswer::cancel, BoxAnswer::ok};
    // 0x0010 is the Windows close message. It counts as taken whatever the operator answers, but
    // the program quits only on ok: cancel leaves the count at 0, and the second message raises it
    // to 1.
    EXPECT_TRUE(main.app_message({0x0010, 0, 0, 0}));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(main.app_message({0x0010, 0, 0, 0}));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(boxes.shown.back().text, "WM_CLOSE");

    // A record posted on the bus reaches the hook on the user-interface thread.
    boxes.answers = {BoxAnswer::ok};
    const platform::MessageBus bus;
    ASSERT_TRUE(bus.post(main.window->handle(), {0x0010, 0, 0, 0}));
    // The record comes in from outside this thread, so the test waits in steps of 10 ms, 5 seconds
    // at most, and drains the dispatcher each time to run what has been queued for the interface
    // thread.
    for (int i = 0; i < 500 && quits < 2; ++i) {
        std::this_thread::sleep_for(10ms);
        ui.drain();
    }
    EXPECT_EQ(quits, 2);

    // 0xF020 is the system command to minimise, which hides the window instead. 0xF030, to
    // maximise, is not taken.
    EXPECT_TRUE(main.WMSysCommand(0xF020));
    EXPECT_EQ(view.last("visible"), "0");
    EXPECT_FALSE(main.WMSysCommand(0xF030));
}

}  // namespace
