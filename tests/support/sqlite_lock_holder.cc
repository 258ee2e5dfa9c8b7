// Another process holding an SQLite database: sqlite-lock-holder DATABASE read|exclusive HOLD_MS.
// Begins the transaction, writes "held" on its standard output, keeps it until HOLD_MS passed (-1: no
// limit) or its standard input ends, rolls it back and exits 0; exits 1 with the reason on stderr.
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(sqlite3* db, const char* step) {
    std::fprintf(stderr, "%s: %s\n", step, db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return 1;
}

// Until the input ends (or a byte arrives) or `holdMs` passed on the monotonic clock.
void hold(int holdMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
    for (;;) {
        int timeout = -1;
        if (holdMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            timeout = static_cast<int>(left.count());
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, timeout);
        if (ready > 0) return;
        if (ready == 0 && holdMs >= 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE read|exclusive HOLD_MS\n", argv[0]);
        return 1;
    }
    const std::string kind = argv[2];
    const char* begin = kind == "read"        ? "BEGIN; SELECT count(*) FROM sqlite_master;"
                        : kind == "exclusive" ? "BEGIN EXCLUSIVE;"
                                              : nullptr;
    if (!begin) {
        std::fprintf(stderr, "unknown lock kind %s\n", argv[2]);
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail(db, "open");
    if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db, "begin");
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    hold(std::atoi(argv[3]));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
