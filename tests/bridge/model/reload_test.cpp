// Reconfiguration of the running model: saved settings, a rebuilt listener, and a bill in work
// finished first.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "ModelTestSupport.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"
#include "bridge/model/ApplicationWindow.h"
#include "tests/support/Flag.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::device::QorvConfig;

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using zelvo::intake::TcpBillListener;
using zelvo::intake::TimerBillListener;
using zelvo::model::ApplicationWindow;
using zelvo::model::ZelvoModel;

const std::string ESC = "\x1B";
// Refused for its sum: a bill that ends normally without the receipt road.
const std::string kRefusedBill =
    ESC + "b^DChlieb^k" + ESC + "1NNN 10.00\r\n" + ESC + "k 10.02\r\n" + ESC + "e";

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A point-of-sale window that posts commands to the bridge and keeps its replies.
class PosWindow {
  public:
    PosWindow() : endpoint_(ApplicationWindow::instance().bus()) {
        endpoint_.start([this](const platform::WindowMessage& m) {
            std::lock_guard lock(mutex_);
            received_.emplace_back(m.wParam, m.lParam);
            arrived_.notify_all();
        });
    }
    ~PosWindow() { endpoint_.stop(); }
    void send(std::uint32_t message, std::uint32_t w) {
        endpoint_.post(ApplicationWindow::instance().handle(), message, w, endpoint_.handle());
    }
    Pairs replies(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 5s, [&] { return received_.size() >= count; });
        return received_;
    }

  private:
    platform::WindowEndpoint endpoint_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    Pairs received_;
};

class ReloadTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.storage =
            std::make_shared<zelvo::config::FileConfigStorage>(file("exe") + "/config.ini", file("exe"));
        // The device settings stay bound to the folder of the first test that used them.
        const auto qorvFolder = std::filesystem::path(qorv().path()).parent_path();
        if (!std::filesystem::exists(qorvFolder)) {
            std::filesystem::create_directories(qorvFolder);
            createdQorvFolder = qorvFolder;
        }
        settings.tcpListenerConfig.tcpPort = 0;
    }
    void TearDown() override {
        if (model) model->joinWorker();
        model.reset();
        if (!createdQorvFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(createdQorvFolder, ignored);
        }
        ModelSimTest::TearDown();
    }
    ZelvoModel& start() {
        model = makeModel();
        model->setListening(true);
        return *model;
    }
    std::int16_t infoCode() const { return static_cast<std::int16_t>(std::stoi(infoText())); }

    std::unique_ptr<ZelvoModel> model;
    std::filesystem::path createdQorvFolder;
};

TEST_F(ReloadTest, BillInWorkIsFinishedFirstAndTheNewSettingsApply) {
    start();
    ASSERT_NE(dynamic_cast<TimerBillListener*>(model->listener()), nullptr);
    ui.holdStart = true;
    model->onBill(std::make_unique<BufferBillLoader>(std::string(kRefusedBill)));
    ASSERT_TRUE(ui.waitFor("start", 5s));

    const std::string oldDrawer = *model->getPrinterSequences().find('Z');
    settings.listenerType = 1;
    settings.printerSeqConfig.drawer = "1B 70 00";
    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(settings); });
    EXPECT_EQ(saved.wait_for(50ms), std::future_status::timeout);
    // Meanwhile a bill that arrives is dropped: no second worker.
    model->onBill(std::make_unique<BufferBillLoader>(std::string(kRefusedBill)));
    ui.releaseStart();
    saved.get();

    EXPECT_EQ(infoCode(), -500);
    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
    // The worker ended during the reload: intake stays closed until the caller opens it.
    EXPECT_FALSE(model->isAccepting());
    auto* tcp = dynamic_cast<TcpBillListener*>(model->listener());
    ASSERT_NE(tcp, nullptr);
    EXPECT_NE(model_test::readFile(file("exe") + "/config.ini").find("type=1"), std::string::npos);
    const std::string* drawer = model->getPrinterSequences().find('Z');
    ASSERT_NE(drawer, nullptr);
    EXPECT_NE(*drawer, oldDrawer);
    // Bills come in once listening is switched on again.
    model->setListening(true);
    EXPECT_TRUE(model->isAccepting());
    // Only the bill's own refusal is logged: the reload itself fails nothing.
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-500});
}

