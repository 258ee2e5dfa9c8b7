#include "bridge/core/Codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/core/FmException.h"

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CodesTest, EachCodeOnceWithItsNameAndText) {
    std::set<int> values;
    std::set<std::string> names;
    for (const code::Entry& entry : code::catalogue()) {
        EXPECT_TRUE(values.insert(entry.value).second) << "twice: " << entry.value;
        EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
        EXPECT_LT(entry.value, 0) << entry.name;
        EXPECT_STRNE(entry.text, "") << entry.name;
        EXPECT_EQ(code::find(entry.value), &entry) << entry.name;
    }
    EXPECT_EQ(code::find(46), nullptr);  // a PPEKK error number passed through
    EXPECT_EQ(code::find(-10201), nullptr);
}

// Intake stops after exactly these and the program ends after exactly those; the point of sale relies on it.
TEST(CodesTest, BlockingAndFatalAreTheCataloguesClasses) {
    const std::set<int> blocking = {-1007, -1006, -510,  -1008, -1010, -1011,
                                    -1015, -1013, -1104, -1124, -1227, -557};
    const std::set<int> fatal = {-1101, -1102, -1103};
    std::set<int> blockingSeen, fatalSeen;
    for (const code::Entry& entry : code::catalogue()) {
        const FmException error(entry.value, "x");
        EXPECT_EQ(error.isBlocking(), entry.kind == code::Kind::blocking) << entry.name;
        EXPECT_EQ(error.isFatal(), entry.kind == code::Kind::fatal) << entry.name;
        if (error.isBlocking()) blockingSeen.insert(entry.value);
        if (error.isFatal()) fatalSeen.insert(entry.value);
    }
    EXPECT_EQ(blockingSeen, blocking);
    EXPECT_EQ(fatalSeen, fatal);
}

// The codes of the section under the heading that holds `title`, up to the next heading; "-1105 … -1109"
// stands for each code between. Link-library codes (-10xxx, -10201) are not the bridge's and are skipped,
// and so is a name such as Windows-1250.
std::vector<int> codesOfSection(const std::string& markdown, const std::string& title) {
    std::istringstream lines(markdown);
    std::string line, section;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind('#', 0) == 0) {
            if (inside) break;
            inside = line.find(title) != std::string::npos;
        } else if (inside) {
            section += line + '\n';
        }
    }
    static const std::regex kCode(R"((?:^|[^\w-])-(\d{3,4})(?:\s*(?:…|\.\.)\s*-(\d{3,4}))?(?![\dx]))");
    std::vector<int> codes;
    for (std::sregex_iterator it(section.begin(), section.end(), kCode), end; it != end; ++it) {
        const int first = std::stoi((*it)[1]);
        const int last = (*it)[2].matched ? std::stoi((*it)[2]) : first;
        for (int value = first; value <= last; ++value) codes.push_back(-value);
    }
    return codes;
}

TEST(CodesTest, CodesTheNotesNameAreCatalogued) {
    const fs::path docs = fs::path(ZELVO_SOURCE_ROOT) / "docs";
    struct Case {
        const char* file;
        const char* heading;
    };
    for (const Case& c : {Case{"design.md", "Failure codes"}, Case{"bill-interface.md", "Failure codes"}}) {
        const std::vector<int> codes = codesOfSection(readFile(docs / c.file), c.heading);
        EXPECT_GE(codes.size(), 10u) << c.file << ": its code list was not found";
        for (int value : codes) EXPECT_NE(code::find(value), nullptr) << c.file << " names " << value;
    }
    // The range form counts each code between.
    EXPECT_EQ(codesOfSection(
                  "## Failure codes\n| -1105 … -1109, -10xxx, -102xx, -10201 | Windows-1250 |\n## Next\n-116",
                  "Failure codes"),
              (std::vector<int>{-1105, -1106, -1107, -1108, -1109}));
}

// The code without comments and with every string or character literal emptied.
std::string codeOnly(const std::string& source) {
    std::string out;
    for (std::size_t i = 0; i < source.size();) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            for (std::size_t j = i; j < std::min(end, source.size()); ++j) {
                if (source[j] == '\n') out += '\n';
            }
            i = end == std::string::npos ? source.size() : end + 2;
        } else if (source.compare(i, 2, "R\"") == 0) {
            const std::size_t open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open);
            i = end == std::string::npos ? source.size() : end + close.size();
            out += "\"\"";
        } else if (source[i] == '"' || source[i] == '\'') {
            const char quote = source[i];
            std::size_t j = i + 1;
            while (j < source.size() && source[j] != quote) j += source[j] == '\\' ? 2 : 1;
            i = j + 1;
            out += "\"\"";
        } else {
            out += source[i++];
        }
    }
    return out;
}

// A code in the bridge's ranges written as a number where a value starts (an argument, an initializer, a
// return, a case), or without its sign as the code a log line or an exception is given: 1 .. 255 and the
// link library's codes pass through, so they are not looked at.
std::vector<std::string> bareCodes(const std::string& source) {
    static const std::regex kBare(R"((?:[(,={?:\[]|\breturn|\bcase)\s*(-)\s*(\d{3,4})\b)");
    static const std::regex kBarePositive(R"(\b(?:log|FmException)\s*\(\s*()(\d{3,4})\b)");
    const std::string code = codeOnly(source);
    std::vector<std::string> found;
    for (const std::regex* pattern : {&kBare, &kBarePositive}) {
        for (std::sregex_iterator it(code.begin(), code.end(), *pattern), end; it != end; ++it) {
            const int value = std::stoi((*it)[2]);
            if (value < 100 || value >= 2000) continue;
            const auto line = std::count(code.begin(), code.begin() + it->position(), '\n') + 1;
            found.push_back("line " + std::to_string(line) + ": " + (*it)[1].str() + (*it)[2].str());
        }
    }
    return found;
}

TEST(CodesTest, BareCodeFinderSeesValuesOnlyInCode) {
    EXPECT_EQ(bareCodes("throw FmException(-507, \"x\");").size(), 1u);
    EXPECT_EQ(bareCodes("log(\n  -999, text);").size(), 1u);
    EXPECT_EQ(bareCodes("constexpr std::int16_t kFault = -1116;").size(), 1u);
    EXPECT_EQ(bareCodes("if (a) return -1003;").size(), 1u);
    EXPECT_EQ(bareCodes("LogLocator::get().log(999, e.what());").size(), 1u);
    EXPECT_EQ(bareCodes("throw FmException( 1104, text);").size(), 1u);
    EXPECT_TRUE(bareCodes("log(52, text); wait(999); log(code::kOtherLogged, text);").empty());
    EXPECT_TRUE(
        bareCodes("// FmException -507 when ...\n/* (-999 */ f(\"(-1104\", '-', x - 100, -10201, -52);")
            .empty());
    EXPECT_TRUE(bareCodes("throw FmException(code::kInvalidValue, R\"(-507)\");").empty());
}

// Every code the bridge throws, logs or writes goes by its name from the catalogue.
TEST(CodesTest, BridgeSourcesNameTheirCodes) {
    const fs::path bridge = fs::path(ZELVO_SOURCE_ROOT) / "bridge";
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(bridge)) {
        const fs::path& path = item.path();
        const std::string relative = fs::relative(path, bridge).generic_string();
        if (relative == "core/Codes.h") continue;
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        ++files;
        for (const std::string& where : bareCodes(readFile(path))) ADD_FAILURE() << relative << " " << where;
    }
    EXPECT_GT(files, 50u);
}

}  // namespace
