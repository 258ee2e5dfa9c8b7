// Test fixtures for KovlinkDLL: a fresh working directory and process-wide link state per test,
// optionally with a link open to a simulated PPEKK.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/TcpDriver.h"
#include "ppekk_sim.h"

namespace kovlink_test {

// Whole file as bytes ("" when missing).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Short silence waits of the TCP link while it lives: a peer that stays silent by a fault costs a failing
// test a second per wait, not 3 s, while a loaded machine's slow answer still comes within it.
struct ShortSilenceWaits {
    explicit ShortSilenceWaits(int ms = 1000) { kovlink::TcpDriver::silenceWaitMs = ms; }
    ~ShortSilenceWaits() { kovlink::TcpDriver::silenceWaitMs = 3000; }
    ShortSilenceWaits(const ShortSilenceWaits&) = delete;
    ShortSilenceWaits& operator=(const ShortSilenceWaits&) = delete;
};

// Writes the whole file; false when it cannot.
inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// Runs the test in its own temp directory with the library's process state as a fresh process has it,
// and with short silence waits (kSilenceWaitMs) so that a silent peer costs a second per wait.
// Tests of a silent peer may shorten them further; a wait much below this makes a busy machine's slow
// answer count as silence.
class KovlinkStateFixture : public ::testing::Test {
  protected:
    static constexpr int kSilenceWaitMs = 1000;
    void SetUp() override {
        char tmpl[] = "/tmp/kovlink_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The call log lies in the program folder: the test's folder here.
        ::setenv("ZELVO_PROGRAM_DIR", dir_.c_str(), 1);
        resetLibrary();
        kovlink::TcpDriver::silenceWaitMs = kSilenceWaitMs;
    }
    void TearDown() override {
        resetLibrary();
        kovlink::TcpDriver::silenceWaitMs = 3000;
        std::filesystem::current_path(oldDir_);
        ::unsetenv("ZELVO_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static void resetLibrary() {
        setLogginOff();
        closeFM();
        auto& st = kovlink::processState();
        st.callLogEnabled = true;
        st.callLogPath = "fmlog.txt";
        st.rawLogEnabled = false;
        st.rawLogPath.clear();
        st.lastRawDirection = 0;
    }
    std::string callLog() const { return readFile("fmlog.txt"); }

    std::string dir_;
    std::filesystem::path oldDir_;
};

// As above, with a link open to a fresh simulated PPEKK (the open's call-log line is already written).
class KovlinkSimFixture : public KovlinkStateFixture {
  protected:
    void SetUp() override {
        KovlinkStateFixture::SetUp();
        sim = std::make_unique<ppekk::Sim>();
        ASSERT_EQ(openFM(sim->address().c_str()), 0);
    }
    void TearDown() override {
        KovlinkStateFixture::TearDown();
        sim.reset();
    }
    std::unique_ptr<ppekk::Sim> sim;
};

}  // namespace kovlink_test
