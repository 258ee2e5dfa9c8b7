// The error boxes: the text of each kind of exception from a real language file, and the box shown on
// the user-interface thread while a worker waits.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/ui/QtServices.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/core/RecordingLog.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::ErrorUi;

// A program folder with two languages: FULL has every section, BARE has none of -999.
class ErrorTextTest : public testing::Test {
  protected:
    // Builds the program folder before choosing a language: the folder variable and both language
    // files are in place by the time setLanguage("FULL") runs. Tests that want the poorer file
    // switch to BARE themselves.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The last argument, 1, overwrites a value already in the environment, so a folder set
        // outside the test cannot win over the temporary one.
        setenv(platform::kProgramDirVariable, dir.path().toUtf8().constData(), 1);
        // Some entries are decoys. 150 stands in both [ERR_QORV] and [ERR_QORV_EKS] with different
        // texts, so a lookup in the wrong section shows up. 12 holds "-1010" instead of a text,
        // which sends the reader on to that key in [ERR]. 4464 is what 70000 leaves in 16 bits.
        test_support::writeFile(dir.filePath("FULL.lang").toStdString(),
                                "[ERR]\r\n-1104=Priecinok nie je dostupny\r\n-1010=Chyba PPEKK\r\n"
                                "-999=Neznama chyba\r\n\r\n"
                                "[ERR_QORV]\r\n52=Zly stav PPEKK\r\n-10201=Spojenie prerusene\r\n"
                                "150=nie z tejto sekcie\r\n4464=orezany kod\r\n\r\n"
                                "[ERR_QORV_FD]\r\n12=-1010\r\n13=Chyba zariadenia 13\r\n253=nikdy\r\n\r\n"
                                "[ERR_QORV_EKS]\r\n150=Chyba eKasa 150\r\n");
        // With -1104 as the single entry, other codes and the foreign exception's -999 find no
        // text, which is what the fallback test needs.
        test_support::writeFile(dir.filePath("BARE.lang").toStdString(), "[ERR]\r\n-1104=len toto\r\n");
        Lang::setLanguage("FULL");
    }
    // The folder itself is deleted when dir is destroyed after this, so the variable must not go
    // on naming it.
    void TearDown() override { unsetenv(platform::kProgramDirVariable); }

    QTemporaryDir dir;
};

// Wraps a value as a caught exception would arrive. The pointer holds the static type E, so the
// argument must be passed as its own class; through a base type the derived part would be cut off.
// An int works too and stands for a foreign exception.
template <typename E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

TEST_F(ErrorTextTest, EachKindTakesItsSectionOrElseItsOwnMessage) {
    // The code does not fit 16 bits: 70000 - 65536 = 4464, so the text expected below is the one
    // under 4464 in [ERR_QORV].
    const zelvo::core::InvalidResponseError unmapped("getVar", 70000);
    const struct {
        const char* what;
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {"bridge error with a text", error(FmException(-1104, "folder")), "Priecinok nie je dostupny"},
        {"bridge error without a key", error(FmException(-1105, "own message")), "own message"},
        {"PPEKK number, not 253", error(zelvo::core::PPEKSpecificError("print", 13)), "Chyba zariadenia 13"},
        {"PPEKK number redirected into ERR", error(zelvo::core::PPEKSpecificError("print", 12)),
         "Chyba PPEKK"},
        {"invalid state under 52", error(zelvo::core::InvalidStateError("print", 3)), "Zly stav PPEKK"},
        {"TCP under -10201", error(zelvo::core::TcpError("open")), "Spojenie prerusene"},
        {"eKasa result in its own section", error(zelvo::core::EKasaSpecificError("send", 150)),
         "Chyba eKasa 150"},
        {"code narrowed to 16 bits", error(unmapped), "orezany kod"},
        {"start batch shows its message", error(zelvo::core::BatError("Start bat responded with error: 2")),
         "Start bat responded with error: 2"},
        {"standard exception", error(std::runtime_error("disk full")), "disk full"},
        {"foreign exception", error(7), "Neznama chyba"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorUi::exceptionText(c.error), c.text) << c.what;
}

TEST_F(ErrorTextTest, WithoutTextsEachFallsBackToWhatAndAForeignOneLeaves) {
    Lang::setLanguage("BARE");
    // Key 52 is absent from BARE, so the exception's own what() is the text; a second, equal
    // object supplies the expected wording.
    EXPECT_EQ(ErrorUi::exceptionText(error(zelvo::core::InvalidStateError("print", 3))),
              zelvo::core::InvalidStateError("print", 3).what());
    EXPECT_EQ(ErrorUi::exceptionText(error(FmException(-1010, "PPEKK failed"))), "PPEKK failed");
    // An empty message is passed on as it is; no general text is put in its place.
    EXPECT_EQ(ErrorUi::exceptionText(error(FmException(-1010, ""))), "");
    // An int has no what(), and BARE has no -999 text either, so nothing is left to show and the
    // exception comes out again with its own type.
    EXPECT_THROW(ErrorUi::exceptionText(error(7)), int);

    test_support::RecordingBoxes boxes;
    ErrorUi::setOwner(&boxes);
    // The text is worked out before a box is opened, so the foreign exception leaves showException
    // with no box recorded.
    EXPECT_THROW(ErrorUi::showException(error(7)), int);
    EXPECT_TRUE(boxes.calls.empty());
    ErrorUi::showException(error(FmException(-1104, "x")));
    // boxes is a local of this test, so the owner is cleared before it goes out of scope.
    ErrorUi::setOwner(nullptr);
    EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"error", "RX8200 Error", "len toto"}}));
}

