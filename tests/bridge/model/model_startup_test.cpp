/*
 * Builds the model under different settings and checks what a start does before bills are taken:
 * it converts the printer sequences, claims the title and the program folder against a second
 * instance, looks for the required libraries and registers the window message. Settings that the
 * start reads have to be filled before makeModel(); init() comes afterwards and works from
 * model->settings(), which a test may change between calls. The application window and the list of
 * required libraries are shared by the whole process, so changes to them outlive the model.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "ModelTestSupport.h"
#include "bridge/model/ApplicationWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/InstanceLock.h"
#include "platform/LibraryProbe.h"

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using zelvo::model::ApplicationWindow;
using zelvo::model::ZelvoModel;

// The initialiser is there for its side effect, registering the environment ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const busEnvironment = ::testing::AddGlobalTestEnvironment(new model_test::BusEnvironment);

class ModelStartupTest : public model_test::ModelDirTest {
  protected:
    void TearDown() override {
        // The list is process-wide and a test that replaced it may end early. Without this, a
        // later makeModel() would fail with -1102 over a library that does not exist.
        ZelvoModel::requiredLibraries() = platform::openSslLibraryNames();
        ModelDirTest::TearDown();
    }
};

// Settings are hex bytes split at commas, with 0x optional and a leading blank ignored. 0x1FF
// keeps its low eight bits and gives ~FF, text that is no hex number gives ~00, and a trailing
// comma adds no byte.
TEST_F(ModelStartupTest, PrinterSequencesTakeTheConfiguredBytesInTildeNotation) {
    struct Case {
        const char* setting;
        const char* expected;
    };
    const Case cases[] = {
        {"0x1B,0x70,0x01,0x20,0x80,0x1B,0x70,0x00,0x20,0x80", "~1B~70~01~20~80~1B~70~00~20~80"},
        {"1b", "~1B"},
        {"", ""},
        {"0x1FF", "~FF"},
        {"0x1B,", "~1B"},
        {" 0x0a, zz", "~0A~00"},
    };
    for (const auto& c : cases) {
        settings.printerSeqConfig.drawer = c.setting;
        settings.printerSeqConfig.highFont = c.setting;
        settings.printerSeqConfig.boldFont = c.setting;
        settings.printerSeqConfig.normalFont = c.setting;
        auto model = makeModel();
        for (char code : {'Z', 'H', 'B', 'N'}) {
            const std::string* text = model->getPrinterSequences().find(code);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(*text, c.expected) << c.setting << " ^" << code;
        }
        // Codes the settings do not name keep their defaults.
        ASSERT_NE(model->getPrinterSequences().find('E'), nullptr);
        EXPECT_EQ(*model->getPrinterSequences().find('E'), "\x1B");
    }
}

// The previous test puts one text into all four settings and would miss two of them being swapped;
// distinct values catch that. The init bytes are set as well and must not turn up under these
// codes.
TEST_F(ModelStartupTest, PrinterSequencesKeepEachSettingApart) {
    settings.printerSeqConfig.drawer = "0x07";
    settings.printerSeqConfig.highFont = "0x1B,0x21,0x10";
    settings.printerSeqConfig.boldFont = "0x1B,0x45,0x01";
    settings.printerSeqConfig.normalFont = "0x1B,0x21,0x00";
    settings.printerSeqConfig.init = "0x1B,0x40";
    auto model = makeModel();
    const auto& seq = model->getPrinterSequences();
    EXPECT_EQ(*seq.find('Z'), "~07");
    EXPECT_EQ(*seq.find('H'), "~1B~21~10");
    EXPECT_EQ(*seq.find('B'), "~1B~45~01");
    EXPECT_EQ(*seq.find('N'), "~1B~21~00");
}

TEST_F(ModelStartupTest, StartsTitledAndWithTheRegisteredMessage) {
    auto model = makeModel();
    auto& window = ApplicationWindow::instance();
    EXPECT_EQ(window.title(), "KV8200S");
    // The lower-case name finds the window titled KV8200S, so titles are matched without regard to
    // case.
    EXPECT_EQ(window.bus().findWindow("kv8200s"), window.handle());
    EXPECT_NE(model->getWindowMessageId(), 0u);
    EXPECT_EQ(model->getWindowMessageId(), window.bus().registerMessage("KV8200"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(model->isAccepting());
}

// The local lock and endpoint play the running program. The new model finds the title taken, sends
// that window the activate message and fails with -1101, logged once.
TEST_F(ModelStartupTest, SecondInstanceActivatesTheRunningOneAndFails) {
    // This process's window plays the second program: untitled, as a program that has just started.
    ApplicationWindow::instance().setTitle("starting");
    platform::MessageBus bus;
    platform::InstanceLock running(bus, "KV8200S");
    ASSERT_TRUE(running.owned());
    platform::WindowEndpoint other(bus);
    ASSERT_TRUE(other.setTitle("KV8200S"));
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<platform::WindowMessage> received;
    other.start([&](const platform::WindowMessage& m) {
        std::lock_guard lock(mutex);
        received = m;
        arrived.notify_all();
    });

    try {
        makeModel();
        FAIL() << "second instance started";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1101);
        EXPECT_EQ(std::string(e.what()), W1250("Aplikácia je už spustená").str());
        EXPECT_TRUE(e.isFatal());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, -1101);
    std::unique_lock lock(mutex);
    // The predicate covers a message that arrived before the wait began, and the five seconds
    // bound the test if none comes.
    ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return received.has_value(); }));
    EXPECT_EQ(received->message, platform::kActivateMessage);
    lock.unlock();
    // The handler uses mutex, arrived and received, which are destroyed before other because they
    // are declared after it, so it has to be stopped first.
    other.stop();

    // A bridge with its own title starts beside it.
    settings.idApp = "KV8200S-2";
    EXPECT_NO_THROW(makeModel());
}

TEST_F(ModelStartupTest, AnInstanceStillStartingOrOnTheSameProgramFolderCountsAsRunning) {
    platform::MessageBus bus;
    // A bridge starting under the same title; a bridge on another bus (so another title lock) that
    // runs from this program folder.
    for (bool sameFolder : {false, true}) {
        SCOPED_TRACE(sameFolder);
        // Neither lock has a window behind it, so the start has to fail on the lock alone. It is
        // released at the end of each pass and cannot affect the next one.
        auto other = sameFolder ? std::make_unique<platform::InstanceLock>(file("exe") + "/RX7100N.lock")
                                : std::make_unique<platform::InstanceLock>(bus, "kv8200s");
        ASSERT_TRUE(other->owned());
        try {
            makeModel();
            FAIL() << "started beside another instance";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1101);
        }
    }
}

TEST_F(ModelStartupTest, TheTitleIsFreeAgainAfterTheModelEnds) {
    makeModel().reset();
    EXPECT_NO_THROW(makeModel());
}

// The first missing name in list order is reported: the first case passes over a library that is
// present, and the second names crypto although ssl is missing too.
TEST_F(ModelStartupTest, MissingLibraryIsNamedInTheFatalError) {
    const std::string present = platform::openSslLibraryNames().front();
    struct Case {
        std::vector<std::string> names;
        std::string missing;
    };
    const Case cases[] = {
        {{present, "libzelvo-missing-ssl.so.9"}, "libzelvo-missing-ssl.so.9"},
        {{"libzelvo-missing-crypto.so.9", "libzelvo-missing-ssl.so.9"}, "libzelvo-missing-crypto.so.9"},
    };
    for (const auto& c : cases) {
        ZelvoModel::requiredLibraries() = c.names;
        try {
            makeModel();
            FAIL() << "started without " << c.missing;
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1102);
            EXPECT_EQ(std::string(e.what()), W1250("Chyba knižnice '").str() + c.missing + "'");
            EXPECT_TRUE(e.isFatal());
        }
    }
    // TearDown restores the list too late for the start below.
    ZelvoModel::requiredLibraries() = platform::openSslLibraryNames();
    // The failed starts left the title free.
    EXPECT_NO_THROW(makeModel());
}

TEST_F(ModelStartupTest, InitChecksTheFoldersOnlyUnderAccessControl) {
    settings.pathsConfig.infoPath = file("missing") + "/";
    auto model = makeModel();
    // init() returns its failure as an exception_ptr, with null meaning success. The missing
    // answer folder goes unreported while accessControl is off.
    EXPECT_EQ(model->init(), nullptr);

    model->settings().accessControl = true;
    std::exception_ptr failure = model->init();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1104);
    }
    ASSERT_EQ(log.codes(), std::vector<std::int16_t>{-1104});

    // A failed init() can be repeated on the same model once the path is corrected.
    model->settings().pathsConfig.infoPath = file("info");
    EXPECT_EQ(model->init(), nullptr);
}

// A folder other users may write lets them plant or hold answers and bills: said at every start, with or
// without the access check, for the answer folder and (bills by file) the bill folder.
TEST_F(ModelStartupTest, InitSaysWhenAnInterfaceFolderIsNotPrivate) {
    const std::string info = file("info"), bills = file("bills");
    std::filesystem::create_directories(info);
    std::filesystem::create_directories(bills);
    settings.pathsConfig.infoPath = info;
    settings.pathsConfig.inputPath = bills + "/blocek.txt";
    // Write permission beyond the owner is what counts: 0770 warns through the group bit alone,
    // and 01777 warns despite its sticky bit.
    struct Case {
        mode_t infoMode, billMode;
        int listenerType;
        std::vector<std::string> named;  // folders the warnings name
    } const cases[] = {
        {0700, 0700, 0, {}},
        {01777, 0700, 0, {info}},
        {0700, 0770, 0, {bills}},
        {0700, 01777, 1, {}},  // bills over TCP: the bill folder is not used
    };
    auto model = makeModel();
    for (const bool accessControl : {false, true}) {
        model->settings().accessControl = accessControl;
        for (const auto& c : cases) {
            ASSERT_EQ(::chmod(info.c_str(), c.infoMode), 0);
            ASSERT_EQ(::chmod(bills.c_str(), c.billMode), 0);
            model->settings().listenerType = c.listenerType;
            // Log lines and UI calls pile up over the eight passes, so new ones are counted from
            // here. A named folder adds one of each, and init() still returns null because a
            // warning does not stop the start.
            const auto logged = log.lines().size();
            const auto shown = ui.calls().size();
            EXPECT_EQ(model->init(), nullptr);
            ASSERT_EQ(log.lines().size(), logged + c.named.size());
            ASSERT_EQ(ui.calls().size(), shown + c.named.size());
            for (std::size_t i = 0; i < c.named.size(); ++i) {
                EXPECT_NE(log.lines()[logged + i].second.find("'" + c.named[i] + "'"), std::string::npos);
                EXPECT_EQ(ui.calls()[shown + i].rfind("asyncNotify ", 0), 0u);
            }
        }
    }
    model->settings().listenerType = 0;
    ::chmod(info.c_str(), 0700);
    ::chmod(bills.c_str(), 0700);
}

// The id follows the message name, matched without regard to case, and the title is set
// separately. Calling without arguments goes back to the configured pair.
TEST_F(ModelStartupTest, RegisterWindowMessageTakesGivenOrConfiguredNames) {
    auto model = makeModel();
    auto& window = ApplicationWindow::instance();
    const std::uint32_t id = model->registerWindowMessage("KV9000", "KV9000S");
    EXPECT_EQ(id, window.bus().registerMessage("kv9000"));
    EXPECT_EQ(model->getWindowMessageId(), id);
    EXPECT_EQ(window.title(), "KV9000S");

    EXPECT_EQ(model->registerWindowMessage(), window.bus().registerMessage("KV8200"));
    EXPECT_EQ(window.title(), "KV8200S");
}

// The bill literal is split after \x1B because a hex escape takes in the hex digits that follow,
// and the b or e would become part of it.
TEST_F(ModelStartupTest, ListenerIsBuiltStoppedAndWiredToTheModel) {
    auto model = makeModel();
    ASSERT_NE(model->listener(), nullptr);
    // A bill on disk is not taken while intake is closed.
    model_test::writeFile(settings.pathsConfig.inputPath,
                          "\x1B"
                          "b^Ttext\r\n\x1B"
                          "e");
    dispatcher.advance(1s);
    EXPECT_TRUE(model_test::exists(settings.pathsConfig.inputPath));
    EXPECT_TRUE(ui.calls().empty());
}

}  // namespace
