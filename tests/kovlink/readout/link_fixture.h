// LinkTest: a fresh temp working and program dir (fmlog.txt lands there) and a link open to a simulated
// PPEKK.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "tests/support/kovlink_fixture.h"
#include "tests/support/ppekk_sim.h"

namespace readout_test {

using namespace std::string_literals;

// Fields as they stand in a frame: each followed by its zero byte.
inline std::string fields(std::initializer_list<std::string> values) {
    std::string out;
    for (const auto& v : values) out += v + '\0';
    return out;
}

// A complete frame with its check byte, worked out independently of the library.
inline std::string frameWithCheck(unsigned char device, unsigned char code, const std::string& fieldBytes) {
    std::string f = "\x1C"s + static_cast<char>(device) + static_cast<char>(code) + fieldBytes + '\x04';
    unsigned char check = 0;
    for (char c : f) check ^= static_cast<unsigned char>(c);
    return f + static_cast<char>(check);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WorkDir {
  public:
    WorkDir() {
        char tmpl[] = "/tmp/kovlink_readout_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) throw std::runtime_error("mkdtemp");
        dir_ = made;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The call log lies in the program folder: this folder here.
        ::setenv("ZELVO_PROGRAM_DIR", dir_.c_str(), 1);
        kovlink::closeCallLog();
    }
    ~WorkDir() {
        kovlink::closeCallLog();
        ::unsetenv("ZELVO_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_, old_;
};

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(openFM(sim.address().c_str()), 0); }
    void TearDown() override { closeFM(); }

    // The call log after the open line (and before any close line).
    std::string logAfterOpen() const {
        const std::string all = readFile("fmlog.txt");
        const auto end = all.find("\r\n");
        return end == std::string::npos ? std::string() : all.substr(end + 2);
    }

    WorkDir work;  // first: the link's log goes into it
    kovlink_test::ShortSilenceWaits shortWaits;
    ppekk::Sim sim;
};

}  // namespace readout_test