// The shipped language files on the device's failures: Slovak shows the PPEKK's own texts and the link's
// Slovak words, English the failure's own message; in Slovak a failure without a text of its own is named
// with its code, its message under it.
TEST(ShippedErrorTextTest, TheDevicesFailuresSpeakTheLanguageChosen) {
    // This test has no fixture, so it sets the folder variable itself and must clear it again at
    // the end.
    setenv(platform::kProgramDirVariable, LANG_DIR, 1);
    const std::string noLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
    const std::string timeOut = "Timeout pri komunikacii DLL a PPEKK";
    constexpr int kOwnText = 0;  // no code line: the Slovak text, or the message
    // One failure with what both languages should show. English expects message. Slovak expects
    // the code line with message under it when code is set, otherwise slovak, and message again
    // when slovak is empty.
    struct Case {
        std::string what;
        std::exception_ptr error;
        std::string slovak;  // empty: the message, as in English
        std::string message;
        int code = kOwnText;
    };
    std::vector<Case> cases;
    // error(e) gets a copy rather than a move, because e.what() is still read from e for the
    // expected message.
    const auto add = [&](std::string what, auto e, std::string slovak) {
        cases.push_back({std::move(what), error(e), std::move(slovak), e.what()});
    };
    // A device's failure without a text of its own, named by its code.
    const auto addCoded = [&](std::string what, auto e, int code) {
        cases.push_back({std::move(what), error(e), "", e.what(), code});
    };
    for (int number = 1; number <= 53; ++number) {
        const zelvo::core::PPEKSpecificError ppekk("paragonBegin(1)", number);
        const std::string message = ppekk.what();
        // The PPEKK's own text is what follows the last " - " in the message; 3 is the length of
        // that separator. "call - 7 - No paper" would give "No paper". The separator has to be
        // present for this to hold.
        const std::string own = message.substr(message.rfind(" - ") + 3);
        add("PPEKK number " + std::to_string(number), ppekk, own);
        // A receipt's failure carries the number as its code; 52 is also the code of a state the PPEKK
        // refuses, so only the message can tell.
        if (number == 52) {
            addCoded("receipt failing with 52", FmException(number, message), 52);
        } else {
            add("receipt failing with " + std::to_string(number), FmException(number, message), own);
        }
    }
    add("TCP link lost", zelvo::core::TcpError("paragonBegin(1)"), noLink);
    // A receipt's failure arrives as an FmException with just the link's code, -10201, and must
    // give the same Slovak words as the TcpError itself.
    add("receipt on a lost TCP link", FmException(-10201, zelvo::core::TcpError("paragonBegin(1)").what()), noLink);
    add("no answer", zelvo::core::InvalidResponseError("paragonBegin(1)", -10202), timeOut);
    add("receipt without an answer", FmException(-10202, "late"), timeOut);
    // The code named is 52, the one for a refused state, and not the state number 3 passed here.
    // The next case passes 3 as a response code, and there 3 is what the line names.
    addCoded("state refused", zelvo::core::InvalidStateError("paragonBegin(1)", 3), 52);
    addCoded("device refusal of its own", zelvo::core::InvalidResponseError("printUnsentSFPacket(1)", 3), 3);
    addCoded("link library failure without a text", zelvo::core::InvalidResponseError("paragonBegin(1)", -10005),
             -10005);
    addCoded("eKasa result without a text", zelvo::core::EKasaSpecificError("sendPacket(1)", 170), 170);
    addCoded("PPEKK number beyond the table", zelvo::core::PPEKSpecificError("paragonBegin(1)", 60), 60);
    addCoded("receipt failing with a device code", FmException(200, "KovlinkDLL invalid response code: 200"),
             200);
    // -1105 gets no code line in Slovak: that line is kept for device failures, and this one comes
    // from the bridge, so its message stands alone in both languages.
    add("bridge failure without a text", FmException(-1105, "Info file is not accessible"), "");
    const std::string codeLine = W1250("Chyba zariadenia PPEKK, kód ").str();
    for (const char* language : {"SK", "EN"}) {
        Lang::setLanguage(language);
        ASSERT_EQ(Lang::language(), language);
        for (const auto& c : cases) {
            std::string expected = c.message;
            if (language == std::string("SK") && c.code != kOwnText) {
                // For a refused state the expected text is "Chyba zariadenia PPEKK, kód 52", a
                // line break, then the exception's message.
                expected = codeLine + std::to_string(c.code) + "\r\n" + c.message;
            } else if (language == std::string("SK") && !c.slovak.empty()) {
                expected = c.slovak;
            }
            EXPECT_EQ(ErrorUi::exceptionText(c.error), expected) << language << ": " << c.what;
        }
    }
    Lang::setLanguage("SK");
    unsetenv(platform::kProgramDirVariable);
}

