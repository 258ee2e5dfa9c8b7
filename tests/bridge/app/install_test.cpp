// The suite installed with `cmake --install` into a scratch prefix and copied elsewhere: the installed
// RX7100N serves the demo's bills, and a C program builds against the installed header and library
// through pkg-config.
#include <sqlite3.h>

#include "ProgramFixture.h"

namespace {

using app_test::ProgramTest;

// Runs `command` with /bin/sh; its exit status (-1 when it did not end in time), its output in `output`.
int shell(const std::string& command, const std::string& outputFile, std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string sh = "/bin/sh", c = "-c", line = command;
    char* argv[] = {sh.data(), c.data(), line.data(), nullptr};
    pid_t child = -1;
    const int rc = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    const bool ended = app_test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                           std::chrono::seconds(90));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    output = app_test::readFile(outputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sampleBill(const std::string& name) {
    return app_test::readFile(std::string(ZELVO_TESTS_ROOT) + "/bridge/bill/bills/" + name);
}

TEST_F(ProgramTest, InstalledAndCopiedTreeRunsAndBuildsAgainstThePkgConfigFile) {
    std::string out;
    ASSERT_EQ(shell(std::string("'") + ZELVO_CMAKE + "' --install '" + ZELVO_BUILD_DIR + "' --prefix '" +
                        file("prefix") + "'",
                    file("install.txt"), out),
              0)
        << out;
    // Copied and the installed tree removed: nothing may point back at the prefix or the build tree.
    std::filesystem::copy(file("prefix"), file("copy"), std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(file("prefix"));
    for (const char* installed : {"bin/RX7100N", "bin/zelvo-wm", "bin/ekasa_identity_check",
                                  "lib/libKovlinkDLL.so", "include/kovlink/KovlinkDLL.h"}) {
        EXPECT_TRUE(std::filesystem::exists(file("copy/") + installed)) << installed;
    }

    program = file("copy/bin/RX7100N");
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sampleBill("sale.txt"))) << console();
    ASSERT_TRUE(dropBill(sampleBill("paragon_invoice.txt"))) << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    EXPECT_EQ(app_test::registeredSales(file("Sales/sales.db")), 2u) << console();

    app_test::writeFile(file("version.c"),
                        "#include <stdio.h>\n#include <kovlink/KovlinkDLL.h>\n"
                        "int main(void) { printf(\"version %d\\n\", getVersion()); return 0; }\n");
    const std::string pc = "PKG_CONFIG_PATH='" + file("copy/lib/pkgconfig") + "' pkg-config";
    ASSERT_EQ(shell(std::string("'") + ZELVO_C_COMPILER + "' -std=c99 -Wall -Wextra -Werror " +
                        ZELVO_SANITIZER_FLAGS + " -o '" + file("version") + "' '" + file("version.c") +
                        "' $(" + pc + " --cflags --libs KovlinkDLL)",
                    file("cc.txt"), out),
              0)
        << out;
    // Runs as built, without LD_LIBRARY_PATH: the file gives the run path.
    ASSERT_EQ(shell("env -u LD_LIBRARY_PATH '" + file("version") + "'", file("run.txt"), out), 0) << out;
    EXPECT_EQ(out, "version 103\n");
}

}  // namespace
