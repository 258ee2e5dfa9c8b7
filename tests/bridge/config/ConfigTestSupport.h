// Temporary folder with small file helpers for the settings tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"

namespace zelvo::test {

class ConfigDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo_config_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return dir + "/" + name; }

    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream out(file(name), std::ios::binary);
        out << content;
        ASSERT_TRUE(out.good()) << name;
    }

    std::string readFile(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Storage on dir/config.ini with dir as program folder and reproducible fillers.
    std::shared_ptr<config::FileConfigStorage> makeStorage() const {
        auto storage = std::make_shared<config::FileConfigStorage>(file("config.ini"), dir);
        storage->setFillerSource([n = std::uint32_t{0}]() mutable { return n++; });
        return storage;
    }

    // A settings object loaded from the given config.ini text, with its storage attached.
    std::unique_ptr<config::Configuration> loadFrom(const std::string& ini) {
        writeFile("config.ini", ini);
        auto config = std::make_unique<config::Configuration>();
        config->storage = makeStorage();
        EXPECT_TRUE(config->load());
        return config;
    }

    // The lines of one section as config.ini holds it, header included; empty when absent.
    static std::string sectionText(const std::string& ini, const std::string& section) {
        std::istringstream in(ini);
        std::string line, out;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') inside = line == "[" + section + "]";
            if (inside) out += line + "\n";
        }
        return out;
    }

    std::string dir;
};

}  // namespace zelvo::test