// Boxes that note, when shown, which thread shows them and whether the worker had already gone on.
class WatchedBoxes final : public zelvo::forms::Boxes {
  public:
    // Set by the fixture to its resumed flag. It is atomic because the worker writes it while the
    // box may be reading it on another thread.
    std::atomic<bool>* workerResumed = nullptr;
    std::thread::id shownOn;
    // Starts as true so that a box that never appears fails the test's EXPECT_FALSE instead of
    // passing unnoticed.
    bool resumedBeforeBox = true;
    std::vector<std::string> texts;

    void error(const std::string&, const std::string& text) override {
        shownOn = std::this_thread::get_id();
        resumedBeforeBox = workerResumed->load();
        texts.push_back(text);
    }
    void notice(const std::string&, const std::string&) override {}
    bool question(const std::string&, const std::string&) override { return false; }
    void information(const std::string&, const std::string&) override {}
    bool confirmation(const std::string&) override { return false; }
    void message(const std::string&) override {}
    void exception(const std::string&) override {}
};

class ErrorBoxTest : public ErrorTextTest {
  protected:
    // The language folder comes first, then the dispatcher through which workers reach this
    // thread, then the error boxes, and the owner last. The host test counts on the owner being
    // set already.
    void SetUp() override {
        ErrorTextTest::SetUp();
        platform::setUiDispatcher(&dispatcher);
        boxes.workerResumed = &resumed;
        zelvo::ui::installErrorBoxes();
        ErrorUi::setOwner(&boxes);
    }
    // Undoes SetUp before the members die: boxes and dispatcher belong to the fixture, and a log
    // set by a test was local to its body and is already gone. The base class clears the folder
    // variable last.
    void TearDown() override {
        ErrorUi::setOwner(nullptr);
        platform::setUiDispatcher(nullptr);
        LogLocator::set(nullptr);
        ErrorTextTest::TearDown();
    }

