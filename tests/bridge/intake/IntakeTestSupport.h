// Paths and program folder pointed at a scratch folder, and a log that keeps its lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/Locator.h"
#include "platform/ProgramFolder.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/bridge/core/ScratchDir.h"

namespace intake_test {

using test_support::RecordingLog;

// Every configured folder is a folder of its own under one scratch folder; the program folder too.
class IntakeDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* sub : {"info", "debug", "out", "in", "exe"}) {
            std::filesystem::create_directory(dir.file(sub));
        }
        paths.infoPath = dir.file("info");
        paths.debugPath = dir.file("debug");
        paths.outPath = dir.file("out") + "/zurnal.txt";
        paths.inputPath = dir.file("in") + "/blocek.txt";
        ::setenv(platform::kProgramDirVariable, dir.file("exe").c_str(), 1);
        zelvo::core::LogLocator::set(&log);
    }
    void TearDown() override {
        zelvo::core::LogLocator::set(nullptr);
        ::unsetenv(platform::kProgramDirVariable);
    }

    ScratchDir dir;
    RecordingLog log;
    zelvo::config::PathsConfig paths;
};

}  // namespace intake_test
