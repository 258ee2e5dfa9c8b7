/*
 * Tests the language module, which finds .lang files in the program folder, loads one of them and
 * answers lookups of texts and error messages. The fixture points the module at a scratch folder
 * through an environment variable; a test writes its files there, calls setLanguage and then
 * checks tr, trError and the calls to observers. As the chosen language belongs to the whole
 * process, the test of the initial state runs in a child process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ScratchDir.h"
#include "bridge/core/Languages.h"
#include "platform/ProgramFolder.h"

namespace Lang = zelvo::core::Lang;

namespace {

// Each test gets its own program folder (and works inside it); the language state itself is
// process-wide, so every test chooses its language first.
class LangTest : public ::testing::Test {
  protected:
    // The scratch folder becomes both the working directory and the program folder the module is
    // told about.
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        savedCwd_ = buffer;
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
        ::setenv(platform::kProgramDirVariable, dir_.path().c_str(), 1);
    }
    // The variable and the working directory belong to the process and would otherwise carry over
    // into the tests that follow.
    void TearDown() override {
        ::unsetenv(platform::kProgramDirVariable);
        if (::chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedCwd_;
    }
    // The ending is added here, so an empty name makes a file called just .lang.
    void writeLang(const std::string& name, const std::string& text) {
        ScratchDir::write(dir_.file(name + ".lang"), text);
    }

    ScratchDir dir_;
    std::string savedCwd_;
};

struct CountingObserver : Lang::Observer {
    int updates = 0;
    void update() override { ++updates; }
};

TEST_F(LangTest, ListsLanguageFilesSortedWithoutDirectories) {
    writeLang("SK", "");
    writeLang("EN", "");
    writeLang("my.sk", "");
    writeLang("", "");  // ".lang"
    ScratchDir::write(dir_.file("readme.txt"), "");
    ScratchDir::write(dir_.file("SK.lang.bak"), "");
    // A directory with the right ending must not be taken for a language.
    std::filesystem::create_directory(dir_.file("X.lang"));
    // Only the last ending is cut off, so my.sk keeps its inner dot. The order is byte-wise: the
    // empty name first, then upper case before lower case.
    EXPECT_EQ(Lang::languages(), (std::vector<std::string>{"", "EN", "SK", "my.sk"}));
}

TEST_F(LangTest, NoProgramFolderOrNoFilesChangesNothing) {
    writeLang("EN", "[TRANSLATION]\nbtnOk=OK\n");
    Lang::setLanguage("EN");
    ASSERT_EQ(Lang::language(), "EN");

    // The texts of EN are already in memory, so neither the loss of the file nor the failed switch
    // to SK below takes them away.
    std::filesystem::remove(dir_.file("EN.lang"));
    EXPECT_TRUE(Lang::languages().empty());
    ::setenv(platform::kProgramDirVariable, dir_.file("missing").c_str(), 1);
    EXPECT_TRUE(Lang::languages().empty());
    Lang::setLanguage("SK");
    EXPECT_EQ(Lang::language(), "EN");
    EXPECT_EQ(Lang::tr("btnOk", "Ok"), "OK");
}

TEST_F(LangTest, SwitchingReplacesAllTranslationsAndNotifiesOnce) {
    writeLang("SK", "[TRANSLATION]\nbtnSave=Ulo\xBEi\x9D\nonlySk=len SK\nempty=\n");
    // As an editor saves it: a byte-order mark in front of the first section.
    writeLang("EN", "\xEF\xBB\xBF[TRANSLATION]\r\nbtnSave=Save\r\n");
    auto observer = std::make_shared<CountingObserver>();
    Lang::addObserver(observer);
    // Registered twice on purpose: a switch must still call the observer once.
    Lang::addObserver(observer);

    Lang::setLanguage("SK");
    EXPECT_EQ(observer->updates, 1);
    EXPECT_EQ(Lang::language(), "SK");
    EXPECT_EQ(Lang::tr("btnSave", "Save"), "Ulo\xBEi\x9D");  // bytes as the file holds them
    // A key with an empty value counts as present, so the default is not used.
    EXPECT_EQ(Lang::tr("empty", "default"), "");
    EXPECT_EQ(Lang::tr("missing", "default"), "default");

    Lang::setLanguage("sk");  // names compare case-sensitively
    EXPECT_EQ(Lang::language(), "SK");
    EXPECT_EQ(observer->updates, 1);

    Lang::setLanguage("EN");
    EXPECT_EQ(observer->updates, 2);
    EXPECT_EQ(Lang::tr("btnSave", "x"), "Save");
    // The key exists only in the SK file. Getting the fallback shows that the switch threw the old
    // table away instead of merging the new one into it.
    EXPECT_EQ(Lang::tr("onlySk", "fallback"), "fallback");
}

TEST_F(LangTest, ListedFileThatCannotBeOpenedChangesOnlyTheName) {
    writeLang("SK", "[TRANSLATION]\nkey=SK text\n");
    Lang::setLanguage("SK");
    ASSERT_EQ(Lang::tr("key", ""), "SK text");
    // A link to a missing target shows up in the folder listing but cannot be opened, which
    // separates finding a language from loading it.
    std::filesystem::create_symlink(dir_.file("nowhere"), dir_.file("FR.lang"));
    auto observer = std::make_shared<CountingObserver>();
    Lang::addObserver(observer);

    Lang::setLanguage("FR");
    EXPECT_EQ(Lang::language(), "FR");
    EXPECT_EQ(Lang::tr("key", ""), "SK text");
    EXPECT_EQ(observer->updates, 0);
}

TEST_F(LangTest, ErrorTextsAndRedirects) {
    // A text that is a number does not get shown but sends the lookup on to that code in [ERR],
    // whichever section it started in. So 50 in [ERR_QORV_FD] holds -116 and ends at the text of
    // -116 in [ERR]. A number pointing nowhere gives an empty text, while 12a and -1104x are
    // ordinary texts and come back unchanged.
    writeLang("SK",
              "[ERR]\n"
              "-1104=Chyba tla\xE8i\n"
              "-116=Papier do\xB9iel\n"
              "52=Nespr\xE1vny stav\n"
              "1=Prv\xE1 chyba\n"
              "7=1-2\n"
              "-5=-5\n"
              "10=11\n"
              "11=10\n"
              "20=-\n"
              "21=--5\n"
              "22=99999999999\n"
              "23=70000\n"
              "4464=Low bits of 70000\n"
              "28=64432\n"
              "24=\n"
              "25=12a\n"
              "26=-1104x\n"
              "27=404\n"
              "30=31\n31=32\n32=-1104\n"
              "40=41\n41=42\n42=43\n43=44\n44=45\n45=46\n46=47\n47=48\n48=49\n49=-1104\n"
              "[ERR_QORV]\n52=52\n3=Nezn\xE1ma odpove\xEF\n"
              "[ERR_QORV_FD]\n50=-116\n"
              "[ERR_QORV_EKS]\n150=Chyba eKasa\n151=-1104\n");
    Lang::setLanguage("SK");
    // The cuts to 16 bits work out as 70000 - 65536 = 4464 and 64432 - 65536 = -1104. Starting
    // from 30 the text is reached after three redirects; starting from 40 it would take ten, and
    // the lookup gives up with an empty text.
    struct Case {
        std::int16_t code;
        const char* section;
        std::string text;
    } cases[] = {
        {-1104, "ERR", "Chyba tla\xE8i"},
        {-1, "ERR", ""},  // no such key
        {-1104, "ERR_QORV", ""},
        {3, "ERR_QORV", "Nezn\xE1ma odpove\xEF"},
        {50, "ERR_QORV_FD", "Papier do\xB9iel"},
        {52, "ERR_QORV", "Nespr\xE1vny stav"},
        {150, "ERR_QORV_EKS", "Chyba eKasa"},
        {151, "ERR_QORV_EKS", "Chyba tla\xE8i"},
        {7, "ERR", "Prv\xE1 chyba"},  // the number at the start of 1-2
        {-5, "ERR", ""},              // redirects to itself
        {10, "ERR", ""},              // circle of two
        {20, "ERR", ""},              // a lone minus is no number
        {21, "ERR", ""},
        {22, "ERR", ""},                   // beyond int
        {23, "ERR", "Low bits of 70000"},  // the number is cut to 16 bits
        {28, "ERR", "Chyba tla\xE8i"},     // 64432 cut to 16 bits is -1104
        {24, "ERR", ""},
        {25, "ERR", "12a"},
        {26, "ERR", "-1104x"},
        {27, "ERR", ""},                // redirect to a missing key
        {30, "ERR", "Chyba tla\xE8i"},  // chain of three
        {40, "ERR", ""},                // chain longer than is followed
        {-1104, "NOSECTION", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lang::trError(c.code, c.section), c.text) << c.code << " in " << c.section;
    }
}

TEST_F(LangTest, WindowObserverCallsTranslate) {
    // The window needs no base class: the observer template takes its type as a parameter and
    // calls translate on the pointer it was given.
    struct Window {
        int translated = 0;
        void translate() { ++translated; }
    } window;
    writeLang("SK", "[TRANSLATION]\nk=v\n");
    Lang::addObserver(std::make_shared<Lang::InitLangObserver<Window>>(&window));
    Lang::setLanguage("SK");
    EXPECT_EQ(window.translated, 1);
}

TEST_F(LangTest, LookupsDuringASwitchSeeOldOrNewTexts) {
    writeLang("SK", "[ERR]\n-1=sk\n");
    writeLang("EN", "[ERR]\n-1=en\n");
    Lang::setLanguage("SK");
    // Both flags are shared between the two threads, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            const std::string text = Lang::trError(-1, "ERR");
            if (text != "sk" && text != "en") ++bad;
        }
    });
    // The language is SK at the start and the loop begins with EN, so each of the hundred calls is
    // a real switch.
    for (int i = 0; i < 100; ++i) Lang::setLanguage(i % 2 ? "SK" : "EN");
    done = true;
    // The join comes before bad is checked, so the reader has finished counting, and before the
    // variables it refers to go out of scope.
    reader.join();
    EXPECT_EQ(bad, 0);
}

// The three checks are folded into the exit code, 0 for success, since that is what the parent
// process gets to see.
TEST(LangInitial, DefaultsBeforeAnyLanguageFile) {
    // A child process, so that no earlier test of this process has chosen a language yet.
    EXPECT_EXIT(
        {
            const bool ok = Lang::language() == "SK" && Lang::tr("btnOk", "Ok") == "Ok" &&
                            Lang::trError(-1104, "ERR").empty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
