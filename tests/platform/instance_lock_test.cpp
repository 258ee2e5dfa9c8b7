#include <gtest/gtest.h>

#include <memory>

#include "platform/InstanceLock.h"
#include "tests/platform/BusFixture.h"

using platform::InstanceLock;

TEST_F(BusTest, OneHolderPerTitle) {
    auto first = std::make_unique<InstanceLock>(bus_, "KV8200S");
    EXPECT_TRUE(first->owned());
    // A second program, or a second start racing the first, through its own open lock file.
    InstanceLock second(bus_, "KV8200S");
    EXPECT_FALSE(second.owned());
    InstanceLock other(bus_, "KV8200T");
    EXPECT_TRUE(other.owned());
    // Titles are found without regard to case, so they lock the same way.
    EXPECT_FALSE(InstanceLock(bus_, "kv8200s").owned());

    first.reset();
    EXPECT_TRUE(InstanceLock(bus_, "KV8200S").owned());
}

TEST(InstanceLockName, AnyTitleGivesASafeDistinctFileName) {
    const std::string longA = std::string(150, 'x') + "A";
    const std::string longB = std::string(150, 'x') + "B";
    const std::string slashes = "../../etc/passwd";
    for (const auto& title : {std::string("KV8200S"), longA, slashes, std::string()}) {
        const std::string name = InstanceLock::lockFileName(title);
        EXPECT_LE(name.size(), 255u) << title;
        EXPECT_EQ(name.find('/'), std::string::npos) << title;
    }
    EXPECT_EQ(InstanceLock::lockFileName("KV"), "title-6b76.lock");
    EXPECT_NE(InstanceLock::lockFileName(longA), InstanceLock::lockFileName(longB));
    EXPECT_EQ(InstanceLock::lockFileName("kv8200s"), InstanceLock::lockFileName("KV8200S"));
}

TEST_F(BusTest, OneHolderPerLockFile) {
    const std::string path = busFolder() + "-folder.lock";
    auto first = std::make_unique<InstanceLock>(path);
    EXPECT_TRUE(first->owned());
    EXPECT_FALSE(InstanceLock(path).owned());
    first.reset();
    EXPECT_TRUE(InstanceLock(path).owned());
    // A folder that cannot hold the file is an error, not another holder.
    EXPECT_THROW(InstanceLock(busFolder() + "-missing/folder.lock"), std::system_error);
}
