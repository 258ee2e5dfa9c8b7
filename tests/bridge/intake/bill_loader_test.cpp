#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "bridge/bill/BillLoader.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/core/FmException.h"
#include "tests/bridge/core/ScratchDir.h"

using zelvo::bill::BillKind;
using zelvo::bill::BufferBillLoader;
using zelvo::bill::FileBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::bill::isCompleteBill;
using zelvo::bill::kBillTooLarge;
using zelvo::bill::kMaxBillSize;
using zelvo::bill::PrinterSequences;

using zelvo::core::FmException;

namespace {

using namespace std::string_literals;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Another process that holds an exclusive flock on a file until it is let go.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(done[0], &c, 1);  // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        release_ = done[1];
        char ok = '0';
        locked_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { letGo(); }
    bool locked() const { return locked_; }
    void letGo() {
        if (pid_ <= 0) return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// Whether another process can take an exclusive flock on the file right now.
bool otherProcessCanLock(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Puts a new bill in place the way a point-of-sale program does: temporary file, then rename.
void replaceByRename(const std::string& path, const std::string& bytes) {
    ScratchDir::write(path + ".tmp", bytes);
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

TEST(BillCompletenessTest, LastEndOfBillOutsideRawDataBlocksEndsTheFile) {
    struct Case {
        std::string bytes;
        bool complete;
    };
    const Case cases[] = {
        {"\x1b"
         "nA\x1b"
         "e",
         true},
        {"\x1b"
         "nA\x1b"
         "e \t\r\n\x03",
         true},
        {"\x1b"
         "nA\x1b"
         "e\x1b"
         "nB",
         false},  // a second bill begun behind it
        {"\x1b"
         "nA\x1b"
         "e.",
         false},
        {"\x1b"
         "nA",
         false},
        {"\x1b"
         "F\x1b"
         "e",
         false},  // inside an open raw-data block
        {"\x1b"
         "F\x1b"
         "e\x03"
         "A",
         false},
        {"\x1b"
         "F\x1b"
         "e\x03"
         "A\x1b"
         "e",
         true},
        {"\x1b"
         "nA\x1b",
         false},
        {"e", false},
        // A query of fixed length is whole by its grammar, without its end.
        {"\x1b!d", true},
        {"\x1b!D\r\n", true},
        {"\x1b\x11", true},
        {"\x1bI", true},
        {"\x1b!", false},       // its letter not yet written
        {"\x1b!dx", false},     // more than the query
        {"\x1b!d\x1b", false},  // another command begun
        {"\x1b"
         "b",
         false},  // a receipt ends with its ESC 'e' only
        {"\x1bV", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCompleteBill(c.bytes), c.complete) << ::testing::PrintToString(c.bytes);
    }
}

TEST(BufferBillLoaderTest, KeepsBytesExactly) {
    const std::string withNul =
        "\x1b"
        "b\0^Q\x1b"
        "e"s;
    struct Case {
        BufferBillLoader loader;
        std::string text;
    };
    Case cases[] = {
        {BufferBillLoader(std::string(withNul)), withNul},
        {BufferBillLoader(withNul.data(), static_cast<int>(withNul.size())), withNul},
        {BufferBillLoader(withNul.data(), 3), withNul.substr(0, 3)},
        {BufferBillLoader(withNul.data(), 0), ""},
        {BufferBillLoader(withNul.data(), -5), ""},
        {BufferBillLoader(nullptr, 4), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.loader.data(), c.text);
        EXPECT_EQ(c.loader.valid(), !c.text.empty());
    }
}

TEST(FileBillLoaderTest, ReadsWholeFileAndHoldsItLocked) {
    ScratchDir dir;
    const std::string bill = dir.file("blocek.txt");
    const std::string bytes =
        "\x1b"
        "b^Q1\0\xff\x1b"
        "e"s;
    ScratchDir::write(bill, bytes);
    {
        FileBillLoader loader(bill);
        EXPECT_EQ(loader.data(), bytes);
        EXPECT_TRUE(loader.valid());
        EXPECT_FALSE(otherProcessCanLock(bill));
    }
    // Destroyed without release: the lock is gone, the file stays.
    EXPECT_TRUE(otherProcessCanLock(bill));
    EXPECT_EQ(ScratchDir::read(bill), bytes);
}

TEST(FileBillLoaderTest, NothingToReadGivesEmptyText) {
    ScratchDir dir;
    ScratchDir::write(dir.file("empty.txt"), "");
    for (const std::string& path : {dir.file("empty.txt"), dir.file("missing.txt"), dir.path()}) {
        FileBillLoader loader(path);
        EXPECT_EQ(loader.data(), "") << path;
        EXPECT_FALSE(loader.valid()) << path;
    }
}

TEST(FileBillLoaderTest, FifoNamedLikeTheBillIsNotRead) {
    ScratchDir dir;
    const std::string fifo = dir.file("blocek.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer holding it open with bytes in it: reading would wait until the writer goes.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer,
                      "\x1b"
                      "e",
                      2),
              2);
    auto loading = std::async(std::launch::async, [&] { return FileBillLoader(fifo).data(); });
    const bool prompt = loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ::close(writer);
    EXPECT_TRUE(prompt);
    EXPECT_EQ(loading.get(), "");
}

TEST(FileBillLoaderTest, FileLockedByAnotherProcessIsNotRead) {
    ScratchDir dir;
    const std::string bill = dir.file("blocek.txt");
    // A writer that finishes its bill after the failed read keeps it for the next poll.
    for (bool writerFinishes : {false, true}) {
        ScratchDir::write(bill,
                          "\x1b"
                          "b^Q1");
        LockHolder holder(bill);
        ASSERT_TRUE(holder.locked());

        FileBillLoader loader(bill);
        EXPECT_FALSE(loader.valid());
        // The writer still holds it: the file is kept, as its delete would fail on a held file.
        loader.release(true);
        EXPECT_TRUE(exists(bill));

        if (writerFinishes) {
            std::ofstream(bill, std::ios::binary | std::ios::app) << "\x1b"
                                                                     "e";
        }
        holder.letGo();
        loader.release(false);
        EXPECT_EQ(exists(bill), writerFinishes);
    }
}

// A bill is read whole whatever its size against the reads it takes: one short read at the size the
// file showed ends it, a full one reads on.
TEST(FileBillLoaderTest, BillsAreReadWholeAroundTheReadSize) {
    ScratchDir dir;
    constexpr std::size_t kChunk = 65536;
    for (const std::size_t size : {std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
        const std::string bill = dir.file("blocek-" + std::to_string(size) + ".txt");
        ScratchDir::write(bill, bytes);
        FileBillLoader loader(bill);
        EXPECT_EQ(loader.data(), bytes);
    }
}

TEST(FileBillLoaderTest, BillsOverOneMebibyteAreRefused) {
    ScratchDir dir;
    const std::string atCap = dir.file("cap.txt"), overCap = dir.file("over.txt");
    ScratchDir::write(atCap, std::string(kMaxBillSize, 'x'));
    ScratchDir::write(overCap, std::string(kMaxBillSize + 1, 'x'));

    FileBillLoader full(atCap);
    EXPECT_EQ(full.data().size(), kMaxBillSize);

    FileBillLoader refused(overCap);
    EXPECT_FALSE(refused.valid());
    // Never read, but held like any bill until it is answered and released.
    ASSERT_TRUE(refused.refusal());
    EXPECT_EQ(refused.refusal()->code, kBillTooLarge);
    EXPECT_FALSE(otherProcessCanLock(overCap));
    // Released like any failed bill, so that it is not polled again and again.
    refused.release(false);
    EXPECT_FALSE(exists(overCap));
}

TEST(FileBillLoaderTest, ReleaseDeletesTheFileItRead) {
    ScratchDir dir;
    const std::string bill = dir.file("blocek.txt");
    for (bool verify : {false, true}) {
        ScratchDir::write(bill, "bill");
        FileBillLoader loader(bill);
        loader.release(verify);
        EXPECT_FALSE(exists(bill));
        // A second release finds nothing of its own to delete.
        ScratchDir::write(bill, "next");
        loader.release(verify);
        EXPECT_EQ(ScratchDir::read(bill), "next") << verify;
    }
}

TEST(FileBillLoaderTest, ReleaseKeepsANewerBillRenamedIntoPlace) {
    ScratchDir dir;
    const std::string bill = dir.file("blocek.txt");
    for (bool verify : {false, true}) {
        ScratchDir::write(bill, "first");
        FileBillLoader loader(bill);
        ASSERT_EQ(loader.data(), "first");
        replaceByRename(bill, "second");
        loader.release(verify);
        EXPECT_EQ(ScratchDir::read(bill), "second") << verify;
        EXPECT_EQ(loader.data(), "first");
    }
}

TEST(FileBillLoaderTest, ReleaseOfAMissingBillKeepsOneThatAppearedLater) {
    ScratchDir dir;
    const std::string bill = dir.file("blocek.txt");
    FileBillLoader loader(bill);
    ScratchDir::write(bill, "arrived");
    loader.release(true);
    EXPECT_EQ(ScratchDir::read(bill), "arrived");
}

TEST(BillLoaderParseTest, EveryLoaderParsesItsOwnText) {
    ScratchDir dir;
    const PrinterSequences sequences;
    const std::string text =
        "\x1b"
        "ntext\x1b"
        "e";
    ScratchDir::write(dir.file("bill.txt"), text);
    const BufferBillLoader buffer{std::string(text)};
    const FileBillLoader file(dir.file("bill.txt"));
    for (const IBillLoader* loader :
         {static_cast<const IBillLoader*>(&buffer), static_cast<const IBillLoader*>(&file)}) {
        auto parsed = loader->parse(sequences);
        EXPECT_EQ(parsed->kind(), BillKind::Command);
        EXPECT_EQ(loader->data(), text);  // parsing leaves the text as it was
    }
    // A bill that could not be read has no command.
    try {
        FileBillLoader(dir.file("missing.txt")).parse(sequences);
        FAIL() << "parsed";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1001);
    }
}

}  // namespace
