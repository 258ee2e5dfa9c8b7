#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IntakeTestSupport.h"
#include "bridge/core/Cp1250Literal.h"
#include "bridge/intake/TimerBillListener.h"
#include "platform/HeadlessDispatcher.h"

namespace {

using namespace std::chrono_literals;
using platform::HeadlessDispatcher;
using zelvo::configuration;
using zelvo::lm8200::dal::TimerBillListener;

class RecordingUi final : public UserInterface {
  public:
    void asyncNotify(const std::string&) override {}
    void notify(const std::string&) override {}
    bool ask(const std::string&) override { return true; }
    void error(std::exception_ptr error) override { errors.push_back(error); }
    bool start() override { return true; }
    void end() override {}
    std::vector<std::exception_ptr> errors;
};

class TimerBillListenerTest : public intake_test::IntakeDirTest {
  protected:
    void SetUp() override {
        IntakeDirTest::SetUp();
        UiLocator::set(&ui);
    }
    void TearDown() override {
        listener.reset();
        UiLocator::set(nullptr);
        IntakeDirTest::TearDown();
    }

    // The owner as the model is: takes the bill, deletes its file, resumes intake.
    void listen(const std::string& prefix = "", bool resume = true) {
        listener = std::make_unique<TimerBillListener>(billPath(), 200, prefix, clock);
        listener->billCallback = [this, resume](std::unique_ptr<IBillLoader> loader) {
            bills.push_back(loader->data());
            static_cast<FileBillLoader&>(*loader).release(false);
            if (resume) listener->start();
        };
        listener->errorCallback = [this](const FmException& e) {
            errors.push_back(std::to_string(e.code()) + " " + e.what());
        };
    }
    std::string billPath() const { return configuration.pathsConfig.inputPath; }
    std::string inFolder(const std::string& name) const { return dir.file("in") + "/" + name; }
    std::string marker() const { return dir.file("exe") + "/terminate"; }
    void ticks(int count) { clock.advance(200ms * count); }

    HeadlessDispatcher clock{HeadlessDispatcher::Clock::manual};
    RecordingUi ui;
    std::unique_ptr<TimerBillListener> listener;
    std::vector<std::string> bills;
    std::vector<std::string> errors;
};

TEST_F(TimerBillListenerTest, BillFileReachesTheCallbackAndPausesIntake) {
    listener = std::make_unique<TimerBillListener>(billPath(), 200, "", clock);
    listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) { bills.push_back(loader->data()); };
    ScratchDir::write(billPath(), "");
    ticks(3);
    EXPECT_TRUE(bills.empty());  // an empty file is not a bill

    ScratchDir::write(billPath(),
                      "\x1b"
                      "b^Q1\x1b"
                      "e");
    ticks(1);
    ASSERT_EQ(bills, std::vector<std::string>{"\x1b"
                                              "b^Q1\x1b"
                                              "e"});
    ticks(10);
    EXPECT_EQ(bills.size(), 1u);  // paused until the owner resumes, the file still there

    listener->start();
    ticks(1);
    EXPECT_EQ(bills.size(), 2u);
}

TEST_F(TimerBillListenerTest, TerminateMarkerIsReportedOnATickWithoutABill) {
    listen();
    ScratchDir::write(billPath(), "bill");
    ScratchDir::write(marker(), "");
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(std::filesystem::exists(marker()));

    ticks(1);
    const std::string text = W1250("Aplikácia ukončená z dôvodu terminate súboru");
    EXPECT_EQ(errors, std::vector<std::string>{"-1103 " + text});
    EXPECT_FALSE(std::filesystem::exists(marker()));

    // Polling goes on after the report.
    ScratchDir::write(billPath(), "next");
    ticks(1);
    EXPECT_EQ(bills.back(), "next");
}

TEST_F(TimerBillListenerTest, MarkerStaysWithoutAnErrorCallback) {
    listener = std::make_unique<TimerBillListener>(billPath(), 200, "", clock);
    ScratchDir::write(marker(), "");
    ticks(2);
    EXPECT_TRUE(std::filesystem::exists(marker()));
}

TEST_F(TimerBillListenerTest, FolderFilesAreHandedOutOneATickInNameOrder) {
    for (const char* name : {"b3.txt", "b1.txt", "B0.txt", "a9.txt", "b2.txt"}) {
        ScratchDir::write(inFolder(name), name);
    }
    std::filesystem::create_directory(inFolder("b0-folder"));
    ScratchDir::write(inFolder("b15-empty.txt"), "");
    listen("b");
    ticks(1);
    EXPECT_EQ(bills, std::vector<std::string>{"b1.txt"});
    // Gone before its turn: skipped without a word.
    std::filesystem::remove(inFolder("b2.txt"));
    // Not listed again until the queue is used up.
    ScratchDir::write(inFolder("b0.txt"), "b0.txt");
    ticks(1);
    EXPECT_EQ(bills.back(), "b3.txt");
    listener->stop();
    ticks(3);
    listener->start();
    ticks(1);
    EXPECT_EQ(bills, (std::vector<std::string>{"b1.txt", "b3.txt", "b0.txt"}));
    EXPECT_TRUE(std::filesystem::exists(inFolder("B0.txt")));
    EXPECT_TRUE(std::filesystem::exists(inFolder("b15-empty.txt")));
}

TEST_F(TimerBillListenerTest, BillDeleteRemovesAWaitingBillAtConstruction) {
    configuration.billDelete = true;
    for (const std::string& content : {std::string("old bill"), std::string()}) {
        ScratchDir::write(billPath(), content);
        listen();
        ticks(2);
        EXPECT_TRUE(bills.empty());
        EXPECT_EQ(std::filesystem::exists(billPath()), content.empty()) << content;
    }
}

TEST_F(TimerBillListenerTest, NextBillWithAnEmptyQueueUsesTheBillFile) {
    listen();
    auto missing = listener->nextBill();
    EXPECT_FALSE(missing->valid());
    ScratchDir::write(billPath(), "bill");
    EXPECT_EQ(listener->nextBill()->data(), "bill");
}

TEST_F(TimerBillListenerTest, ThrowingCallbackNeverGetsTheSameBillTwice) {
    listener = std::make_unique<TimerBillListener>(billPath(), 200, "", clock);
    int calls = 0;
    listener->billCallback = [&](std::unique_ptr<IBillLoader>) {
        ++calls;
        throw FmException(-553, "refused");
    };
    ScratchDir::write(billPath(), "bill");
    ticks(5);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(ui.errors.size(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, -553);
    // The owner resumes when it is ready.
    listener->start();
    ticks(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(TimerBillListenerTest, ThrowingErrorCallbackKeepsPolling) {
    listen();
    listener->errorCallback = [](const FmException&) { throw std::runtime_error("window gone"); };
    ScratchDir::write(marker(), "");
    ticks(1);
    EXPECT_EQ(ui.errors.size(), 1u);
    ScratchDir::write(billPath(), "bill");
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
}

TEST_F(TimerBillListenerTest, StartAndStopFromAnotherThread) {
    listen("", false);
    ScratchDir::write(billPath(), "bill");
    std::thread([&] { listener->stop(); }).join();
    ticks(3);
    EXPECT_TRUE(bills.empty());
    std::thread([&] { listener->start(); }).join();
    ticks(1);
    EXPECT_EQ(bills.size(), 1u);
}

TEST_F(TimerBillListenerTest, DestroyedListenerCancelsItsPendingTick) {
    listen();
    ScratchDir::write(billPath(), "bill");
    listener.reset();
    ticks(3);
    EXPECT_TRUE(bills.empty());
}

}  // namespace
