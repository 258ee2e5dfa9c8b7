// Another process holding a read or an exclusive transaction on an SQLite file (sqlite-lock-holder),
// for tests of what waits for it. Needs SQLITE_LOCK_HOLDER, the program's path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

class LockHolder {
  public:
    enum Kind { Read, Exclusive };
    static constexpr std::chrono::milliseconds kUntilReleased{-1};

    // Returns once the transaction is held; throws when the holder cannot take it within 10 s. It ends
    // after `hold`, or when released.
    LockHolder(const std::string& database, Kind kind, std::chrono::milliseconds hold = kUntilReleased) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (::pipe2(out, O_CLOEXEC) != 0) {
            closeBoth(in);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string ms = std::to_string(hold.count());
        std::vector<char*> argv = {const_cast<char*>(SQLITE_LOCK_HOLDER), const_cast<char*>(database.c_str()),
                                   const_cast<char*>(kind == Read ? "read" : "exclusive"),
                                   const_cast<char*>(ms.c_str()), nullptr};
        const int rc = ::posix_spawn(&pid_, SQLITE_LOCK_HOLDER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            release();
            throw std::runtime_error("sqlite-lock-holder did not start");
        }
        if (readLine() != "held") {
            release();
            throw std::runtime_error("sqlite-lock-holder could not take its lock");
        }
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the transaction (if its time has not ended it already) and waits for the holder to exit.
    void release() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        if (output_ >= 0) {
            readLine();  // end of output: the holder has closed its database
            ::close(output_);
            output_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    static void closeBoth(int fds[2]) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // One line of the holder's output, or what came before its end; a silent holder is killed after 10 s.
    std::string readLine() {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                if (pid_ > 0) ::kill(pid_, SIGKILL);
                return line;
            }
            char c = 0;
            if (::read(output_, &c, 1) != 1 || c == '\n') return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

}  // namespace test_support
