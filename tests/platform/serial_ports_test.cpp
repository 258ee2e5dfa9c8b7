/*
 * Checks the listing of serial ports against a made-up sysfs tree, so the result does not hang on
 * the hardware of the machine. The fixture builds the bare tree in a fresh temporary folder, the
 * tests add the ttys they need, and the listing gets that root as an argument or from the
 * environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/SerialPorts.h"

namespace {

namespace fs = std::filesystem;

class SerialPortsTest : public testing::Test {
  protected:
    SerialPortsTest() {
        // mkdtemp writes the final name over the X's, so it needs a writable string, and root is
        // set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "zelvo-sysfs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        root = pattern;
        fs::create_directories(root / "devices" / "serial0");
        fs::create_directories(root / "class" / "tty");
    }
    ~SerialPortsTest() override {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A tty as sysfs shows it: a folder, with a device link when a driver stands behind it.
    void tty(const std::string& name, bool withDevice) {
        const fs::path folder = root / "class" / "tty" / name;
        fs::create_directories(folder);
        if (withDevice) fs::create_directory_symlink(root / "devices" / "serial0", folder / "device");
    }

    fs::path root;
};

TEST_F(SerialPortsTest, ListsTheTtysWithADeviceLinkInNameOrder) {
    tty("ttyUSB0", true);
    tty("tty0", false);  // a virtual console
    tty("ttyS1", true);
    tty("ttyS10", true);
    tty("ptmx", false);
    tty("ttyACM0", true);
    // Names compare as text, so ttyS1 comes before ttyS10.
    EXPECT_EQ(platform::serialPortPaths(root.string()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB0"}));
}

TEST_F(SerialPortsTest, AnEmptyOrMissingFolderListsNothing) {
    EXPECT_TRUE(platform::serialPortPaths(root.string()).empty());
    EXPECT_TRUE(platform::serialPortPaths((root / "nowhere").string()).empty());
}

TEST_F(SerialPortsTest, TheEnvironmentRedirectsTheRoot) {
    tty("ttyS0", true);
    ::setenv(platform::kSysfsRootVariable, root.c_str(), 1);
    const auto listed = platform::serialPortPaths();
    ::unsetenv(platform::kSysfsRootVariable);
    EXPECT_EQ(listed, std::vector<std::string>{"/dev/ttyS0"});
}

}  // namespace
