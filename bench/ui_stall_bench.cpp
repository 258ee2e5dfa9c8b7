// The longest stall of the user-interface thread while the forms' device calls wait for a slow PPEKK
// (every answer 2 s late): the calls through the form layer's waiter, the worst of five runs, beside the
// worst a plain ticker on the same thread saw over as long without any call (what the machine's load
// alone makes), and the same calls made on the thread itself, in the same run. Target: under 50 ms through
// the waiter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Rounds.h"
#include "Scratch.h"
#include "bridge/config/Configuration.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/forms/ModelPort.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/DeviceWait.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/QtDispatcher.h"
#include "ppekk_sim.h"

using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kAnswerDelay = 2s;
constexpr double kTargetMs = 50;

using bench::ScratchFolder;

// The real model and its port on a simulated PPEKK that answers everything 2 s late.
class SlowBridge {
  public:
    SlowBridge() {
        std::filesystem::create_directory(dir_.file("exe"));
        ::setenv(platform::kProgramDirVariable, dir_.file("exe").c_str(), 1);
        auto& c = settings_;
        c.pathsConfig.infoPath = dir_.file("exe");
        c.pathsConfig.debugPath = dir_.file("exe");
        c.listenerType = 0;
        c.use = false;
        c.appDelay = 0;
        c.debug = false;
        qorv_.load();
        qorv_.localhost = false;  // never start a PPEKK
        qorv_.readTimeout = 15000;
        sim_.readyForReceipts();
        sim_.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.1.7");
        sim_.variable("B11", "B11;SN-77;CHDU-2.4;17;4;5;1000;900;8;9;10;11");
        sim_.variable("B31", "B31;31122027");
        client_.reconnect(sim_.address(), 2000);
        port_ = zelvo::forms::zelvoModelFactory(client_)(settings_, [](const zelvo::core::FullInfo&) {});
        sim_.delayAnswers(kAnswerDelay);
    }
    ~SlowBridge() {
        sim_.delayAnswers(0ms);
        port_.reset();
        try {
            client_.reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
    }

    // What the forms ask of the device, each a handler's call: the diagnostic information's reads, the
    // tray's CHDU information.
    void scriptedRun() {
        zelvo::model::ZelvoModel* model = port_->model();
        benchmark::DoNotOptimize(platform::waitForDevice([model] { return model->getPpekkVersion(); }));
        benchmark::DoNotOptimize(
            platform::waitForDevice([model] { return model->getCertificateValidity(); }));
        benchmark::DoNotOptimize(port_->getChduInfo());
    }

  private:
    ScratchFolder dir_{std::filesystem::temp_directory_path(), "zelvo-stall"};
    ppekk::Sim sim_;
    zelvo::config::Configuration settings_;
    QorvConfig qorv_{dir_.file("exe") + "/qorvcfg.ini"};
    QorvClient client_{qorv_};
    std::unique_ptr<zelvo::forms::ModelPort> port_;
};

std::unique_ptr<SlowBridge> bridge;

enum class Calls { throughWaiter, direct, none };

// The longest gap between the ticks of a 5 ms timer on the user-interface thread during the run; without
// calls the run lasts `idle`.
double longestStallMs(Calls calls, double& runSeconds, std::chrono::milliseconds idle = {}) {
    platform::qt::QtDeviceWaiter waiter;
    platform::setDeviceWaiter(calls == Calls::throughWaiter ? &waiter : nullptr);
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    Clock::time_point last = Clock::now();
    Clock::duration worst{};
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worst = std::max(worst, now - last);
        last = now;
    });
    const auto started = Clock::now();
    if (calls == Calls::none) {
        QTimer::singleShot(idle, &loop, &QEventLoop::quit);
    } else {
        QTimer::singleShot(0, [&] {
            bridge->scriptedRun();
            loop.quit();
        });
    }
    tick.start();
    last = Clock::now();
    loop.exec();
    tick.stop();
    worst = std::max(worst, Clock::now() - last);
    platform::setDeviceWaiter(nullptr);
    runSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return std::chrono::duration<double, std::milli>(worst).count();
}

double routedStall = -1, directStall = -1, plainStall = -1;

// Runs through the waiter and runs of a plain ticker as long, taking turns, so that a neighbour's burst
// can fall on either side: each side's worst over every run.
void BM_StallThroughTheWaiter(benchmark::State& state) {
    if (!bridge) bridge = std::make_unique<SlowBridge>();
    std::size_t round = 0;
    std::chrono::milliseconds length{6000};
    for (auto _ : state) {
        double seconds = 0;
        bench::inTurn(
            round++,
            [&] {
                routedStall = std::max(routedStall, longestStallMs(Calls::throughWaiter, seconds));
                length = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
            },
            [&] {
                double idle = 0;
                plainStall = std::max(plainStall, longestStallMs(Calls::none, idle, length));
            });
        state.SetIterationTime(seconds);
    }
    state.counters["longest_stall_ms"] = routedStall;
    state.counters["plain_ticker_ms"] = plainStall;
}

void BM_StallCallingDirectly(benchmark::State& state) {
    if (!bridge) bridge = std::make_unique<SlowBridge>();
    for (auto _ : state) {
        double seconds = 0;
        directStall = std::max(directStall, longestStallMs(Calls::direct, seconds));
        state.SetIterationTime(seconds);
    }
    state.counters["longest_stall_ms"] = directStall;
}

BENCHMARK(BM_StallThroughTheWaiter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallCallingDirectly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::qt::QtDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bridge.reset();
    dispatcher.stop();
    platform::setUiDispatcher(nullptr);
    benchmark::Shutdown();
    if (routedStall >= 0) {
        std::printf(
            "longest user-interface stall, answers %lld ms late: %.1f ms through the waiter (worst of its "
            "runs), "
            "%.1f ms of a plain ticker without calls (baseline), %.1f ms calling directly\n",
            static_cast<long long>(std::chrono::milliseconds(kAnswerDelay).count()), routedStall, plainStall,
            directStall);
        std::printf(
            "user-interface stall through the waiter, the worst of its runs: %.1f ms (under %.0f ms, a plain "
            "ticker's %.1f ms): %s\n",
            routedStall, kTargetMs, plainStall, routedStall < kTargetMs ? "met" : "NOT met");
    }
    return 0;
}
