// The main window: its controls and tray menu by name, the captions before and after translate in each
// language, labelListener, and the shipped language files.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "bridge/core/Languages.h"
#include "bridge/core/MyIni.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/ui/MainWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/TrayHost.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::MyIni;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::MainPresenter;
using zelvo::ui::MainWindow;
namespace texts = zelvo::forms::texts;

// LANG_DIR is a macro supplied by the build. The tests read the files there and change just the
// copies in a temporary folder.
const std::string kShippedFolder = LANG_DIR;

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Has to be set before setLanguage below, so that the language files are looked up in the
        // temporary folder and not beside the test program.
        setenv(platform::kProgramDirVariable, dir.path().toUtf8().constData(), 1);
        for (const char* name : {"SK.lang", "EN.lang"})
            test_support::writeFile(dir.filePath(name).toStdString(),
                                    test_support::readFile(kShippedFolder + "/" + name));
        // Has no TRANSLATION section although it holds a known key, so a lookup must not find the
        // key in another section.
        test_support::writeFile(dir.filePath("NONE.lang").toStdString(), "[OTHER]\r\nmainConType=x\r\n");
        // Translates two keys and lacks the rest, which shows file texts and English defaults side
        // by side.
        test_support::writeFile(dir.filePath("PART.lang").toStdString(),
                                "[TRANSLATION]\r\nmainConType=Spojenie:\r\ntrayConfig=Nastavenia\r\n");
        // The language outlives a single test, so it is set back here to one that yields the
        // defaults.
        Lang::setLanguage("NONE");
        // The presenter's constructor copies the address into labelListener, so it must be in
        // place before makePresenter is called.
        shell.address = "192.168.7.20";
    }
    void TearDown() override { unsetenv(platform::kProgramDirVariable); }

    // The last argument is the factory for the model port. Construction does not call it:
    // modelPort() is still empty afterwards, as a test below checks.
    std::unique_ptr<MainPresenter> makePresenter() {
        return std::make_unique<MainPresenter>(window, boxes, tray, shell, [](const auto&, auto) {
            return std::make_unique<test_support::FakeModelPort>();
        });
    }
    // Looks up labels, status panels and tray menu items alike by object name, which is why one
    // helper serves both the window and its menu.
    std::string caption(const char* name) const { return window.text(name); }

    QTemporaryDir dir;
    MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
};

// The presenter and the captions table reach the controls by these names, so a renamed control
// would no longer get its text. No presenter exists here, so the captions seen are those of the
// bare window.
TEST_F(MainWindowTest, ControlsCarryTheirNames) {
    EXPECT_EQ(window.objectName(), "formMain");
    EXPECT_EQ(window.windowTitle(), "RX8200");
    for (const char* name :
         {"Label1",          "labelRec",     "labelRecId",    "labelDate",        "Label14",
          "Label15",         "Label16",      "Label17",       "Label18",          "Label2",
          "labelTimer",      "labelProcess", "labelListener", "labelWelcome",     "labelLoading",
          "Image1",          "Label23",      "Label21",       "StatusBar1Panel0", "StatusBar1Panel1",
          "StatusBar1Panel2"})
        EXPECT_NE(window.findChild<QLabel*>(name), nullptr) << name;
    for (const char* name :
         {"editRezim", "editBl", "editDoklNum", "Edit_datum", "Edit_cas", "editObrat1", "editDph1",
          "editObrat2", "editDph2", "editOsl", "editVo", "editFa", "editUid"}) {
        auto* edit = window.findChild<QLineEdit*>(name);
        // Ends the test on a missing edit, because the next line dereferences the pointer.
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_TRUE(edit->isReadOnly()) << name;
    }
    for (const char* name : {"ActivityIndicator1", "indicatorProcess"})
        EXPECT_NE(window.findChild<platform::qt::ActivityIndicator*>(name), nullptr) << name;
    // The window starts in its welcome state: the first indicator already runs, the one for
    // processing rests, and the main panel is disabled.
    EXPECT_TRUE(window.findChild<platform::qt::ActivityIndicator*>("ActivityIndicator1")->isAnimating());
    EXPECT_FALSE(window.findChild<platform::qt::ActivityIndicator*>("indicatorProcess")->isAnimating());
    EXPECT_NE(window.findChild<QStatusBar*>("StatusBar1"), nullptr);
    EXPECT_FALSE(window.findChild<QWidget*>("panelMain")->isEnabled());
    // The window is not shown in this test, so isVisible() would be false for any child.
    // isHidden() tells whether the panel itself was hidden.
    EXPECT_FALSE(window.findChild<QWidget*>("panelWelcome")->isHidden());

    // Fixed client area, minimise but no maximise box.
    EXPECT_EQ(window.minimumSize(), QSize(228, 410));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window.maximumSize(), QSize(228, 410));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    EXPECT_EQ(caption("StatusBar1Panel0"), "Ver. 1.00");
    EXPECT_EQ(caption("StatusBar1Panel1"), "Connect");
    EXPECT_EQ(caption("Label23"), texts::kMakerName);
    EXPECT_EQ(caption("Label21"), texts::kMakerAddress);
}

