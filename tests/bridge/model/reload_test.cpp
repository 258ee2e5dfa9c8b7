// Reconfiguration of the running model: saved settings, a rebuilt listener, and a bill in work
// finished first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "ModelTestSupport.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"
#include "bridge/model/ApplicationWindow.h"

namespace {

using namespace std::chrono_literals;
using zelvo::configuration;
using zelvo::lm8200::bll::ApplicationWindow;
using zelvo::lm8200::bll::ZelvoModel;
using zelvo::lm8200::dal::TcpBillListener;
using zelvo::lm8200::dal::TimerBillListener;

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
        configuration.storage =
            std::make_shared<zelvo::FileConfigStorage>(file("exe") + "/config.ini", file("exe"));
        // The device settings stay bound to the folder of the first test that used them.
        const auto qorvFolder = std::filesystem::path(QorvConfig::instance().path()).parent_path();
        if (!std::filesystem::exists(qorvFolder)) {
            std::filesystem::create_directories(qorvFolder);
            createdQorvFolder = qorvFolder;
        }
        configuration.tcpListenerConfig.tcpPort = 0;
    }
    void TearDown() override {
        if (model) model->joinWorker();
        model.reset();
        configuration.storage = nullptr;
        configuration.use = false;
        configuration.listenerType = 0;
        configuration.printerSeqConfig = {};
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
    configuration.listenerType = 1;
    configuration.printerSeqConfig.drawer = "1B 70 00";
    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(); });
    EXPECT_EQ(saved.wait_for(50ms), std::future_status::timeout);
    // Meanwhile a bill that arrives is dropped: no second worker.
    model->onBill(std::make_unique<BufferBillLoader>(std::string(kRefusedBill)));
    ui.releaseStart();
    saved.get();

    EXPECT_EQ(infoCode(), -500);
    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
    // The worker reopened intake for the TCP listener; the reload closed it again.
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
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ReloadTest, ListenerThatCannotBeBuiltLeavesNoneAndCommandOneIsBusyMeanwhile) {
    configuration.use = true;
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
    configuration.tcpListenerConfig.tcpPort = ntohs(address.sin_port);
    configuration.listenerType = 1;

    // While the error is shown the reload still runs: command 1 is answered busy, bills are dropped.
    std::promise<void> shown;
    std::promise<void> goOn;
    auto goOnFuture = goOn.get_future().share();
    ui.onError = [&] {
        shown.set_value();
        goOnFuture.wait();
    };
    auto saved = std::async(std::launch::async, [&] { model->reloadConfiguration(); });
    ASSERT_EQ(shown.get_future().wait_for(5s), std::future_status::ready);
    configuration.listenerType = 0;  // window-message mode as the bridge still runs it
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

TEST_F(ReloadTest, SettingsThatCannotBeStoredKeepTheOldListener) {
    start();
    zelvo::lm8200::dal::IBillListener* old = model->listener();
    configuration.storage = nullptr;
    try {
        model->reloadConfiguration();
        FAIL() << "reload without a settings store";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -999);
    }
    EXPECT_EQ(model->listener(), old);
    EXPECT_FALSE(model->isAccepting());
}

}  // namespace
