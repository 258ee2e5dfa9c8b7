// The ppekk-sim program's command line: every fault its library models can be set from there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs the simulator through the shell, collects its output and exit status, and checks that the
// help text names the listed options and that malformed ones are refused.
struct SimRun {
    int status = -1;
    std::string out;
};

SimRun runSim(const std::string& arguments) {
    SimRun result;
    // The quotes keep a path with spaces one word, while the shell splits the arguments; 2>&1
    // brings error messages into out too.
    std::FILE* pipe = ::popen((std::string("'") + PPEKK_SIM_PATH + "' " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.out += buffer;
    const int status = ::pclose(pipe);
    // pclose returns a wait status, so exit code 2 must be unpacked from it; an abnormal end gives
    // -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(PpekkSimProgramTest, HelpListsEveryOption) {
    const SimRun help = runSim("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--port", "--var", "--answer", "--refuse", "--silent", "--refuse-var",
                               "--keep-documents", "--lose-answer", "--ready"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
    }
}

TEST(PpekkSimProgramTest, OptionsThatDoNotReadAreRefused) {
    for (const char* arguments : {"--lose-answer 0x24", "--lose-answer 0x24:sometimes",
                                  "--lose-answer 0x24:after:0", "--refuse-var B41", "--bogus 1"}) {
        SCOPED_TRACE(arguments);
        // Exactly 2, so the shell's 127 for a program not found cannot pass as a refusal.
        EXPECT_EQ(runSim(arguments).status, 2);
    }
}

}  // namespace