TEST_F(ReloadTest, NewSettingsTakeOverOnlyOnceTheBillInWorkHasEndedAndBeforeTheWrite) {
    start();
    ui.holdStart = true;
    model->onBill(std::make_unique<BufferBillLoader>(std::string(kRefusedBill)));
    ASSERT_TRUE(ui.waitFor("start", 5s));

    const std::string oldDrawer = *model->getPrinterSequences().find('Z');
    settings.listenerType = 1;
    settings.printerSeqConfig.drawer = "1B 70 00";
    std::atomic<bool> copied{false};
    std::int16_t codeAtCopy = 0;
    bool acceptingAtCopy = true;
    int typeAtCopy = 0;
    auto saved = std::async(std::launch::async, [&] {
        model->reloadConfiguration(settings, [&](zelvo::device::QorvConfig&) {
            codeAtCopy = infoCode();
            acceptingAtCopy = model->isAccepting();
            typeAtCopy = model->settings().listenerType;
            copied = true;
        });
    });
    EXPECT_EQ(saved.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(copied);
    EXPECT_EQ(model->settings().listenerType, 0);  // the bill in work runs on the old settings
    ui.releaseStart();
    saved.get();

    EXPECT_EQ(codeAtCopy, -500);  // the bill in work ended on the old settings
    EXPECT_FALSE(acceptingAtCopy);
    EXPECT_EQ(typeAtCopy, 1);  // already the new settings when the device client's are put in place
    EXPECT_NE(model_test::readFile(file("exe") + "/config.ini").find("type=1"), std::string::npos);
    EXPECT_NE(dynamic_cast<TcpBillListener*>(model->listener()), nullptr);
    EXPECT_NE(*model->getPrinterSequences().find('Z'), oldDrawer);
}

// The caller copied the settings before the model changed what it keeps itself: the test mode, the VAT
// rates the device took and the identity header stay the model's, and reach config.ini so.
TEST_F(ReloadTest, WhatTheModelKeepsItselfOutlivesAnOlderCopy) {
    start();
    zelvo::config::Configuration next = model->settings();
    next.outWidth = 33;
    model->setTestMode(true);
    model->settings().vatRates = {23, 19, 5, 0, 0};
    model->settings().identHeader = "FIRMA s.r.o.";
    model->reloadConfiguration(next);

    EXPECT_TRUE(model->settings().testMode);
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{23, 19, 5, 0, 0}));
    EXPECT_EQ(model->settings().identHeader, "FIRMA s.r.o.");
    EXPECT_EQ(model->settings().outWidth, 33);
    const std::string ini = model_test::readFile(file("exe") + "/config.ini");
    EXPECT_NE(ini.find("DPH1=23"), std::string::npos) << ini;
    EXPECT_NE(ini.find("outWidth=33"), std::string::npos) << ini;
}

TEST_F(ReloadTest, ListenerThatCannotBeBuiltLeavesNoneAndCommandOneIsBusyMeanwhile) {
    settings.use = true;
    start();
    PosWindow pos;
    pos.send(model->getWindowMessageId(), 0);
    ASSERT_EQ(pos.replies(1).size(), 1u);

    // A port another program holds.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    settings.tcpListenerConfig.tcpPort = ntohs(address.sin_port);
    settings.listenerType = 1;

    // While the error is shown the reload still runs: command 1 is answered busy, bills are dropped.
    std::promise<void> shown;
    std::promise<void> goOn;
    auto goOnFuture = goOn.get_future().share();
    ui.onError = [&] {
        shown.set_value();
        goOnFuture.wait();
    };
    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(settings); });
    ASSERT_EQ(shown.get_future().wait_for(5s), std::future_status::ready);
    model->settings().listenerType = 0;  // window-message mode as the bridge still runs it
    pos.send(model->getWindowMessageId(), 1);
    EXPECT_EQ(pos.replies(2), (Pairs{{0, 0}, {1, 2}}));
    // Even with intake open (as the test opens it) the bill is dropped while the reload runs.
    model->acceptNextBill();
    model->onBill(std::make_unique<BufferBillLoader>(std::string(kRefusedBill)));
    goOn.set_value();
    saved.get();
    ::close(holder);

    EXPECT_EQ(model->listener(), nullptr);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-1110});
    const auto calls = ui.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("error -1110", 0), 0u) << calls[0];
    // Without a listener command 1 still runs the worker, which answers the empty bill.
    model->setListening(false);
    pos.send(model->getWindowMessageId(), 1);
    EXPECT_EQ(pos.replies(3), (Pairs{{0, 0}, {1, 2}, {1, 3}}));
}

// A point-of-sale client on the TCP channel.
class TcpClient {
  public:
    explicit TcpClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TcpClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Up to `count` bytes, fewer when the bridge closes or `limit` passes.
    std::string receive(std::size_t count, std::chrono::milliseconds limit) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < count) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
            char chunk[256];
            const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - got.size()), 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
    // True when the bridge ends the connection within `limit` without sending anything.
    bool closedWithoutAnswer(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
        char byte;
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Keeps whether onBill took each bill the listener read.
class TakenBills {
  public:
    void watch(ZelvoModel& model) {
        model.listener()->billCallback = [this, &model](std::unique_ptr<IBillLoader> bill) {
            const bool taken = model.onBill(std::move(bill));
            std::lock_guard lock(mutex_);
            taken_.push_back(taken);
            changed_.notify_all();
        };
    }
    std::vector<bool> waitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return taken_.size() >= count; });
        return taken_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> taken_;
};

