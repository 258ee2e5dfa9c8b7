// One receipt through the bridge (bill file in, info.txt out) against an instant simulated PPEKK, beside
// the device exchanges alone: the same KovlinkDLL calls the receipt makes, recorded once and replayed
// straight through the library against the same PPEKK. Each iteration times both, one after the other.
// The program folder with sales.db is made under TMPDIR: on a disk, the flushes of the sales.db commits
// and of info.txt weigh most; TMPDIR=/dev/shm leaves the bridge's own work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "bridge/bill/BillLoader.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/Locator.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/ZelvoModel.h"
#include "kovlink/KovlinkDLL.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"

using zelvo::lm8200::bll::ZelvoModel;
using Clock = std::chrono::steady_clock;

namespace {

// A sale of five items with a return, a discount, a seller id, a reverse-charge line and change, in
// Windows-1250 as a point-of-sale program writes it.
const std::string kBill =
    "POS 1.2 header\r\n"
    "\x1b"
    "bPredaj\xf2"
    "a \x8elt\xfd k\xf4\xf2\r\n"
    "^DChlieb tmav\xfd^k^J1,20^k^Q2,000^k^Mks^k\r\n"
    "\x1b"
    "1NNN 2,40\r\n"
    "^DMlieko^k^J0,89^k^Q-1^k^Ml^k^RO-E2A1B3C4D5E6F7A8B9C0D1E2F3A4B5C6D7E8F^k\r\n"
    "\x1b"
    "4ANN 0\r\n"
    "^DZ\xbe"
    "ava^k\x1b"
    "4BNN 0,20\r\n"
    "^DKniha^k^J10^k^Q1^k^Mks^k^S1SK2020123456^k\r\n"
    "\x1b"
    "2NNN 10,00\r\n"
    "^DSlu\x9e"
    "ba PDP^k^J5^k^Q1^k^Mh^k\x1b"
    "3NNP 5,00\r\n"
    "^B\xcf"
    "akujeme za n\xe1kup^N\r\n"
    "\x1b"
    "k 16,31 EUR\r\n"
    "\x1b"
    "P1 20,00\r\n"
    "\x1b"
    "P1 -3,69\r\n"
    "Dovidenia\r\n"
    "\x1b"
    "e";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the last line logged: the road logs only on failure.
class LastLineLog final : public Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        std::lock_guard lock(mutex_);
        last_ = std::to_string(code) + " " + text;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(last_, {});
    }

  private:
    std::mutex mutex_;
    std::string last_;
};

// ---- recording the receipt's library calls and replaying them ----

// What a replay needs beyond the recorded arguments: fresh result objects for the recorded ones, and
// room for answers written into a caller's buffer.
struct ReplayState {
    std::unordered_map<KovlinkResultObject, KovlinkResultObject> objects;
    std::vector<char> buffer = std::vector<char>(std::size_t{1} << 20);
    int mismatches = 0;  // results that differ from the recorded ones
};

// One argument as the replay passes it again.
template <typename T>
struct Kept {
    static_assert(std::is_arithmetic_v<T>, "an argument type the replay does not know");
    explicit Kept(T v) : value(v) {}
    T get(ReplayState&) const { return value; }
    T value;
};
template <>
struct Kept<const char*> {
    explicit Kept(const char* s) {
        if (s) text = s;
    }
    const char* get(ReplayState&) const { return text ? text->c_str() : nullptr; }
    std::optional<std::string> text;
};
template <>
struct Kept<char*> {  // an answer buffer: the size argument that follows it is far below the replay's
    explicit Kept(char*) {}
    char* get(ReplayState& state) const { return state.buffer.data(); }
};
template <>
struct Kept<KovlinkResultObject> {
    explicit Kept(KovlinkResultObject h) : handle(h) {}
    KovlinkResultObject get(ReplayState& state) const {
        const auto it = state.objects.find(handle);
        return it == state.objects.end() ? handle : it->second;
    }
    KovlinkResultObject handle;
};

using Step = std::function<void(ReplayState&)>;

struct Recording {
    std::vector<std::string> names;
    std::vector<Step> steps;
};

// A table of the device client's exports that calls the library and, while on, keeps each call.
class Recorder {
  public:
    Recorder() {
#define RECORD_EXPORT(name) table_.name = wrap(#name, &::name);
        QORV_KOVLINK_EXPORTS(RECORD_EXPORT)
#undef RECORD_EXPORT
    }
    const Qorv::KovlinkTable& table() const { return table_; }
    Recording take() {
        std::lock_guard lock(mutex_);
        return std::exchange(recording_, {});
    }

