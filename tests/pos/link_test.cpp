// The bridge link against the scripted bridge peer in-process, on a fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pos/core/LinkWatch.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/pos/LinkFixture.h"
#include "tests/support/Unprivileged.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::DeviceStatus;
using pos::core::DocInfo;
using pos::core::TSLM7100;

using namespace pos;
using bridge_peer::Reply;
using namespace std::chrono_literals;

namespace {

const std::string kStatus =
    "\x1B\x11\x1B"
    "e";
const std::string kInfo =
    "\x1BI\x1B"
    "e";
const std::string kVat = "\x1B!d";
std::string dump(char letter) { return std::string("\x1B!") + letter + "\x1B" + "e"; }

// A document answer as the bridge lays it out, with the given lines 2 to 16.
std::string documentLines(const std::vector<std::string>& lines) {
    std::string out = "1\r\n";
    for (const auto& line : lines) out += line + "\r\n";
    return out + '\x03';
}

struct Query {
    const char* name;
    std::function<bool(TSLM7100&)> run;
    std::vector<std::string> commands;
};

const std::vector<Query>& queries() {
    static const std::vector<Query> all = {
        {"status", [](TSLM7100& m) { return m.online_sts(0, 0) == 1; }, {kStatus}},
        {"document",
         [](TSLM7100& m) { return m.link.lan_get_info(m.settings.lan_info, false).read; },
         {kInfo}},
        {"dump D", [](TSLM7100& m) { return m.read_status_dump('D') > 0; }, {kStatus, dump('D')}},
        {"dump h", [](TSLM7100& m) { return m.read_status_dump('h') > 0; }, {kStatus, dump('h')}},
        {"dump v", [](TSLM7100& m) { return m.read_status_dump('v') > 0; }, {kStatus, dump('v')}},
        {"VAT", [](TSLM7100& m) { return m.read_vat_rates(); }, {kVat}},
    };
    return all;
}

TEST_F(LinkTest, EachQuerySendsItsCommandBytesAndLeavesNoCommandFile) {
    for (const auto& query : queries()) {
        SCOPED_TRACE(query.name);
        const auto before = sent().size();
        EXPECT_TRUE(query.run(main));
        const auto all = sent();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), query.commands);
        EXPECT_FALSE(exists("blocek.txt"));
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LinkTest, AnswersFillTheRecordsAndTheMainForm) {
    main.makers_line = "Zelvo";
    peer.state().statusWord = 0x1001;
    EXPECT_EQ(main.online_sts(0, 0), 0x1001);
    EXPECT_EQ(main.status.flag(12), 1);
    EXPECT_EQ(main.status.flag(3), 0);
    EXPECT_EQ(main.device_ready, 1);
    EXPECT_EQ(view.last("tray icon"), "0");

    const auto answer = main.link.lan_get_info(8000, false);
    ASSERT_TRUE(answer.read);
    EXPECT_TRUE(answer.document);
    const auto& d = answer.info;
    EXPECT_EQ(d.code, 1);
    EXPECT_EQ(d.number, 42);
    EXPECT_EQ(d.number_read, 42);
    EXPECT_EQ(d.unique_number, "00000000042");
    EXPECT_EQ(d.uid, "O-E1A2B3C4D5E6F7A8B9C0D1E2F3A4B5C6-42");
    EXPECT_EQ(d.amounts[0], 10.0);
    EXPECT_EQ(d.date, "14.12.2026");
    EXPECT_EQ(d.time, "10:15");
    EXPECT_EQ(view.last("tray hint"), "eKASA->42");
    EXPECT_EQ(view.last("L_dokl"), "00000000042");
    EXPECT_EQ(view.last("EditUID"), d.uid);
    EXPECT_EQ(view.last("L_datum"), "14.12.2026");
    EXPECT_EQ(view.last("L_cas"), "10:15");
    EXPECT_EQ(view.last("LabelZvyseny"), "10.00");
    EXPECT_EQ(view.last("LabelFaktura"), "0.00");
    EXPECT_EQ(view.last("panel 3"), "Zelvo");

    EXPECT_EQ(main.read_status_dump('D'), 19u);
    EXPECT_EQ(main.status_dump, "88812345678900001\r\n");
    // Blanks end the tokens: a multi-word header comes back one word per line.
    main.read_status_dump('h');
    EXPECT_EQ(main.status_dump, "Obchod\r\nU\r\nZelvy\r\nHlavna\r\n12\r\nBratislava\r\n");

    peer.state().rates = {23, 19, 5, 0, 0};
    ASSERT_TRUE(main.read_vat_rates());
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{23, 19, 5, 0, 0}));
}