TEST_F(ReloadTest, BillWaitingOnTheTcpChannelIsNeverReadAndDroppedDuringAReload) {
    useOpenTcpListener();
    // The worker's last step then logs its reply into debug_msg.txt, here a pipe nobody reads yet:
    // the worker stays there, after it has decided about intake, until the test reads.
    settings.use = true;
    settings.debug = true;
    const std::string messages = file("debug") + "/debug_msg.txt";
    ASSERT_EQ(::mkfifo(messages.c_str(), 0600), 0);
    start();
    TakenBills taken;
    taken.watch(*model);
    auto* tcp = dynamic_cast<TcpBillListener*>(model->listener());
    ASSERT_NE(tcp, nullptr);
    TcpClient pos(tcp->port());
    ASSERT_TRUE(pos.connected());

    ui.holdStart = true;
    ASSERT_TRUE(pos.send(kRefusedBill));
    ASSERT_EQ(taken.waitFor(1), std::vector<bool>{true});
    ASSERT_TRUE(ui.waitFor("start", 5s));
    // The next bill waits in the connection while the first is in work.
    ASSERT_TRUE(pos.send(kRefusedBill));

    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(settings); });
    EXPECT_EQ(saved.wait_for(50ms), std::future_status::timeout);
    ui.releaseStart();
    ASSERT_TRUE(ui.waitFor("end", 5s));
    // A listener started again now would read the waiting bill within its idle pause (25 ms).
    EXPECT_EQ(taken.waitFor(2, 250ms), std::vector<bool>{true});
    const int reader = ::open(messages.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    saved.get();
    ::close(reader);
    EXPECT_EQ(infoCode(), -500);

    // The waiting bill was never read: the old connection ended with nothing taken from it.
    EXPECT_EQ(taken.waitFor(2, 0ms), std::vector<bool>{true});
    EXPECT_TRUE(pos.closedWithoutAnswer(5s));
    EXPECT_FALSE(model->isAccepting());

    // Sent again on the new listener once listening is on, it is taken.
    model->settings().debug = false;
    model->setListening(true);
    TakenBills again;
    again.watch(*model);
    auto* rebuilt = dynamic_cast<TcpBillListener*>(model->listener());
    ASSERT_NE(rebuilt, nullptr);
    TcpClient next(rebuilt->port());
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.send(kRefusedBill));
    EXPECT_EQ(again.waitFor(1), std::vector<bool>{true});
    model->joinWorker();
    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 2);
}

TEST_F(ReloadTest, BillBeingReadWhenAReloadStartsIsReadWholeAndAnswered) {
    useOpenTcpListener();
    settings.tcpListenerConfig.tcpReadTimeout = 30000;  // the half-sent bill waits for the test
    start();
    auto* tcp = dynamic_cast<TcpBillListener*>(model->listener());
    ASSERT_NE(tcp, nullptr);
    Flag begun;
    Flag drainWaits;
    tcp->readBegun = [&] { begun.raise(); };
    tcp->drainWaits = [&] { drainWaits.raise(); };
    TcpClient pos(tcp->port());
    ASSERT_TRUE(pos.connected());
    const std::string query = ESC + "i" + ESC + "e";  // answered on the channel: the device type
    ASSERT_TRUE(pos.send(query.substr(0, 2)));
    ASSERT_TRUE(begun.waitFor(5s));

    // The reload stops intake while the bill is half read; the rest arrives after.
    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(settings); });
    ASSERT_TRUE(drainWaits.waitFor(5s));
    ASSERT_TRUE(pos.send(query.substr(2)));
    EXPECT_EQ(pos.receive(8, 5s), "LM710090");
    ASSERT_EQ(saved.wait_for(5s), std::future_status::ready);
    saved.get();

    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
    // Then the old connection ends, and intake stays closed for the caller to switch on.
    EXPECT_TRUE(pos.closedWithoutAnswer(5s));
    EXPECT_FALSE(model->isAccepting());
    EXPECT_NE(dynamic_cast<TcpBillListener*>(model->listener()), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ReloadTest, SettingsThatCannotBeStoredKeepTheOldListener) {
    start();
    zelvo::intake::IBillListener* old = model->listener();
    settings.storage = nullptr;
    try {
        model->reloadConfiguration(settings);
        FAIL() << "reload without a settings store";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -999);
    }
    EXPECT_EQ(model->listener(), old);
    EXPECT_FALSE(model->isAccepting());
}

}  // namespace