  private:
    template <typename R, typename... A>
    std::function<R(A...)> wrap(const char* name, R (*function)(A...)) {
        return [this, name, function](A... args) -> R {
            auto kept = std::make_tuple(Kept<A>(args)...);
            if constexpr (std::is_void_v<R>) {
                function(args...);
                keep(name, [function, kept](ReplayState& s) {
                    std::apply([&](const auto&... k) { function(k.get(s)...); }, kept);
                });
            } else {
                const R result = function(args...);
                keep(name, [function, kept, result](ReplayState& s) {
                    const R again = std::apply([&](const auto&... k) { return function(k.get(s)...); }, kept);
                    if constexpr (std::is_same_v<R, KovlinkResultObject>) {
                        s.objects[result] = again;
                    } else if constexpr (std::is_arithmetic_v<R>) {
                        if (again != result) ++s.mismatches;
                    } else {
                        benchmark::DoNotOptimize(again);
                    }
                });
                return result;
            }
        };
    }
    void keep(const char* name, Step step) {
        std::lock_guard lock(mutex_);
        recording_.names.emplace_back(name);
        recording_.steps.push_back(std::move(step));
    }

    Qorv::KovlinkTable table_;
    std::mutex mutex_;
    Recording recording_;
};

// ---- the bridge on a scratch program folder and the simulated PPEKK ----