TEST_F(LinkTest, BuildAndRatesAreReadOncePerRun) {
    EXPECT_EQ(main.read_build_and_vat(), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{kStatus, dump('v'), kVat}));
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{20, 10, 0, 0, 0}));
    EXPECT_EQ(main.read_build_and_vat(), 0);
    EXPECT_EQ(sent().size(), 3u);
}

TEST_F(LinkTest, LinkModeShowsOnTheStatusBarOrDemo) {
    main.show_link_mode();
    EXPECT_EQ(view.calls, (std::vector<RecordingView::Call>{{"panel 1", "eKASA"}, {"panel 2", ""}}));
    view.calls.clear();
    main.settings.demo = 1;
    main.show_link_mode();
    EXPECT_EQ(view.calls, (std::vector<RecordingView::Call>{{"Label_stav", "DEMO"}}));
}

TEST_F(LinkTest, StatusBitsGiveTheirFlagsAndWarnings) {
    using Box = std::pair<int, int>;  // text entry, title entry (0: "KV7100")
    struct Case {
        std::int32_t word;
        std::uint8_t displej, show, warn;
        std::int32_t result;
        std::vector<Box> warnings;
    };
    const Box all[] = {{25, 21}, {16, 23}, {18, 0}, {24, 23}, {26, 22}, {27, 22}, {28, 22}};
    const Case cases[] = {
        {0x7CE1, 1, 1, 1, 0x7CE1, {all, all + 7}},
        {0x7CE1, 1, 1, 0, 0x7CE1, {all[0], all[1], all[3], all[4], all[5], all[6]}},
        {0x7CE1, 1, 0, 1, 0x7CE1, {}},
        {0x0801, 0, 1, 1, 0x0001, {}},
        {0x0801, 1, 1, 1, 0x0801, {}},
        {0x1001, 1, 1, 0, 0x1001, {{24, 23}}},
        {1, 1, 1, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        boxes.shown.clear();
        peer.state().statusWord = c.word;
        main.manager.displej = c.displej;
        EXPECT_EQ(main.online_sts(c.show, c.warn), c.result);
        EXPECT_EQ(main.status.flag(11), (c.result >> 11) & 1);
        EXPECT_EQ(main.status.flag(14), (c.result >> 14) & 1);
        ASSERT_EQ(boxes.shown.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const auto [text, title] = c.warnings[i];
            const BoxRequest expected{main.msg_table[text], title ? main.msg_table[title] : "KV7100",
                                      BoxButtons::ok,       BoxAnswer::ok,
                                      BoxIcon::warning,     true,
                                      BoxOwner::application};
            EXPECT_EQ(boxes.shown[i], expected) << i;
        }
    }
}

TEST_F(LinkTest, WithoutTheBridgeNothingIsSentAndTheFormStaysAsItWas) {
    peer.withdraw();
    main.status.flags[2] = 1;
    EXPECT_EQ(main.online_sts(1, 1), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(exists("blocek.txt"));
    EXPECT_EQ(main.status.markers, (std::array<std::uint8_t, 3>{'X', 'X', 'X'}));
    EXPECT_EQ(main.status.flags[2], 1);
    EXPECT_EQ(main.device_ready, 0);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(boxes.shown.empty());
    // A title differing only in case is the same window.
    peer.publish(dir.file("bus"), "kv8200s");
    EXPECT_TRUE(main.bridge_present());
}

TEST_F(LinkTest, TheBridgesWindowFoundBeforeIsLookedForAgainOnceItIsGone) {
    ASSERT_TRUE(main.bridge_present());
    // The bridge ended: the window found before is no longer taken for it.
    peer.withdraw();
    EXPECT_FALSE(main.bridge_present());
    // Started again, under another handle.
    peer.publish(dir.file("bus"), kTitle);
    EXPECT_TRUE(main.bridge_present());
    // Another title asked for: the window found before does not bear it.
    main.settings.rxw = "RX7100N";
    EXPECT_FALSE(main.bridge_present());
}

TEST_F(LinkTest, DemonstrationModeAnswersReadyWithoutTheBridge) {
    main.settings.demo = 1;
    peer.withdraw();
    EXPECT_EQ(main.online_sts(1, 1), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(LinkTest, ASilentBridgeEndsEachQueryWithinItsTimeOut) {
    // The status query right after its hand-over: 20 polls of 400 ms, then the 10 ms of a zero word.
    peer.script(Reply::silence());
    EXPECT_EQ(main.online_sts(0, 0), 0);
    EXPECT_EQ(clock.now, 20 * 400ms + 10ms);
    EXPECT_EQ(std::count(clock.waits.begin(), clock.waits.end(), 400), 20);

    for (const auto& query : queries()) {
        SCOPED_TRACE(query.name);
        if (query.commands.size() == 2) peer.script(Reply::bridge());  // the dump's status query
        peer.script(Reply::silence());
        const auto from = clock.now;
        EXPECT_FALSE(query.run(main));
        EXPECT_LE(clock.now - from, 2 * 8000ms);
        EXPECT_FALSE(exists("blocek.txt"));
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// On the real clock, against the peer looking every few milliseconds on its own thread: each query ends
// once its answer is there, far inside the poll period, which stays the bound.
TEST_F(LinkTest, EachQueryEndsAsSoonAsItsAnswerIsThere) {
    main.waiter = nullptr;
    main.settings.lan_repeat = 30000;
    main.settings.lan_info = main.settings.lan_dc = 60000;
    peer.start(2ms);
    for (const auto& query : queries()) {
        SCOPED_TRACE(query.name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(query.run(main));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
    peer.stop();
}

TEST_F(LinkTest, APollPeriodBeyondTheTimeOutGivesNoPoll) {
    main.settings.lan_repeat = 9000;
    EXPECT_FALSE(main.lan_online_sts(8000));
    EXPECT_EQ(clock.now, 0ms);
    EXPECT_TRUE(exists("blocek.txt"));  // handed over, never waited for
}

TEST_F(LinkTest, ACommandFileLeftInPlaceMakesTheNextHandOverGiveUpWithoutABox) {
    peer.script(Reply::keep());
    ASSERT_TRUE(main.link.lan_send_command("first", 8000));
    clock.waits.clear();
    EXPECT_FALSE(main.link.lan_send_command("second", 8000));
    EXPECT_EQ(clock.waits, std::vector<long>{81 * 100});
    EXPECT_EQ(ScratchDir::read(commandFile()), "first");
    EXPECT_TRUE(boxes.shown.empty());
}

// The one command-file step as the receipt's hand-over uses it: a bill the bridge has not taken within
// the wait is never replaced, a write that fails is tried again a pause later, and no box is shown.
TEST_F(LinkTest, TheCommandStepNeverReplacesAnUntakenBillAndRetriesItsWrite) {
    pos::core::BridgeLink::CommandHandOver how;
    how.wait_ms = 5100;
    how.attempts = 3;
    how.retry_pause_ms = 300;
    how.box_on_failure = false;
    int begun = 0;
    how.before_commit = [&] { return ++begun == 1; };
    peer.script(Reply::keep());
    ASSERT_TRUE(main.link.hand_over_command("first", how));
    clock.waits.clear();
    EXPECT_FALSE(main.link.hand_over_command("second", how));
    EXPECT_EQ(clock.waits, std::vector<long>{5100});
    EXPECT_EQ(ScratchDir::read(commandFile()), "first");
    EXPECT_EQ(begun, 1);  // nothing staged for a bill that cannot go

    ::unlink(commandFile().c_str());
    EXPECT_FALSE(main.link.hand_over_command("third", how));  // the record could not be written
    EXPECT_FALSE(exists("blocek.txt"));

    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared().c_str(), 0555), 0);
    how.before_commit = {};
    clock.waits.clear();
    EXPECT_TRUE(test_support::asUnprivileged([&] { return !main.link.hand_over_command("fourth", how); }));
    ::chmod(shared().c_str(), 0755);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LinkTest, ACommandThatCannotBeCreatedShowsItsPath) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared().c_str(), 0555), 0);
    const BoxRequest expected{commandFile(), "LAN - Err create file", BoxButtons::ok,
                              BoxAnswer::ok, BoxIcon::warning,        true,
                              BoxOwner::none};
    EXPECT_TRUE(test_support::asUnprivileged([&] {
        return !main.link.lan_send_command("x", 8000) && boxes.shown == std::vector<BoxRequest>{expected};
    }));
    ::chmod(shared().c_str(), 0755);
    EXPECT_FALSE(exists("blocek.txt"));
}

TEST_F(LinkTest, TheCommandEndsAtItsFirstZeroByte) {
    peer.script(Reply::silence());
    ASSERT_TRUE(main.link.lan_send_command(std::string("AB\0CD", 5), 8000));
    main.wait_ms(10);
    EXPECT_EQ(sent(), std::vector<std::string>{"AB"});
}

TEST_F(LinkTest, AnAnswerToThePreviousCommandIsNotTaken) {
    // The bridge takes its time over a receipt, answers it, and only then deletes it.
    peer.script(Reply::bridge().after(1000ms));
    const std::string receipt =
        "\x1B"
        "b^DChlieb^k\x1B"
        "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1B"
        "e";
    ASSERT_TRUE(main.link.lan_send_command(receipt, 8000));
    ASSERT_TRUE(main.link.lan_get_info(8000, false).read);
    EXPECT_EQ(main.doc_info.number, 43);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(LinkTest, ADocumentQueryReusesAnAnswerAlreadyThere) {
    ScratchDir::write(dir.file("shared/info.txt"), bridge_peer::documentAnswer(7));
    EXPECT_TRUE(main.link.lan_get_info(8000, true).read);
    EXPECT_EQ(main.doc_info.number, 7);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(clock.now, 0ms);  // read at once
}

TEST_F(LinkTest, StaleAnswersOfAnyCaseAreDeletedBeforeTheQuery) {
    ScratchDir::write(dir.file("shared/FM_STS.BIN"), "77\r\n77\r\n");
    ScratchDir::write(dir.file("shared/fm_sts.bin"), "66\r\n66\r\n");
    ASSERT_TRUE(main.read_vat_rates());
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{20, 10, 0, 0, 0}));
    EXPECT_FALSE(exists("FM_STS.BIN"));
    EXPECT_FALSE(exists("fm_sts.bin"));
}

// A second user who may write the shared folder plants answers: under another spelling, as a link to
// a file of the shop's user, or (with a second uid) as a file of their own under the exact name. None
// is read: the query goes to the bridge and its answer is the one taken. Each is told once, naming the
// file and its owner.
TEST_F(LinkTest, PlantedAnswersAreNeverReadAndAreToldOnce) {
    const std::string forged = bridge_peer::documentAnswer(99);
    struct Case {
        const char* what;
        std::function<bool()> plant;  // false: the machine cannot give a second user
        const char* name;
        const char* told;
    } const cases[] = {
        {"another spelling",
         [&] {
             ScratchDir::write(dir.file("shared/iNfo.txt"), forged);
             return true;
         },
         "iNfo.txt", "another spelling of info.txt"},
        {"a link",
         [&] {
             ScratchDir::write(dir.file("forged"), forged);
             return ::symlink(dir.file("forged").c_str(), dir.file("shared/info.txt").c_str()) == 0;
         },
         "info.txt", "a symbolic link of user"},
        {"another user's file",
         [&] {
             ScratchDir::write(dir.file("shared/info.txt"), forged);
             return ::chown(dir.file("shared/info.txt").c_str(), 65534, 65534) == 0;
         },
         "info.txt", "a file of user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.plant()) {
            std::filesystem::remove(dir.file("shared/") + c.name);
            continue;
        }
        boxes.shown.clear();
        main.link.reported_foreign.clear();
        const std::size_t before = sent().size();
        EXPECT_TRUE(main.link.lan_get_info(8000, true).read);
        EXPECT_NE(main.doc_info.number, 99);  // the bridge's answer, not the planted one
        ASSERT_EQ(sent().size(), before + 1);
        EXPECT_EQ(sent().back(), kInfo);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(dir.file("shared/") + c.name), std::string::npos);
        EXPECT_NE(boxes.shown[0].text.find(c.told), std::string::npos);
        EXPECT_TRUE(main.link.lan_get_info(8000, false).read);
        EXPECT_EQ(boxes.shown.size(), 1u);  // told once
        std::filesystem::remove(dir.file("shared/") + c.name);
    }
}

// Another user's file at the bill path is never taken by the bridge and cannot be replaced in a sticky
// folder: the hand-over says so at once instead of waiting in vain at every receipt.
TEST_F(LinkTest, AForeignFileAtTheBillPathIsToldNotWaitedFor) {
    ScratchDir::write(commandFile(), "planted");
    if (::chown(commandFile().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "no second user on this machine";
    clock.waits.clear();
    EXPECT_FALSE(main.link.lan_send_command("x", 8000));
    EXPECT_TRUE(clock.waits.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(commandFile() + "' is a file of user"), std::string::npos);
    EXPECT_EQ(ScratchDir::read(commandFile()), "planted");
}

TEST_F(LinkTest, DocumentAnswersAreReadTokenByToken) {
    const std::string date = "14.12.2026";
    const std::vector<std::string> full = {"UID",  "OKP",  "00000000042", "00042", "12,50",
                                           "1.5",  "0.00", "0.00",        "0.00",  "0.00",
                                           "0.00", "0.00", "0.00",        date,    "10:15"};
    struct Case {
        const char* name;
        std::string answer;
        bool result;
        std::function<void(const DocInfo&)> check;
    };
    auto with = [&](std::size_t at, std::string value) {
        auto lines = full;
        lines[at] = std::move(value);
        return documentLines(lines);
    };
    const Case cases[] = {
        {"decimal comma gives the integer part", documentLines(full), true,
         [](const DocInfo& d) {
             EXPECT_EQ(d.amounts[0], 12.0);
             EXPECT_EQ(d.amounts[1], 1.5);
         }},
        {"status answer", "9999\r\n1", true,
         [](const DocInfo& d) {
             EXPECT_EQ(d.number, 5);
             EXPECT_EQ(d.uid, "old");
         }},
        {"number not an integer", with(3, "00A42"), false,
         [](const DocInfo& d) {
             EXPECT_EQ(d.uid, "UID");
             EXPECT_EQ(d.unique_number, "00000000042");
             EXPECT_EQ(d.number, 5);
             EXPECT_EQ(d.date, "old");
         }},
        {"short answer", "-550\r\nNEWUID\r\n", true,
         [](const DocInfo& d) {
             EXPECT_EQ(d.code, -550);
             EXPECT_EQ(d.uid, "NEWUID");
             EXPECT_EQ(d.okp, "old");
             EXPECT_EQ(d.number, 5);
         }},
        {"long tokens are cut",
         documentLines({std::string(60, 'U'), std::string(60, 'O'), std::string(20, '1'), "00042", "1", "2",
                        "3", "4", "5", "6", "7", "8", "9", std::string(20, 'D'), std::string(20, 'T')}),
         true,
         [](const DocInfo& d) {
             EXPECT_EQ(d.uid, std::string(39, 'U'));
             EXPECT_EQ(d.okp, std::string(49, 'O'));
             EXPECT_EQ(d.unique_number, std::string(15, '1'));
             EXPECT_EQ(d.date, std::string(11, 'D'));
             EXPECT_EQ(d.time, std::string(9, 'T'));
             EXPECT_EQ(d.amounts[8], 9.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.doc_info = DocInfo{};
        main.doc_info.number = 5;
        main.doc_info.uid = main.doc_info.okp = main.doc_info.date = "old";
        view.calls.clear();
        peer.script(Reply::raw("info.txt", c.answer));
        const auto answer = main.link.lan_get_info(8000, false);
        EXPECT_EQ(answer.read, c.result);
        c.check(answer.info);
        // The main form's record is the answer's.
        c.check(main.doc_info);
        // A read answer refreshes the form, the status answer too.
        EXPECT_EQ(view.last("tray hint").empty(), !c.result);
    }
}

// The bridge cannot tell yet whether its last receipt was registered (-1015: the PPEKK's last document
// unreadable for a while after a restart): that is no answer yet, and the bridge is asked again,
// LAN_REPEAT apart, while the time-out lasts.
const std::string kNotKnown = "-1015\r\nNONE\r\nNONE\r\n00000000000\r\n00000\r\n";

TEST_F(LinkTest, OutcomeNotKnownYetIsAskedAgainUntilTheBridgeTells) {
    struct Case {
        const char* name;
        int notKnownAnswers;  // before the bridge's own answer
        bool reuse;           // a "not known" answer already there when asked
    };
    const Case cases[] = {
        {"told at the second question", 1, false},
        {"told after a few seconds", 10, false},
        {"not known already there, told when asked anew", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.state().lastDocument = 41;
        const auto before = sent().size();
        if (c.reuse) ScratchDir::write(dir.file("shared/info.txt"), kNotKnown);
        for (int i = 0; i < c.notKnownAnswers; ++i) peer.script(Reply::raw("info.txt", kNotKnown));
        const auto answer = main.link.lan_get_info(8000, c.reuse);
        EXPECT_TRUE(answer.read);
        EXPECT_TRUE(answer.document);
        EXPECT_EQ(answer.info.number, 42);
        EXPECT_EQ(main.doc_info.number, 42);
        EXPECT_EQ(sent().size() - before, static_cast<std::size_t>(c.notKnownAnswers + 1));
    }
}

// A document query reusing the answer, sent while a command of ours waits for the bridge, reads that
// command's own answer instead of deleting it on arrival and asking again; a command taken without an
// answer is asked after, and one never taken ends the query within its time-out.
TEST_F(LinkTest, AQueryAfterACommandReadsTheCommandsOwnAnswer) {
    const std::string receipt = "\x1B" "b^DChlieb^k\r\n\x1B" "e";
    struct Case {
        const char* name;
        Reply reply;  // the command's
        bool read;
        std::int32_t number;  // the document read
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"answered", Reply::raw("info.txt", bridge_peer::documentAnswer(43)), true, 43, {receipt}},
        {"taken without an answer", Reply::silence(), true, 42, {receipt, kInfo}},
        {"never taken", Reply::keep(), false, 5, {receipt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.state().lastDocument = 41;
        const auto before = sent().size();
        main.doc_info = DocInfo{};
        main.doc_info.number = 5;
        peer.script(c.reply);
        pos::core::BridgeLink::CommandHandOver how;
        how.answers = {"info.txt"};
        ASSERT_TRUE(main.link.hand_over_command(receipt, how));
        const auto started = clock.now;
        const auto answer = main.link.lan_get_info(8000, true);
        EXPECT_EQ(answer.read, c.read);
        EXPECT_EQ(main.doc_info.number, c.number);
        const auto all = sent();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.commands);
        EXPECT_LE(clock.now - started, 8000ms + FakeWaiter::kStep);
    }
}

// A bridge that never tells within the time-out gives no answer for the document record, so a hand-over
// record stands and nothing new goes; the questions end within the time-out's pauses.
TEST_F(LinkTest, OutcomeNeverKnownIsNoAnswerForTheDocumentRecord) {
    main.doc_info = DocInfo{};
    main.doc_info.uid = "old";
    for (int i = 0; i < 8000 / 400 + 1; ++i) peer.script(Reply::raw("info.txt", kNotKnown));
    const auto answer = main.link.lan_get_info(8000, false);
    EXPECT_TRUE(answer.read);
    EXPECT_FALSE(answer.document);
    EXPECT_EQ(answer.info.uid, "old");
    EXPECT_EQ(main.doc_info.uid, "old");
    EXPECT_EQ(main.doc_info.code, DocInfo{}.code);
    EXPECT_GE(sent().size(), 2u);
    EXPECT_LE(clock.now, 2 * 8000ms);
}

TEST(DocAnswerTest, RegisteredOnlyAfterANewNonZeroNumberWithCodeOne) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::string unique_number;
        bool registered;
    };
    const Case cases[] = {
        {"a new document", 1, "00000000043", true},
        {"the document held before", 1, "00000000042", false},
        {"a refused bill's zeros", 1, "00000000000", false},
        {"another code", -550, "00000000043", false},
        {"the status answer's code", 9999, "00000000043", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pos::core::DocAnswer answer;
        answer.info.code = c.code;
        answer.info.unique_number = c.unique_number;
        EXPECT_EQ(answer.registered_after("00000000042"), c.registered);
    }
}

TEST_F(LinkTest, StatusDumpsKeepTheFirstByteAndEndEachToken) {
    struct Case {
        std::string answer;
        std::string dump;
    };
    const Case cases[] = {
        {"20\r\n10", "20\r\n10\r\n"},
        {" A B", " A\r\nB\r\n"},
        {std::string(60, 'x'), std::string(51, 'x') + "\r\n" + std::string(9, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        peer.script(Reply::bridge());
        peer.script(Reply::raw("Fm_sts.bin", c.answer));
        EXPECT_EQ(main.read_status_dump('D'), c.dump.size());
        EXPECT_EQ(main.status_dump, c.dump);
    }
    // The text stops once it has passed 1000 bytes.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "ABCDEFGHIJ\r\n";
    peer.script(Reply::bridge());
    peer.script(Reply::raw("Fm_sts.bin", many));
    const auto length = main.read_status_dump('h');
    EXPECT_GT(length, 1000u);
    EXPECT_LE(length, 1052u);
    EXPECT_EQ(main.status_dump.size(), length);
}

TEST_F(LinkTest, VatAnswersFillTheRatesTheyHold) {
    struct Case {
        std::string answer;
        std::array<std::uint8_t, 5> rates;
    };
    const Case cases[] = {
        {"20\r\n10\r\n0\r\n0\r\n0", {20, 10, 0, 0, 0}},
        {"21\r\n11\r\n", {21, 11, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        main.vat_rates.fill(9);
        peer.script(Reply::raw("Fm_sts.bin", c.answer));
        EXPECT_TRUE(main.read_vat_rates());
        EXPECT_EQ(main.vat_rates, c.rates);
    }
}

TEST_F(LinkTest, APollPeriodOfZeroCountsAsOne) {
    main.settings.lan_repeat = 0;
    EXPECT_EQ(main.online_sts(0, 0), 1);
    EXPECT_TRUE(main.link.lan_get_info(8000, false).read);
    EXPECT_EQ(main.doc_info.number, 42);
    peer.script(Reply::silence());
    const auto from = clock.now;
    EXPECT_FALSE(main.link.lan_get_info(8000, false).read);
    EXPECT_LE(clock.now - from, 8200ms);
}

// Answers caught while the peer writes them in place: an empty file or one whose first value has no
// line end yet is no answer, so nothing is taken from it.
TEST_F(LinkTest, UnfinishedAnswersYieldNothing) {
    struct Case {
        const char* name;
        Reply reply;
        std::function<bool(TSLM7100&)> run;
        bool finished;
    };
    const Case cases[] = {
        {"empty status", Reply::raw("info.txt", ""), [](TSLM7100& m) { return m.lan_online_sts(8000); },
         false},
        {"empty document", Reply::raw("info.txt", ""),
         [](TSLM7100& m) { return m.link.lan_get_info(8000, false).read; }, false},
        {"empty dump", Reply::raw("Fm_sts.bin", ""), [](TSLM7100& m) { return m.read_status_dump('D') > 0; },
         false},
        {"empty rates", Reply::raw("Fm_sts.bin", ""), [](TSLM7100& m) { return m.read_vat_rates(); }, false},
        {"half a status", Reply::bridge().halfAtATime(60s, 3),
         [](TSLM7100& m) { return m.lan_online_sts(8000); }, false},
        {"half a document", Reply::bridge().halfAtATime(60s, 1),
         [](TSLM7100& m) { return m.link.lan_get_info(8000, false).read; }, false},
        {"half the rates", Reply::bridge().halfAtATime(60s, 1),
         [](TSLM7100& m) { return m.read_vat_rates(); }, false},
        {"status finished later", Reply::bridge().halfAtATime(1000ms, 3),
         [](TSLM7100& m) { return m.lan_online_sts(8000) && m.status.word == 0x1001; }, true},
        {"document finished later", Reply::bridge().halfAtATime(1000ms, 1),
         [](TSLM7100& m) {
             const auto answer = m.link.lan_get_info(8000, false);
             return answer.read && answer.info.number == 42;
         },
         true},
        {"rates finished later", Reply::bridge().halfAtATime(1000ms, 1),
         [](TSLM7100& m) { return m.read_vat_rates() && m.vat_rates[0] == 20; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(commandFile().c_str());
        bridge_peer::Peer fresh(shared());
        fresh.state().statusWord = 0x1001;
        clock.peer = &fresh;
        if (std::string(c.name) == "empty dump") fresh.script(Reply::bridge());
        fresh.script(c.reply);
        main.status = DeviceStatus{};
        main.doc_info = DocInfo{};
        main.doc_info.number = 5;
        main.vat_rates.fill(9);
        main.status_dump.clear();
        EXPECT_EQ(c.run(main), c.finished);
        if (!c.finished) {
            if (std::string(c.name) != "empty dump") {
                EXPECT_EQ(main.status.word, 0);
            }
            EXPECT_EQ(main.doc_info.number, 5);
            EXPECT_EQ(main.doc_info.code, 0);
            EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9}));
            EXPECT_TRUE(main.status_dump.empty());
        }
        clock.peer = &peer;
    }
}

TEST(LinkWatchTest, RingsForTheLinksFilesOnly) {
    ScratchDir dir;
    pos::core::LinkWatch watch;
    watch.watch(dir.path(), {"blocek.txt", "info.txt", "Fm_sts.bin"});
    struct Case {
        const char* what;
        std::function<void()> change;
        bool rings;
    };
    const Case cases[] = {
        {"a command staged beside its name", [&] { ScratchDir::write(dir.file(".blocek.txt.1_1"), "x"); },
         false},
        {"the command put in place",
         [&] { std::filesystem::rename(dir.file(".blocek.txt.1_1"), dir.file("blocek.txt")); }, true},
        {"another file", [&] { ScratchDir::write(dir.file("other.txt"), "x"); }, false},
        {"an answer in another spelling", [&] { ScratchDir::write(dir.file("INFO.TXT"), "x"); }, true},
        {"the dump answer", [&] { ScratchDir::write(dir.file("fm_sts.bin"), "x"); }, true},
        {"the command taken", [&] { std::filesystem::remove(dir.file("blocek.txt")); }, true},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = watch.wake().rings();
        c.change();
        // Events come in order: once this one rang, the change before it was seen.
        ScratchDir::write(dir.file("info.txt"), "x");
        watch.wake().wait_past(before, std::chrono::steady_clock::now() + 60s);
        watch.wake().wait_past(before + (c.rings ? 1 : 0), std::chrono::steady_clock::now() + 60s);
        EXPECT_EQ(watch.wake().rings() - before, c.rings ? 2u : 1u) << c.what;
    }
}

}  // namespace