    platform::qt::QtDispatcher dispatcher;
    std::atomic<bool> resumed{false};
    WatchedBoxes boxes;
};

TEST_F(ErrorBoxTest, AWorkerResumesOnlyAfterItsBoxOnTheUserInterfaceThread) {
    std::thread worker([this] {
        try {
            throw FmException(-1104, "folder");
        } catch (...) {
            ErrorUi::showException(std::current_exception());
        }
        resumed = true;
    });
    // This thread has to serve the worker's box while it waits. Joining straight away would leave
    // the worker waiting for the box and this thread waiting for the worker.
    EXPECT_TRUE(test_support::spinUntil([this] { return resumed.load(); }));
    // shownOn, resumedBeforeBox and texts are plain fields, so they are read after the worker has
    // ended.
    worker.join();
    EXPECT_EQ(boxes.shownOn, std::this_thread::get_id());
    EXPECT_FALSE(boxes.resumedBeforeBox);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Priecinok nie je dostupny"});

    // On the user-interface thread itself the box comes at once.
    ErrorUi::show(&boxes, "inline");
    EXPECT_EQ(boxes.texts.back(), "inline");
}

TEST_F(ErrorBoxTest, AfterTheUserInterfaceStoppedAWorkersBoxIsLogged) {
    test_support::RecordingLog log;
    LogLocator::set(&log);
    // From here on a worker's box has no thread to appear on. showException must then return
    // without waiting, which is why a plain join is enough below.
    dispatcher.stop();
    std::thread worker([] { ErrorUi::showException(std::make_exception_ptr(std::runtime_error("late"))); });
    worker.join();
    EXPECT_TRUE(boxes.texts.empty());
    // The box's text goes to the log under -999, and the worker's message is kept.
    EXPECT_EQ(log.lines(), (std::vector<std::pair<std::int16_t, std::string>>{{-999, "late"}}));
}

TEST_F(ErrorBoxTest, AnExceptionLeavingAHandlerIsShownInTheBox) {
    // runGuarded stands in for an event handler: the exception ends there and reaches the owner's
    // box with the text of -10201.
    platform::qt::runGuarded([] { throw zelvo::core::TcpError("open"); });
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Spojenie prerusene"});
}

// A host that notes what the error boxes lend of it.
class RecordingHost final : public zelvo::forms::ErrorUiHost {
  public:
    std::vector<std::string> unowned;
    // One entry for each call: true when an owner's error boxes should take handler errors, false
    // when the owner is gone.
    std::vector<bool> routes;
    void showUnowned(const std::string&, const std::string& text) override { unowned.push_back(text); }
    void routeHandlerErrors(bool toErrorBoxes) override { routes.push_back(toErrorBoxes); }
};

TEST_F(ErrorBoxTest, TheHostTakesTheOwnersRouteWheneverItComesAndShowsOnlyUnownedBoxes) {
    test_support::RecordingLog log;
    LogLocator::set(&log);
    RecordingHost host;
    // The owner came first (SetUp): the host set later is told to route at once.
    ErrorUi::setHost(&host);
    ErrorUi::show(&boxes, "owned");
    // Taking the owner away gives the host its false; setting it again two lines on gives the last
    // true. With the true from setHost that makes the three routes expected below.
    ErrorUi::setOwner(nullptr);
    ErrorUi::show(nullptr, "unowned");
    ErrorUi::setOwner(&boxes);
    // Without a host nothing could show a box: the text is logged.
    ErrorUi::setHost(nullptr);
    // boxes is the set owner at this point, but show goes by the owner it is handed, and that is
    // null.
    ErrorUi::show(nullptr, "no host");
    // Installs again what SetUp had installed in place of the recording host.
    zelvo::ui::installErrorBoxes();
    EXPECT_EQ(host.routes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(host.unowned, std::vector<std::string>{"unowned"});
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"owned"});
    EXPECT_EQ(log.lines(), (std::vector<std::pair<std::int16_t, std::string>>{{-999, "no host"}}));
}

}  // namespace
