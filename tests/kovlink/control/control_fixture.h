// Test fixture: a fresh working and program folder (fmlog.txt lands there) and a link to a simulated PPEKK.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "tests/support/kovlink_fixture.h"
#include "tests/support/ppekk_sim.h"

namespace control_test {

// The export as a caller in another language reaches it, with the argument types `Foreign` gives: a
// truth value, say, passed as a whole register of which only the low byte counts.
template <class Foreign, class Export>
Foreign* asForeign(Export* fn) {
    return reinterpret_cast<Foreign*>(reinterpret_cast<void (*)()>(fn));
}

// Runs the test in its own temporary folder, which is also the program folder the call log goes to.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        oldDir_ = cwd;
        char pattern[] = "/tmp/kovlink_control_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        // The call log lies in the program folder: the test's folder here.
        ::setenv("ZELVO_PROGRAM_DIR", dir_.c_str(), 1);
        kovlink::closeCallLog();
    }

    void TearDown() override {
        closeFM();
        kovlink::closeCallLog();
        ::unsetenv("ZELVO_PROGRAM_DIR");
        if (!oldDir_.empty()) (void)::chdir(oldDir_.c_str());
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Call-log lines without their CR LF.
    static std::vector<std::string> logLines() {
        const std::string log = readFile("fmlog.txt");
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(log.substr(start, end - start));
        if (start < log.size()) lines.push_back(log.substr(start));
        return lines;
    }

    std::string dir_;
    std::string oldDir_;
};

// An open TCP link to the simulator; the call log holds the open line first.
class LinkTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(openFM(sim.address().c_str()), 0);
    }

    // Lines written after the open line.
    static std::vector<std::string> commandLogLines() {
        auto lines = logLines();
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    ppekk::ReceivedCommand onlyCommand() const {
        const auto received = sim.commands();
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? ppekk::ReceivedCommand{} : received.back();
    }

    // Turns the code-page conversion on, as a serial link would have it.
    static void convertText() { kovlink::processState().currentSession->converter.enabled = true; }

    kovlink_test::ShortSilenceWaits shortWaits;
    ppekk::Sim sim;
};

}  // namespace control_test