// Removed with everything in it, also when setting up the bench fails half-way.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelvo-receipt-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class Bench {
  public:
    Bench() {
        for (const char* sub : {"exe", "in"}) std::filesystem::create_directory(file(sub));
        ::setenv(platform::kProgramDirVariable, file("exe").c_str(), 1);
        // The bus makes its own folder, private to the user.
        ::setenv(platform::kBusDirVariable, file("wm").c_str(), 1);
        // The library's call log stays on, as in the running bridge, but in the scratch folder.
        setLogginOn(file("fmlog.txt").c_str());

        auto& c = zelvo::configuration;
        c.pathsConfig.infoPath = file("exe");
        c.pathsConfig.debugPath = file("exe");
        c.pathsConfig.outPath = file("exe") + "/zurnal.txt";
        c.pathsConfig.inputPath = billPath();
        c.idApp = "KV8200S";
        c.idMessage = "KV8200";
        c.use = false;
        c.listenerType = 0;
        c.timerListenerConfig.interval = 100;
        c.appDelay = 0;
        c.accessControl = false;
        c.debug = false;
        c.deleteControl = false;
        c.billRelease = false;
        c.calcSum = false;
        c.testMode = false;
        c.saveToJournal = true;
        c.billCopy = false;
        c.emailConfig = {};
        c.outWidth = 40;
        c.vatRates = {20, 10, 0, 0, 0};
        LogLocator::set(&log_);
        platform::setUiDispatcher(&dispatcher_);

        auto& qorv = QorvConfig::instance();
        qorv.localhost = false;  // never start a PPEKK
        qorv.readTimeout = 15000;
        ready();
        QorvClient::instance().reconnect(sim_.address(), 2000);

        model_ = std::make_unique<ZelvoModel>([](const zelvo::lm8200::be::FullInfo&) {});
        model_->openSalesDatabase();
        model_->setListening(true);
    }

    ~Bench() {
        model_.reset();
        try {
            // A closed port: the failed reopen leaves the client without a link to the simulator.
            QorvClient::instance().reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
        zelvo::lm8200::bll::ApplicationWindow::instance().stopReceiving();
        platform::setUiDispatcher(nullptr);
        LogLocator::set(nullptr);
        setLogginOff();
    }

    // A ready PPEKK with a CHDU that registers every receipt; forgets what it received.
    void ready() {
        sim_.clear();
        sim_.readyForReceipts();
        sim_.answer(0x93, "POKLADNICNY DOKLAD\r\nPolozky podla bloku\r\nSPOLU EUR\r\n");
    }

    // The point-of-sale program's part, not timed: the bill written beside its name and renamed.
    void dropBill() {
        const std::string temporary = file("in/.blocek.tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << kBill;
        }
        std::filesystem::rename(temporary, billPath());
    }

    // The bridge's part: the listener's loader takes the file, the worker runs the bill road, and
    // the status is in info.txt when the worker ends.
    void runReceipt() {
        model_->onBill(std::make_unique<FileBillLoader>(billPath()));
        model_->joinWorker();
    }

    // Empty when the receipt went through: registered, status 1 in info.txt, the bill file gone.
    std::string failure() {
        const std::string info = readFile(file("exe") + "/info.txt");
        std::string why;
        if (info.rfind("1\r\n", 0) != 0) why = "info.txt: " + info.substr(0, info.find('\r'));
        if (std::filesystem::exists(billPath())) why += " bill file left";
        const std::string logged = log_.take();
        if (!why.empty() && !logged.empty()) why += " (" + logged + ")";
        return why;
    }

    // The calls of one warm receipt (the tender names are cached after the first one).
    Recording record(Recorder& recorder) {
        Qorv::setKovlinkTable(&recorder.table());
        dropBill();
        runReceipt();
        Qorv::setKovlinkTable(nullptr);
        return recorder.take();
    }

    std::size_t commandsReceived() const { return sim_.commands().size(); }
    // The frames the simulator received from the `from`th on.
    std::vector<std::string> framesSince(std::size_t from) const {
        std::vector<std::string> frames;
        const auto commands = sim_.commands();
        for (std::size_t i = from; i < commands.size(); ++i) frames.push_back(commands[i].frame);
        return frames;
    }

  private:
    std::string file(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string billPath() const { return file("in/blocek.txt"); }

    ScratchFolder dir_;
    LastLineLog log_;
    // Timers never fall due: bills are handed to the model here, not found by the listener.
    platform::HeadlessDispatcher dispatcher_{platform::HeadlessDispatcher::Clock::manual};
    ppekk::Sim sim_;
    std::unique_ptr<ZelvoModel> model_;
};

Bench* bench = nullptr;

// Per-iteration seconds of every run, for the summary after the benchmarks.
std::vector<double> receiptSamples, exchangeSamples;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Receipt(benchmark::State& state) {
    Recorder recorder;
    bench->dropBill();
    bench->runReceipt();  // warm: caches filled, sales.db open
    std::string why = bench->failure();
    if (!why.empty()) {
        state.SkipWithError(("warm-up receipt failed: " + why).c_str());
        return;
    }
    const std::size_t before = bench->commandsReceived();
    const Recording recording = bench->record(recorder);
    const std::vector<std::string> frames = bench->framesSince(before);
    if (!(why = bench->failure()).empty()) {
        state.SkipWithError(("recorded receipt failed: " + why).c_str());
        return;
    }
    // The replay must put the very same frames on the wire.
    ReplayState replay;
    const std::size_t replayFrom = bench->commandsReceived();
    for (const Step& step : recording.steps) step(replay);
    if (replay.mismatches != 0 || bench->framesSince(replayFrom) != frames) {
        state.SkipWithError("the replay does not repeat the receipt's exchanges");
        return;
    }

    double receiptTotal = 0, exchangeTotal = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        bench->dropBill();
        const auto t0 = Clock::now();
        bench->runReceipt();
        const auto t1 = Clock::now();
        if (!(why = bench->failure()).empty()) {
            state.SkipWithError(("receipt failed: " + why).c_str());
            break;
        }
        const auto t2 = Clock::now();
        for (const Step& step : recording.steps) step(replay);
        const auto t3 = Clock::now();
        if (replay.mismatches != 0) {
            state.SkipWithError("a replayed call answered otherwise than in the receipt");
            break;
        }
        const double receipt = seconds(t1 - t0), exchanges = seconds(t3 - t2);
        state.SetIterationTime(receipt);
        receiptTotal += receipt;
        exchangeTotal += exchanges;
        receiptSamples.push_back(receipt);
        exchangeSamples.push_back(exchanges);
        // The simulator keeps every frame: forget them now and then, outside the timed parts.
        if (++n % 500 == 0) bench->ready();
    }
    using benchmark::Counter;
    state.counters["exchanges"] = Counter(exchangeTotal, Counter::kAvgIterations);
    state.counters["added"] = Counter(receiptTotal - exchangeTotal, Counter::kAvgIterations);
    state.counters["added/exch"] = exchangeTotal > 0 ? (receiptTotal - exchangeTotal) / exchangeTotal : 0;
    state.counters["calls"] = static_cast<double>(recording.steps.size());
    state.counters["frames"] = static_cast<double>(frames.size());
}

BENCHMARK(BM_Receipt)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    try {
        Bench environment;
        bench = &environment;
        benchmark::RunSpecifiedBenchmarks();
        bench = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "receipt bench: %s\n", e.what());
        rc = 1;
    }
    if (!receiptSamples.empty()) {
        std::vector<double> added(receiptSamples.size());
        for (std::size_t i = 0; i < added.size(); ++i) added[i] = receiptSamples[i] - exchangeSamples[i];
        const double r = median(receiptSamples), e = median(exchangeSamples), a = median(added);
        std::printf(
            "\nmedian of %zu receipts: receipt %.1f us, exchanges alone %.1f us, bridge adds %.1f us "
            "(%.2f of the exchanges): target %s\n",
            receiptSamples.size(), r * 1e6, e * 1e6, a * 1e6, e > 0 ? a / e : 0.0,
            a <= e ? "met" : "not met");
    }
    benchmark::Shutdown();
    return rc;
}