// The menu is flattened depth first into depth, name and Tag, so a moved, added or renamed item
// shows up as a difference in the list. The four cash items carry the Tags 0 to 3, which tell them
// apart; -1 stands for an item without the property.
TEST_F(MainWindowTest, TrayMenuInItsOrderWithTagsAndTheHiddenSynchronize) {
    // Depth, name, Tag (-1 none); separators included.
    const std::vector<std::tuple<int, std::string, int>> expected{{0, "QORV1", -1},
                                                                  {1, "Zruparagon1", -1},
                                                                  {1, "STOPPPEKK1", -1},
                                                                  {1, "mitemPrintOff", -1},
                                                                  {1, "mitemSendOff", -1},
                                                                  {1, "Synchronize1", -1},
                                                                  {1, "OpravaDokladu1", -1},
                                                                  {0, "Servisnpodpora1", -1},
                                                                  {0, "Info1", -1},
                                                                  {0, "N1", -1},
                                                                  {0, "EKasa1", -1},
                                                                  {1, "Poloha1", -1},
                                                                  {1, "Overeniedokladu1", -1},
                                                                  {1, "CHDUInfo1", -1},
                                                                  {0, "N2", -1},
                                                                  {0, "PripojenieKV71001", -1},
                                                                  {0, "menuItemReports", -1},
                                                                  {1, "menuItemXReport", -1},
                                                                  {1, "menuItemDailyReport", -1},
                                                                  {1, "menuItemMonthlyReport", -1},
                                                                  {0, "Hotovostnopercie1", -1},
                                                                  {1, "Vklad1", 0},
                                                                  {1, "Vber1", 1},
                                                                  {1, "hradafaktry1", 2},
                                                                  {1, "Stornofaktry1", 3},
                                                                  {1, "Mincovka1", -1},
                                                                  {0, "menuItemPrehlady", -1},
                                                                  {0, "Kpiaposledndoklad1", -1},
                                                                  {0, "Otvoreniezsuvky1", -1},
                                                                  {0, "Ukon1", -1},
                                                                  {0, "N3", -1},
                                                                  {0, "Konfigurcia1", -1}};
    std::vector<std::tuple<int, std::string, int>> found;
    // A std::function and not an auto lambda, because the body calls itself by name for the
    // submenus.
    std::function<void(QMenu*, int)> walk = [&](QMenu* menu, int depth) {
        for (QAction* a : menu->actions()) {
            const QVariant tag = a->property("Tag");
            found.emplace_back(depth, a->objectName().toStdString(), tag.isValid() ? tag.toInt() : -1);
            // Checked both ways: a separator is named N plus one character, and no ordinary item
            // may have such a name.
            EXPECT_EQ(a->isSeparator(), a->objectName().startsWith("N") && a->objectName().size() == 2);
            EXPECT_TRUE(a->shortcut().isEmpty());
            EXPECT_FALSE(a->isCheckable());
            // A submenu's items follow directly after their parent, one level deeper, which is the
            // order of the expected list.
            if (a->menu()) walk(a->menu(), depth + 1);
        }
    };
    walk(window.trayMenu(), 0);
    EXPECT_EQ(found, expected);
    // Hidden items still appear in actions(), so Synchronize1 is in the list above although the
    // user does not see it.
    EXPECT_FALSE(window.findChild<QAction*>("Synchronize1")->isVisible());
    EXPECT_EQ(caption("Ukon1"), W1250("Ukončenie aplikácie RX7100N").str());

    const auto& host = window.trayHost();
    EXPECT_FALSE(host.isVisible());
    // Icon 1 is the state before any presenter or model has reported to the tray.
    EXPECT_EQ(host.iconIndex(), 1);
    EXPECT_EQ(host.menu(), window.trayMenu());
}

