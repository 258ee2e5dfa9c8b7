// The windowed bridge's test host as a child process on the offscreen platform: a program folder and a
// scratch folder of its own, the widget script, an empty answer script (a box never waits) and the trace.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/WaitUntil.h"

namespace test_support {

class ShellHostRun {
  public:
    ShellHostRun() {
        EXPECT_TRUE(dir.isValid() && scratch.isValid());
        env_.insert(platform::kProgramDirVariable, dir.path());
        // A bus of its own: models of the test program hold the bridge's title on theirs.
        env_.insert(platform::kBusDirVariable, scratch.filePath("wm"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("ZELVO_UI_TRACE", scratch.filePath("trace.txt"));
        env_.insert("ZELVO_UI_SCRIPT", scratch.filePath("script.txt"));
        env_.insert("ZELVO_UI_ANSWERS", scratch.filePath("answers.txt"));
        writeFile(scratch.filePath("answers.txt").toStdString(), "");
    }
    ~ShellHostRun() {
        if (host_.state() != QProcess::NotRunning) {
            host_.kill();
            host_.waitForFinished();
        }
    }

    std::string programFile(const char* name) const { return dir.filePath(name).toStdString(); }
    std::string scratchFile(const char* name) const { return scratch.filePath(name).toStdString(); }
    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }

    // Starts the host with these script lines; more can follow while it runs.
    void start(const std::string& script, const QString& workingDirectory = {}) {
        writeFile(scratchFile("script.txt"), script);
        host_.setProcessEnvironment(env_);
        if (!workingDirectory.isEmpty()) host_.setWorkingDirectory(workingDirectory);
        host_.setProcessChannelMode(QProcess::ForwardedChannels);
        host_.start(SHELL_HOST_PATH, {});
    }
    void appendScript(const std::string& lines) {
        std::ofstream(scratchFile("script.txt"), std::ios::app) << lines;
    }
    // Polls until `done` holds, the host has ended or a minute (times the wait scale) has passed.
    void waitFor(const std::function<bool()>& done) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(60) * test_support::waitScale();
        while (!done() && std::chrono::steady_clock::now() < deadline &&
               host_.state() != QProcess::NotRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waits until `count` bills have ended in the main window: the forms and the tray menu are enabled
    // again before the processing caption clears.
    void waitForBillsEnded(std::size_t count) {
        waitFor([&] {
            std::size_t ended = 0;
            for (const auto& line : traceLines("text\tformMain\tlabelProcess\t"))
                if (line == "text\tformMain\tlabelProcess\t") ++ended;
            return ended >= count;
        });
    }
    // The exit status, or -1 when the host did not end within a minute (then killed).
    int finish() {
        if (host_.waitForFinished(60000 * test_support::waitScale())) return host_.exitCode();
        host_.kill();
        host_.waitForFinished();
        return -1;
    }
    // SIGTERM to the host.
    void terminate() { host_.terminate(); }
    // Answers for the questions the host asks, one a line ("yes", "no"); written before start().
    void answers(const std::string& lines) { writeFile(scratchFile("answers.txt"), lines); }
    std::string trace() const { return readFile(scratchFile("trace.txt")); }

    // The trace's lines that start with `prefix`.
    std::vector<std::string> traceLines(const std::string& prefix) const {
        const std::string all = trace();
        std::vector<std::string> found;
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return found;
    }
    // Every script line from 1 to `count` ran.
    void expectScriptRan(int count) const {
        const std::string all = trace();
        for (int line = 1; line <= count; ++line)
            EXPECT_NE(all.find("script\t" + std::to_string(line) + "\tok"), std::string::npos) << line << "\n"
                                                                                               << all;
    }
    // The visible flag of the form a "read" line of the script read (its trace line ends enabled,
    // visible, focused).
    std::string formFlagsRead(int line) const {
        const std::string all = trace();
        const auto read = all.find("script\t" + std::to_string(line) + "\tok\t");
        if (read == std::string::npos) return "not read";
        return all.substr(all.find('\n', read) - 6, 6);
    }

    QTemporaryDir dir, scratch;

  private:
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    QProcess host_;
};

}  // namespace test_support
