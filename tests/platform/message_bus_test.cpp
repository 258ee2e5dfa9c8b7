/*
 * Exercises a message bus that lives in a folder: which folders it accepts, the registry file that
 * gives message names their numbers, and the endpoints that programs post to. An endpoint is built
 * on a bus, gets a handle with a socket file, and may take a title by which others find that
 * handle. Posted records wait in its socket queue until start hands them to a handler, which in
 * these tests is usually an Inbox that the test thread waits on. Several tests write the registry,
 * title or socket files directly to set up states left by other programs.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/MessageBus.h"
#include "tests/platform/BusFixture.h"

using platform::BusError;
using platform::MessageBus;
using platform::WindowEndpoint;
using platform::WindowMessage;

namespace {

// Uses lstat so that the entry itself counts, even if it were a symlink leading nowhere.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A socket file that no process holds any more, as a crashed program leaves it.
void leaveDeadSocket(const std::string& path) {
    // bind creates the file and close does not remove it, so the path stays with no receiver
    // behind it.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

}  // namespace

TEST(WindowMessageRecord, IsSixteenLittleEndianBytes) {
    // The four fields are encoded in this order, low byte first: 0xC001 becomes 01 C0 00 00.
    // Top-bit values such as 0x80000001 must survive the round trip.
    const WindowMessage record{0xC001, 2, 0x80000001, 0x01020304};
    const auto bytes = record.encode();
    const std::vector<unsigned char> expected = {0x01, 0xC0, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                                 0x01, 0x00, 0x00, 0x80, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(WindowMessage::decode(bytes.data()), record);
}

// --- the folder ---

TEST(MessageBusFolder, IsCreatedClosedToOthersWhateverTheUmask) {
    ScratchDir scratch;
    // With a umask of 0 nothing is stripped from the requested mode, so 0700 must come from the
    // bus itself. The umask belongs to the whole process and is put back straight after.
    const mode_t old = ::umask(0);
    // The trailing slash is given on purpose: folder() must return the path without it.
    MessageBus bus(scratch.file("bus") + "/");
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::lstat(scratch.file("bus").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(bus.folder(), scratch.file("bus"));
}

TEST(MessageBusFolder, DefaultFolderFollowsTheEnvironment) {
    // Puts the variable back when the test ends, also when an ASSERT returns early. The optional
    // tells an unset variable from one set to an empty string.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        explicit Saved(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        ~Saved() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
    } bus(platform::kBusDirVariable), runtime("XDG_RUNTIME_DIR"), home("HOME");

    ::setenv(platform::kBusDirVariable, "/somewhere/bus", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(MessageBus::defaultFolder(), "/somewhere/bus");
    ::setenv(platform::kBusDirVariable, "", 1);
    // An empty variable counts as unset, so the runtime folder is next in line.
    EXPECT_EQ(MessageBus::defaultFolder(), "/run/user/1000/zelvo-wm");
    // Without a runtime folder: the user's home, never a name in a shared folder another user can take.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("HOME", "/home/pokladna", 1);
    EXPECT_EQ(MessageBus::defaultFolder(), "/home/pokladna/.zelvo-wm");
    ::unsetenv("HOME");
    // With all three variables out of play, the home folder comes from the password entry of the
    // effective user.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(MessageBus::defaultFolder(), std::string(entry->pw_dir) + "/.zelvo-wm");
}

// A service started with a clean environment (no ZELVO_WM_DIR, XDG_RUNTIME_DIR or HOME) takes the home
// folder of its user's password entry; where there is none, or no folder can be made there, the refusal
// names the variable to set. Run as other users on a thread of their own.
TEST(MessageBusFolder, WithoutTheEnvironmentThePasswordEntrySays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to take other users' ids";
    // Unlike the one in the test above, this one also unsets the variable at once, so the lookup
    // starts with none of the three.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        explicit Saved(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
            ::unsetenv(n);
        }
        ~Saved() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
    } bus(platform::kBusDirVariable), runtime("XDG_RUNTIME_DIR"), home("HOME");
    // The uid is a long because syscall takes its arguments untyped, at full register width.
    struct Case {
        const char* what;
        long uid;
        std::string folder;  // the default folder; none: refused with the variable named
    } const cases[] = {
        {"nobody, whose home does not exist", 65534, "/nonexistent/.zelvo-wm"},
        {"a user without a password entry", 4000000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder, refusal;
        // The raw syscall changes the calling thread alone, while the C library's setresuid would
        // change every thread. If it fails, the early return leaves refusal empty and the last
        // check of the case fails. The join comes before either string is read.
        std::thread([&] {
            // This thread's ids only; the saved ids stay root's to come back.
            if (::syscall(SYS_setresuid, -1L, c.uid, -1L) != 0) return;
            folder = MessageBus::defaultFolder();
            try {
                MessageBus made;
            } catch (const BusError& e) {
                refusal = e.what();
            }
            ::syscall(SYS_setresuid, -1L, 0L, -1L);
        }).join();
        EXPECT_EQ(folder, c.folder);
        EXPECT_NE(refusal.find(platform::kBusDirVariable), std::string::npos) << refusal;
    }
}

TEST(MessageBusFolder, UnsafeOrUnusableFoldersAreRefused) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& scratch, const std::string& bus);
    };
    // Each prepare step spoils one thing. chmod follows mkdir because the umask can strip bits
    // from the mode given to mkdir.
    const Case cases[] = {
        {"open to the group and others",
         [](const std::string&, const std::string& bus) {
             ::mkdir(bus.c_str(), 0700);
             ::chmod(bus.c_str(), 0755);
         }},
        {"readable by the group",
         [](const std::string&, const std::string& bus) {
             ::mkdir(bus.c_str(), 0700);
             ::chmod(bus.c_str(), 0740);
         }},
        {"a symlink to a good folder",
         [](const std::string& scratch, const std::string& bus) {
             ::mkdir((scratch + "/real").c_str(), 0700);
             // The target is a proper 0700 folder, so the link is the only ground for refusal.
             ASSERT_EQ(::symlink((scratch + "/real").c_str(), bus.c_str()), 0);
         }},
        {"a plain file", [](const std::string&, const std::string& bus) { ScratchDir::write(bus, "x"); }},
        {"missing parent", [](const std::string&, const std::string&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string bus = scratch.file("bus");
        // The path moves one level down, under a folder that is not created, so making the bus
        // folder would need its parent first.
        if (std::string(c.name) == "missing parent") bus = scratch.file("none/bus");
        c.prepare(scratch.path(), bus);
        EXPECT_THROW(MessageBus{bus}, BusError);
    }
}

TEST(MessageBusFolder, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    ScratchDir scratch;
    const std::string bus = scratch.file("bus");
    ::mkdir(bus.c_str(), 0700);
    // The mode stays 0700 and only the owner is wrong. Root could use the folder anyway, so the
    // refusal cannot come from a failed access.
    ASSERT_EQ(::chown(bus.c_str(), 65534, 65534), 0);
    EXPECT_THROW(MessageBus{bus}, BusError);
}

TEST(MessageBusFolder, PathTooLongForASocketIsRefused) {
    ScratchDir scratch;
    // A socket address on Linux holds 108 bytes of path, and the 100 letters must share them with
    // the scratch folder's path and the socket's file name.
    EXPECT_THROW(MessageBus(scratch.file(std::string(100, 'b'))), BusError);
}

// --- registered messages ---

TEST_F(BusTest, SameNameGivesSameNumberWithoutRegardToCase) {
    const auto first = bus_.registerMessage("KV8200");
    EXPECT_EQ(first, platform::kFirstRegisteredMessage);
    EXPECT_EQ(bus_.registerMessage("kv8200"), first);
    // A second bus object on the same folder gets the same number, so the numbers are shared
    // through the folder and not kept per object.
    EXPECT_EQ(MessageBus(busFolder()).registerMessage("Kv8200"), first);
    const auto other = bus_.registerMessage("KV8200S");
    EXPECT_EQ(other, first + 1);
    // Windows-1250 letters: "ŽĽTÝ" and "žľtý".
    const auto slovak = bus_.registerMessage(
        "\x8E\xBC"
        "T\xDD");
    // The pairs lie at different distances: 8E to 9E is 0x10, BC to BE is 2, DD to FD is 0x20.
    // Folding case by one fixed offset would therefore fail, and it would also wrongly join D7 and
    // F7, which are 0x20 apart.
    EXPECT_EQ(bus_.registerMessage("\x9E\xBE"
                                   "t\xFD"),
              slovak);
    EXPECT_NE(slovak, other);
    // The multiplication and division signs are no letter pair.
    EXPECT_NE(bus_.registerMessage("\xD7"), bus_.registerMessage("\xF7"));
}

TEST_F(BusTest, NamesTheRegistryCannotHoldGiveZero) {
    // The registry holds one name per line, so line breaks cannot be part of a name. The NUL case
    // passes its length, since the string would otherwise end at "nul" and be a valid name.
    const std::string cases[] = {"", std::string(256, 'n'), "two\nlines", "cr\rname",
                                 std::string("nul\0x", 5)};
    for (const auto& name : cases) EXPECT_EQ(bus_.registerMessage(name), 0u) << name;
    // 255 bytes is the longest name accepted; 256 is refused above.
    EXPECT_NE(bus_.registerMessage(std::string(255, 'n')), 0u);
}

TEST_F(BusTest, ALineCutShortByACrashDoesNotCount) {
    const std::string registry = busFolder() + "/messages";
    // The second line lacks its newline, so it counts neither as a name nor as a used number: the
    // next number is 49152 + 1, not 49161, and the torn text is gone from the file afterwards.
    ScratchDir::write(registry, "49152\tKV8200\n49160\tKV");
    EXPECT_EQ(bus_.registerMessage("KV"), 49153u);
    EXPECT_EQ(ScratchDir::read(registry), "49152\tKV8200\n49153\tKV\n");
    EXPECT_EQ(bus_.registerMessage("kv8200"), 49152u);
}

TEST_F(BusTest, AFullRegistryRefusesNewNamesOnly) {
    // 65535 is the last number to give. A known name is still found, while a new one gets 0.
    ScratchDir::write(busFolder() + "/messages", "65535\tLast\n");
    EXPECT_EQ(bus_.registerMessage("last"), 65535u);
    EXPECT_EQ(bus_.registerMessage("Next"), 0u);
}

TEST_F(BusTest, ConcurrentRegistrationsAgree) {
    constexpr int kThreads = 8;
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    // Sized before the threads start, so each writes only to its own map and needs no lock.
    std::vector<std::map<std::string, std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const MessageBus bus(busFolder());  // each thread its own registry handle, as another process
            for (int i = 0; i < 4; ++i) {
                // Each thread starts at another name, for example thread 1 asks for B, C, D, A, so
                // that first registrations of different names collide.
                const auto& name = names[(i + t) % 4];
                seen[t][name] = bus.registerMessage(name);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::uint32_t> numbers;
    for (const auto& [name, number] : seen[0]) numbers.insert(number);
    // Four names must take exactly the first four numbers: a lost update would show as a
    // duplicate, a double registration as a gap.
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{0xC000, 0xC001, 0xC002, 0xC003}));
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
}

// --- endpoints, titles and posting ---

TEST_F(BusTest, TitledEndpointIsFoundAndCanBeRetitled) {
    WindowEndpoint a(bus_);
    WindowEndpoint b(bus_);
    // Handle 0 is what findWindow returns for no match, so no endpoint may have it.
    EXPECT_NE(a.handle(), 0u);
    EXPECT_NE(a.handle(), b.handle());
    EXPECT_EQ(bus_.findWindow("KV8200S"), 0u);

    ASSERT_TRUE(a.setTitle("KV8200S"));
    ASSERT_TRUE(b.setTitle("other"));
    EXPECT_EQ(bus_.findWindow("KV8200S"), a.handle());
    EXPECT_EQ(bus_.findWindow("kv8200s"), a.handle());
    EXPECT_EQ(bus_.findWindow("OTHER"), b.handle());
    // The whole title must match apart from case: neither a prefix nor a trailing space is
    // forgiven.
    EXPECT_EQ(bus_.findWindow("KV8200"), 0u);
    EXPECT_EQ(bus_.findWindow("KV8200S "), 0u);

    // A new title replaces the old one, which must stop matching at once.
    ASSERT_TRUE(a.setTitle("RX 7100"));
    EXPECT_EQ(a.title(), "RX 7100");
    EXPECT_EQ(bus_.findWindow("KV8200S"), 0u);
    EXPECT_EQ(bus_.findWindow("RX 7100"), a.handle());

    // A handle found before, checked again: as findWindow would tell it.
    EXPECT_TRUE(bus_.isWindow(a.handle(), "rx 7100"));
    EXPECT_FALSE(bus_.isWindow(a.handle(), "KV8200S"));
    EXPECT_FALSE(bus_.isWindow(b.handle(), "RX 7100"));
    EXPECT_FALSE(bus_.isWindow(0, "RX 7100"));
}

TEST_F(BusTest, AClosedEndpointLeavesNothingBehind) {
    // Kept outside the block so that the paths can be checked after the endpoint is destroyed.
    std::uint32_t handle;
    {
        WindowEndpoint endpoint(bus_);
        handle = endpoint.handle();
        ASSERT_TRUE(endpoint.setTitle("KV8200S"));
        EXPECT_TRUE(exists(bus_.socketPath(handle)));
    }
    EXPECT_FALSE(exists(bus_.socketPath(handle)));
    EXPECT_FALSE(exists(bus_.titlePath(handle)));
    EXPECT_EQ(bus_.findWindow("KV8200S"), 0u);
    EXPECT_FALSE(bus_.post(handle, {0xC000, 1, 0, 0}));
}

TEST_F(BusTest, TheEntryOfACrashedProgramIsNotFoundAndIsCleared) {
    const std::uint32_t dead = 0x1234;
    leaveDeadSocket(bus_.socketPath(dead));
    // The title file completes the dead entry: by its files alone it looks like a live window.
    ScratchDir::write(bus_.titlePath(dead), "KV8200S");
    EXPECT_FALSE(bus_.post(dead, {0xC000, 1, 0, 0}));
    EXPECT_FALSE(bus_.isWindow(dead, "KV8200S"));
    EXPECT_FALSE(exists(bus_.socketPath(dead)));
    EXPECT_FALSE(exists(bus_.titlePath(dead)));
    // The entry is laid out again because the calls above cleared it; this time findWindow alone
    // has to notice and clear it.
    leaveDeadSocket(bus_.socketPath(dead));
    ScratchDir::write(bus_.titlePath(dead), "KV8200S");
    EXPECT_EQ(bus_.findWindow("KV8200S"), 0u);
    EXPECT_FALSE(exists(bus_.socketPath(dead)));
    EXPECT_FALSE(exists(bus_.titlePath(dead)));

    WindowEndpoint live(bus_);
    ASSERT_TRUE(live.setTitle("KV8200S"));
    EXPECT_EQ(bus_.findWindow("KV8200S"), live.handle());
}

TEST_F(BusTest, PostedRecordsReachTheHandlerWithTheirSender) {
    // Declared before the endpoint so that it outlives it, as the endpoint's handler writes into
    // it.
    Inbox inbox;
    WindowEndpoint receiver(bus_);
    WindowEndpoint client(bus_);
    receiver.start(inbox.handler());

    // An endpoint's post fills in its own handle as the sender, whereas bus_.post sends the record
    // as given, here with sender 77.
    EXPECT_TRUE(client.post(receiver.handle(), 0xC000, 2, client.handle()));
    EXPECT_TRUE(bus_.post(receiver.handle(), {0x0112, 0xF060, 0, 77}));
    // Activation travels as an ordinary record, told apart by its message number.
    EXPECT_TRUE(bus_.activate(receiver.handle()));
    const auto got = inbox.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (WindowMessage{0xC000, 2, client.handle(), client.handle()}));
    EXPECT_EQ(got[1], (WindowMessage{0x0112, 0xF060, 0, 77}));
    EXPECT_EQ(got[2].message, platform::kActivateMessage);
}

TEST_F(BusTest, PostToNoOneFailsAtOnce) {
    WindowEndpoint client(bus_);
    // The time limit catches a post that waits for a receiver instead of failing.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(bus_.post(0, {0xC000, 1, 0, 0}));
    EXPECT_FALSE(client.post(0, 0xC000, 1, 0));
    EXPECT_FALSE(bus_.post(0x7654321, {0xC000, 1, 0, 0}));
    EXPECT_FALSE(client.post(0x7654321, 0xC000, 1, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(BusTest, AFullQueueRefusesInsteadOfBlocking) {
    WindowEndpoint receiver(bus_);  // never reads
    int refused = 0;
    // Stops at the first refusal. The bound of 1000 ends the loop if none comes, and the count of
    // 0 then fails the check.
    for (int i = 0; i < 1000 && refused == 0; ++i) {
        if (!bus_.post(receiver.handle(), {0xC000, static_cast<std::uint32_t>(i), 0, 0})) ++refused;
    }
    EXPECT_EQ(refused, 1);
}

TEST_F(BusTest, MalformedDatagramsAndAThrowingHandlerLoseOnlyThemselves) {
    std::vector<WindowMessage> got;
    Inbox inbox;
    auto keep = inbox.handler();
    WindowEndpoint receiver(bus_);
    // The value 13 marks the record whose handler throws; the exception must not end the
    // receiving.
    receiver.start([&](const WindowMessage& record) {
        if (record.wParam == 13) throw std::runtime_error("owner failed");
        keep(record);
    });

    // A plain socket is used because post sends only whole 16-byte records.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, bus_.socketPath(receiver.handle()).c_str(), sizeof addr.sun_path - 1);
    const unsigned char longer[20] = {};
    ASSERT_EQ(::sendto(fd, "short", 5, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 5);
    ASSERT_EQ(::sendto(fd, longer, sizeof longer, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 20);
    // An empty datagram is valid and reads as length 0, which must not be taken for the end of the
    // connection.
    ASSERT_EQ(::sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_TRUE(bus_.post(receiver.handle(), {0xC000, 13, 0, 0}));
    EXPECT_TRUE(bus_.post(receiver.handle(), {0xC000, 14, 0, 0}));

    // A Unix datagram socket keeps the order, so record 14 arrives after all the bad ones.
    // Receiving it alone shows that they were dropped and that the receiver still runs.
    const auto records = inbox.waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].wParam, 14u);
}

TEST_F(BusTest, PostingFromManyThreadsDeliversWhatWasAccepted) {
    Inbox inbox;
    WindowEndpoint receiver(bus_);
    receiver.start(inbox.handler());
    WindowEndpoint client(bus_);
    // A post may be refused when the queue is full, so the test counts successes instead of
    // expecting all 20.
    std::atomic<std::size_t> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (client.post(receiver.handle(), 0xC000, static_cast<std::uint32_t>(t * 10 + i), 0))
                    ++accepted;
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_GT(accepted.load(), 0u);
    // Waits for the accepted number, because records may still be queued when the posting threads
    // have ended.
    const auto got = inbox.waitFor(accepted.load());
    EXPECT_EQ(got.size(), accepted.load());
    for (const auto& record : got) EXPECT_EQ(record.sender, client.handle());
}

TEST_F(BusTest, StopEndsReceivingAndCanBeRepeated) {
    Inbox inbox;
    WindowEndpoint receiver(bus_);
    receiver.start(inbox.handler());
    // A second start while running throws, and so does one after stop: an endpoint receives only
    // once in its life.
    EXPECT_THROW(receiver.start(inbox.handler()), std::logic_error);
    receiver.stop();
    receiver.stop();
    EXPECT_THROW(receiver.start(inbox.handler()), std::logic_error);
    // stop leaves the socket in place until the endpoint is destroyed, so a post still succeeds.
    EXPECT_TRUE(bus_.post(receiver.handle(), {0xC000, 1, 0, 0}));  // queued, never handed on
}