// qRgb sets the alpha to 255, so the comparison asks for an opaque pixel of exactly the given
// colour; a blended edge would fail it.
TEST_F(MainWindowTest, TrayPicturesAreThreeSixteenPixelSquaresOfTheirColours) {
    const std::array<QRgb, 3> hues{qRgb(0x1f, 0x5f, 0xbf), qRgb(0xc6, 0x28, 0x28), qRgb(0x2e, 0x7d, 0x32)};
    for (std::size_t i = 0; i < hues.size(); ++i) {
        const QImage image = zelvo::ui::productLogo(QColor(hues[i]), 16).toImage();
        EXPECT_EQ(image.size(), QSize(16, 16));
        EXPECT_EQ(image.pixel(2, 13), hues[i]) << i;  // a corner of the square, away from the check mark
    }
}

// Follows the captions through their stages: design texts, English defaults, a full file, a
// partial file and another full file. The order matters, since each stage must replace what the
// one before has left.
TEST_F(MainWindowTest, DesignCaptionsUntilTranslateThenEachLanguage) {
    // Creating the presenter registers it for language changes but leaves the captions alone, so
    // the design texts are still there.
    auto presenter = makePresenter();
    EXPECT_EQ(caption("Label1"), W1250("Režim").str());
    EXPECT_EQ(caption("labelWelcome"), "RX 8200\nVITAJTE");
    EXPECT_EQ(caption("Konfigurcia1"), W1250("Konfigurácia").str());

    // A file without the section: every English default; items without a key keep their Slovak.
    presenter->translate();
    // The table pairs a control with its key and English default. NONE.lang offers no key, so each
    // row must show its default.
    for (const auto& row : texts::kMainCaptions) EXPECT_EQ(caption(row.target), row.english) << row.target;
    EXPECT_EQ(caption("Ukon1"), W1250("Ukončenie aplikácie RX7100N").str());
    EXPECT_EQ(caption("menuItemReports"), W1250("Uzávierky").str());
    EXPECT_EQ(caption("CHDUInfo1"), "CHDU Info");

    // Through the language service's observer: SK first, then a partial file.
    Lang::setLanguage("SK");
    // translate() is not called again: the change of language alone makes the live presenter renew
    // the captions.
    EXPECT_EQ(caption("Label1"), W1250("Režim").str());
    EXPECT_EQ(caption("Hotovostnopercie1"), W1250("Hotovostné operácie").str());
    EXPECT_EQ(caption("hradafaktry1"), W1250("Úhrada faktúry").str());
    EXPECT_EQ(caption("labelWelcome"), "RX 7100 VITAJTE");
    // A key missing from the new file falls back to English and does not keep the previous
    // language: Hotovostnopercie1 was Slovak a moment ago and now reads "Cash Operations".
    Lang::setLanguage("PART");
    EXPECT_EQ(caption("Label1"), "Spojenie:");
    EXPECT_EQ(caption("Konfigurcia1"), "Nastavenia");
    EXPECT_EQ(caption("Hotovostnopercie1"), "Cash Operations");
    EXPECT_EQ(caption("labelWelcome"), "RX 7100 WELCOME");

    Lang::setLanguage("EN");
    for (const auto& row : texts::kMainCaptions) EXPECT_EQ(caption(row.target), row.english) << row.target;
    // This item has no key in the table, so its Slovak design text survives each change of
    // language, English included.
    EXPECT_EQ(caption("Zruparagon1"), W1250("Zruš paragon").str());
}

