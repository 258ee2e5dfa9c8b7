// The point-of-sale program, or a host of its entry sequence, run as child processes in a scratch
// program folder on a private bus and Qt's offscreen platform; run n keeps its own trace and answers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/bridge/core/ScratchDir.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace pos_process {

// Starts `path` with `env` and the test's own environment less its ZELVO_ and QT_QPA variables, which
// would steer the child; -1 if it could not start.
inline pid_t spawn(const char* path, std::vector<std::string> env) {
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ZELVO_", 0) != 0 && entry.rfind("QT_QPA", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, path, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

class ProcessTest : public ::testing::Test {
  protected:
    ProcessTest() { ::mkdir(dir.file("cennik").c_str(), 0755); }
    ~ProcessTest() override {
        for (pid_t pid : pids) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    // A file of the program's own folder copied into the scratch one.
    void copyProgramFile(const std::string& name) {
        ScratchDir::write(dir.file(name), ScratchDir::read(std::string(KV_DESK_PROGRAM_DIR) + "/" + name));
    }
    // Starts run n of `path`, its boxes answering from `answers`, with `vars` besides its folder, bus, trace
    // and answers; the test's own ZELVO_ and QT_QPA variables stay out.
    pid_t startRun(const char* path, int n, const std::string& answers,
                   const std::vector<std::string>& vars = {}) {
        const std::string k = std::to_string(n);
        ScratchDir::write(dir.file("answers" + k + ".txt"), answers);
        std::vector<std::string> env = {"ZELVO_PROGRAM_DIR=" + dir.path(), "ZELVO_WM_DIR=" + dir.file("bus"),
                                        "QT_QPA_PLATFORM=offscreen",
                                        "ZELVO_UI_TRACE=" + dir.file("trace" + k + ".txt"),
                                        "ZELVO_UI_ANSWERS=" + dir.file("answers" + k + ".txt")};
        env.insert(env.end(), vars.begin(), vars.end());
        const pid_t pid = spawn(path, std::move(env));
        if (pid != -1) pids.push_back(pid);
        return pid;
    }
    std::string trace(int n) const {
        return ScratchDir::read(dir.file("trace" + std::to_string(n) + ".txt"));
    }
    // The exit status once the process has ended within `limit`, else -1.
    int exitStatus(pid_t pid, std::chrono::milliseconds limit) {
        int status = 0;
        if (!test_support::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit))
            return -1;
        for (auto& p : pids) {
            if (p == pid) p = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    ScratchDir dir;
    std::vector<pid_t> pids;
};

}  // namespace pos_process