// The owner of the error boxes is shared by the whole program. The presenter's constructor sets it
// and its destructor clears it, so it does not point at boxes that are gone.
TEST_F(MainWindowTest, ConstructionSetsTheListenerAndTheErrorBoxOwner) {
    auto presenter = makePresenter();
    EXPECT_EQ(caption("labelListener"), "TCP Server: 192.168.7.20");
    EXPECT_EQ(zelvo::forms::ErrorUi::owner(), &boxes);
    EXPECT_FALSE(presenter->closeRequested);
    EXPECT_FALSE(presenter->pendingStartError());
    EXPECT_FALSE(presenter->loading);
    EXPECT_FALSE(presenter->fatalEnd);
    EXPECT_FALSE(presenter->loadThread.joinable());
    EXPECT_FALSE(presenter->modelPort());
    // The start value must not lie in the future. Comparing with the current clock leaves open
    // which past moment it is.
    EXPECT_LE(presenter->lastCertificateCheck.time_since_epoch(),
              std::chrono::system_clock::now().time_since_epoch());
    presenter.reset();
    EXPECT_EQ(zelvo::forms::ErrorUi::owner(), nullptr);

    // A window gone is never translated again.
    shell.address.clear();
    // A second presenter on the same window shows that construction can be repeated. Without an
    // address the label keeps its prefix, including the trailing blank.
    presenter = makePresenter();
    EXPECT_EQ(caption("labelListener"), "TCP Server: ");
    presenter.reset();
    // A marker text: if the destroyed presenter were still registered, the change of language
    // would overwrite it with the English caption.
    window.setText("Label1", "kept");
    Lang::setLanguage("EN");
    EXPECT_EQ(caption("Label1"), "kept");
}

// Both tables, captions and messages, are checked against both files. The English file must also
// repeat the defaults in the code exactly, so a changed default has to be changed in EN.lang as
// well.
TEST(LanguageFilesTest, BothShippedFilesHoldEveryKeyTheShellLooksUp) {
    for (const char* language : {"EN", "SK"}) {
        // Read only: a model bound to the file would write it back, sorted.
        MyIni file;
        std::ifstream fileIn(kShippedFolder + "/" + language + ".lang", std::ios::binary);
        file.parse(fileIn);
        ASSERT_FALSE(file.sections().empty()) << language;
        // A set, because several rows may share a key, and each needs looking up just once per
        // file.
        std::set<std::string> keys;
        for (const auto& row : texts::kMainCaptions) keys.insert(row.key);
        for (const auto& message : texts::kMessages) keys.insert(message.key);
        for (const auto& key : keys)
            EXPECT_FALSE(file.getString("TRANSLATION", key, "").empty()) << language << " " << key;
        // The Slovak file has no counterpart in the code to compare with, so beyond the presence
        // of its keys two texts with diacritics are sampled to check the encoding.
        if (std::string(language) == "EN") {
            for (const auto& row : texts::kMainCaptions)
                EXPECT_EQ(file.getString("TRANSLATION", row.key, ""), row.english) << row.key;
            for (const auto& message : texts::kMessages)
                EXPECT_EQ(file.getString("TRANSLATION", message.key, ""), message.english) << message.key;
        } else {
            // Windows-1250, as the form's Slovak captions.
            EXPECT_EQ(file.getString("TRANSLATION", "traySupport", ""), W1250("Servisná podpora").str());
            EXPECT_EQ(file.getString("TRANSLATION", "trayWithdraw", ""), W1250("Výber").str());
        }
    }
}

// Keys a window looks up in place, outside the tables above: a key missing from one file shows its
// English default in that language.
TEST(LanguageFilesTest, BothShippedFilesHoldEveryKeyTheSourcesLookUpByName) {
    // The raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain one. The \s* also matches line breaks, so a call with its key
    // on the next line is found. A key passed as a variable is not.
    const std::regex lookup(R"re(Lang::tr\(\s*"([A-Za-z0-9_]+)")re");
    std::set<std::string> keys;
    // Walks the source tree at test time, so a newly added lookup is covered without an entry
    // here.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BRIDGE_SOURCE_DIR)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // Must be a named string: the regex iterators and their matches point into it, and a
        // temporary would be gone before the loop body runs.
        const std::string source = text.str();
        // Group 1 is the key without its quotes. The default-constructed iterator marks the end of
        // the matches.
        for (std::sregex_iterator it(source.begin(), source.end(), lookup), end; it != end; ++it)
            keys.insert((*it)[1]);
    }
    // Guards against an empty scan: with no keys the loops below would check nothing and pass.
    // This key is one the location form is known to look up.
    ASSERT_TRUE(keys.count("billNotAccepted")) << "the scan found none of the keys";
    for (const char* language : {"EN", "SK"}) {
        // Read only: a model bound to the file would write it back, sorted.
        MyIni file;
        std::ifstream fileIn(std::string(BRIDGE_SOURCE_DIR) + "/ui/lang/" + language + ".lang",
                             std::ios::binary);
        file.parse(fileIn);
        for (const auto& key : keys)
            EXPECT_FALSE(file.getString("TRANSLATION", key, "").empty()) << language << " " << key;
    }
}

}  // namespace
