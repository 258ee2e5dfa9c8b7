// The point of sale's waits on the bridge, against the RX7100N program (headless) and an instant
// simulated PPEKK, with the settings' defaults (LAN_REPEAT 400, LAN_INFO and LAN_DC 8000):
// - a receipt printed from the sales screen: the time its link spends waiting, beside the bridge's own
//   time for the bills it handed over (each from the bill's appearing to its answer's), in the same round;
// - kv_desk_7100 started with the sales screen opening at start, from the start to the screen taking
//   input, over 100,000 stock cards and a year of sales beside the same over 1,000 cards, in alternating
//   rounds.
// Targets: the receipt's waiting and the cashier's whole wait at most 1.5 times the bridge's; the screen
// usable within 1 s in nine starts of ten.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PosShop.h"
#include "Rounds.h"
#include "Scratch.h"
#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"
#include "pos/data/SalesTable.h"
#include "pos/data/StockTable.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "ppekk_sim.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTitle = "KV8200S";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <class Done>
bool waitFor(Done&& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Starts `path` with `vars` before this process's environment; -1 when it cannot.
pid_t spawn(const std::string& path, std::vector<std::string> vars, const std::string& output) {
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The moments bills and answers appear in the shared folder, seen by a thread of its own. Where the bench
// is pinned to some CPUs, the thread runs on the others: on the bench's CPU a bill's appearing also wakes
// the bridge, which would often answer it before this thread read the event, so that the bill was stamped
// late and the bridge's time came out short.
class FolderClock {
  public:
    explicit FolderClock(const std::string& folder) : dir_(folder) {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            throw std::runtime_error("no watch on " + folder);
        thread_ = std::thread([this] { run(); });
    }
    ~FolderClock() {
        stop_ = true;
        writeFile(dir_ + "/.stop", "");  // wakes the thread's read
        std::filesystem::remove(dir_ + "/.stop");
        thread_.join();
        ::close(fd_);
    }
    std::size_t mark() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    // The bridge's time for the bills that appeared from `from` on: each from its appearing to the last
    // answer before the next bill.
    double bridgeSeconds(std::size_t from) {
        std::lock_guard lock(mutex_);
        double total = 0;
        for (std::size_t i = from; i < seen_.size(); ++i) {
            if (seen_[i].name != "blocek.txt") continue;
            Clock::time_point answered{};
            for (std::size_t j = i + 1; j < seen_.size() && seen_[j].name != "blocek.txt"; ++j) {
                if (seen_[j].name == "info.txt" || seen_[j].name == "Fm_sts.bin") answered = seen_[j].at;
            }
            if (answered != Clock::time_point{}) total += bench::secondsOf(answered - seen_[i].at);
        }
        return total;
    }

  private:
    struct Seen {
        std::string name;
        Clock::time_point at;
    };
    void run() {
        cpu_set_t pinned, others;
        CPU_ZERO(&others);
        if (::sched_getaffinity(0, sizeof pinned, &pinned) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE && cpu < ::get_nprocs(); ++cpu) {
                if (!CPU_ISSET(cpu, &pinned)) CPU_SET(cpu, &others);
            }
        }
        if (CPU_COUNT(&others) > 0) ::sched_setaffinity(0, sizeof others, &others);
        alignas(inotify_event) char buffer[4096];
        while (!stop_) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            const auto now = Clock::now();
            if (n <= 0) continue;
            std::lock_guard lock(mutex_);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_MOVED_TO)) seen_.push_back({event->name, now});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_ = -1;
    std::string dir_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

// The link's waits, timed.
class TimedWaiter final : public pos::core::Waiter {
  public:
    void wait(std::chrono::milliseconds duration) override {
        ++waits;
        waited += bench::timed([&] { steady_.wait(duration); });
    }
    bool wait_until(std::chrono::milliseconds most, pos::core::Wakeup& wake,
                    const std::function<bool()>& ready) override {
        ++waits;
        bool done = false;
        waited += bench::timed([&] { done = steady_.wait_until(most, wake, ready); });
        return done;
    }
    double waited = 0;
    int waits = 0;

  private:
    pos::core::SteadyWaiter steady_;
};

// RX7100N on a scratch program folder whose folder "shared" is the point of sale's link folder.
class Bridge {
  public:
    Bridge() : dir_(std::filesystem::temp_directory_path(), "zelvo-link-bench") {
        std::filesystem::create_directory(dir_.file("shared"));
        sim_.readyForReceipts();
        sim_.answer(0x93, "POKLADNICNY DOKLAD\r\n");
        sim_.variable("B31", "B31;31122099");
        // The VAT rates of config.ini's defaults: the bridge reads them from the PPEKK at the till's start.
        const char* rates[] = {"20", "10", "0", "0", "0"};
        for (int i = 0; i < 5; ++i)
            sim_.variable(std::to_string(121 + i), std::to_string(121 + i) + ";" + rates[i]);
        writeFile(dir_.file("qorvcfg.ini"),
                  "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" + sim_.address() +
                      "\r\nlocalhost=0\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                      "[PPEKK]\r\nstartupDelay=0\r\n");
        writeFile(dir_.file("config.ini"),
                  "[GENERAL]\r\nappDelay=0\r\nsaveToJournal=1\r\n[PATHS]\r\ninfoPath=" + shared() +
                      "\r\noutPath=" + dir_.file("zurnal.txt") + "\r\ninputPath=" + shared() +
                      "/blocek.txt\r\n[LISTENER]\r\ntype=0\r\n[MESSAGES]\r\nuse=0\r\n"
                      "idApp=" +
                      kTitle + "\r\n");
        ::setenv(platform::kBusDirVariable, dir_.file("bus").c_str(), 1);
        pid_ = spawn(
            RX7100N_PATH,
            {"ZELVO_PROGRAM_DIR=" + dir_.path(), "ZELVO_WM_DIR=" + dir_.file("bus"), "ZELVO_HEADLESS=1"},
            dir_.file("console.txt"));
        if (!waitFor(
                [&] {
                    return readFile(dir_.file("console.txt")).find("RX7100N running") != std::string::npos;
                },
                30s))
            throw std::runtime_error("RX7100N did not start: " + readFile(dir_.file("console.txt")));
    }
    ~Bridge() { end(pid_); }
    std::string shared() const { return dir_.file("shared"); }
    std::string bus() const { return dir_.file("bus"); }
    std::string console() const { return readFile(dir_.file("console.txt")); }

  private:
    bench::ScratchFolder dir_;
    ppekk::Sim sim_;
    pid_t pid_ = -1;
};

Bridge& bridge() {
    static Bridge running;
    return running;
}

std::string settingsText(const std::string& shared, const std::string& extra) {
    return "[CONFIG]\r\nKV_DESK=" + shared + "/blocek.txt\r\nRXW=" + kTitle + "\r\n" + extra;
}

constexpr int kCards = 100000;

// A receipt of one row printed from the sales screen over a price list of 100,000 cards, paid in cash
// without the payment dialog: the time its link spends waiting, and the cashier's whole wait from F12 to
// the item field taking input again (the window takes none while the link waits, and the field gets the
// focus back when it is done), each beside the bridge's own time for the bills handed over. The rows'
// marking runs after the print's handler, as the next event; its time is told beside.
void BM_Receipt(benchmark::State& state) {
    Bridge& b = bridge();
    bench::ScratchFolder pos(std::filesystem::temp_directory_path(), "zelvo-link-pos");
    std::filesystem::create_directory(pos.file("cennik"));
    writeFile(pos.file("cennik/pokladna.ini"), settingsText(b.shared(), ""));
    pos::core::TSLM7100 main;
    bench::SilentBoxes boxes;
    TimedWaiter waiter;
    main.app_dir = pos.path();
    main.path_info = b.shared();
    main.load_ini();
    main.manager.err_file = 0;
    main.boxes = &boxes;
    main.waiter = &waiter;
    pos::data::TDM dm{main};
    dm.DataModuleCreate();
    if (pos::data::create_stock_table(dm, boxes) != 1) {
        state.SkipWithError("no stock table");
        return;
    }
    {
        pos::data::SalesTable made(dm, boxes);
        made.open_sales_table();
        bench::fillShop(dm, kCards, 0, 2026);
    }
    bench::QuietView view;
    pos::forms::SalesScreenPresenter screen(main, dm, view, boxes);
    screen.FormCreate();
    screen.FormShow();
    main.settings.show_payment = 0;
    // What the print leaves to run after its handler, as the window's event loop runs it: before any
    // later input, once the item field has the focus back.
    std::vector<std::function<void()>> afterHandler;
    screen.after_handler = [&](std::function<void()> task) { afterHandler.push_back(std::move(task)); };
    FolderClock folder(b.shared());
    pos::data::SalesTable sales(dm, boxes);
    for (auto _ : state) {
        pos::data::SalesRow bread;
        bread.kod = "100";
        bread.nazov = "Chlieb";
        bread.mj = "ks";
        bread.pocet = 2;
        bread.jc = 1.20;
        bread.cena_int = 240;
        bread.du = 1;
        bread.doklad = main.doc_info.number + 1;
        bread.moment = std::time(nullptr);
        sales.add_row(bread);
        screen.filter_open_document();
        screen.recalc_total();
        const std::int32_t before = main.doc_info.number;
        const std::size_t from = folder.mark();
        waiter.waited = 0;
        waiter.waits = 0;
        double entered = 0;
        const double whole = bench::timed([&] {
            screen.action_armed = true;  // F12 arms the print as it presses it
            screen.BitBtn_tlacClick();
            // The window gives the focus back to its field once the link stops waiting.
            if (waiter.waits > 0) entered = bench::timed([&] { screen.Enter(view.focused); });
        });
        const double booked = bench::timed([&] {
            for (auto& task : afterHandler) task();
            afterHandler.clear();
        });
        if (main.doc_info.number == before || main.doc_info.number < 0) {
            state.SkipWithError("the receipt was not registered");
            break;
        }
        // The last answer's event may still be on its way to the clock's thread.
        std::this_thread::sleep_for(5ms);
        const double bridgeTime = folder.bridgeSeconds(from);
        state.SetIterationTime(waiter.waited);
        bench::keep("receipt", waiter.waited / bridgeTime);
        bench::keep("receipt ms", waiter.waited * 1e3);
        bench::keep("receipt bridge ms", bridgeTime * 1e3);
        bench::keep("receipt whole", whole / bridgeTime);
        bench::keep("receipt whole ms", whole * 1e3);
        bench::keep("receipt entered ms", entered * 1e3);
        bench::keep("receipt booked ms", booked * 1e3);
    }
}

// A program folder of kv_desk_7100 whose price list holds `cards` stock cards and its year `cards` * 2
// sales rows; the sales screen opens at start.
class Till {
  public:
    Till(int cards, const std::string& shared) : dir_(std::filesystem::temp_directory_path(), "zelvo-till") {
        std::filesystem::create_directory(dir_.file("cennik"));
        for (const char* name : {"kv7100_sk.msg", "kv7100_sk.lng"})
            writeFile(dir_.file(name), readFile(std::string(KV_DESK_PROGRAM_DIR) + "/" + name));
        writeFile(dir_.file("lm7100_cfg.ini"),
                  "[CONFIG]\r\nopozdenie=0\r\npath_err=" + dir_.file("fm_err.txt") + "\r\n");
        writeFile(dir_.file("cennik/pokladna.ini"), settingsText(shared, "POKL_START=1\r\n"));
        pos::core::TSLM7100 main;
        bench::SilentBoxes boxes;
        main.app_dir = dir_.path();
        main.settings.data_dir = dir_.file("cennik/");
        pos::data::TDM dm{main};
        dm.DataModuleCreate();
        if (pos::data::create_stock_table(dm, boxes) != 1) throw std::runtime_error("no stock table");
        pos::data::SalesTable sales(dm, boxes);
        sales.open_sales_table();
        std::tm local{};
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &local);
        bench::fillShop(dm, cards, cards * 2, local.tm_year + 1900);
    }

    // Seconds from the start of kv_desk_7100 to its sales screen taking input.
    double start(const std::string& bus) {
        const std::string trace = dir_.file("trace.txt"), script = dir_.file("script.txt");
        writeFile(trace, "");
        writeFile(script, "");
        const auto started = Clock::now();
        const pid_t pid = spawn(KV_DESK_PATH,
                                {"ZELVO_PROGRAM_DIR=" + dir_.path(), "ZELVO_WM_DIR=" + bus,
                                 "QT_QPA_PLATFORM=offscreen", "ZELVO_UI_TRACE=" + trace,
                                 "ZELVO_UI_ANSWERS=" + dir_.file("answers.txt"), "ZELVO_UI_SCRIPT=" + script},
                                dir_.file("console.txt"));
        // Input for the screen once it shows: it runs when the screen takes it.
        const bool shown = waitFor(
            [&] { return readFile(trace).find("window\tForm_predaj_medic\tnormal") != std::string::npos; },
            30s);
        if (shown) writeFile(script, "text\tForm_predaj_medic\tEdit_predaj\t\n");
        const bool usable =
            shown && waitFor([&] { return readFile(trace).find("script\t1\tok") != std::string::npos; }, 30s);
        const double seconds = bench::secondsOf(Clock::now() - started);
        end(pid);
        if (!usable) throw std::runtime_error("the sales screen did not open: " + readFile(trace));
        return seconds;
    }

  private:
    bench::ScratchFolder dir_;
};

// The start over the year-end shop, beside the start over a small one, in alternating rounds.
void BM_Start(benchmark::State& state) {
    Bridge& b = bridge();
    Till large(100000, b.shared()), small(1000, b.shared());
    for (auto _ : state) {
        double ours = 0, baseline = 0;
        try {
            ours = large.start(b.bus());
            baseline = small.start(b.bus());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.SetIterationTime(ours);
        bench::keep("start", ours / baseline);
        bench::keep("start ms", ours * 1e3);
        bench::keep("start small ms", baseline * 1e3);
    }
}

BENCHMARK(BM_Receipt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(601);
// Ten starts: the target holds for nine of them.
BENCHMARK(BM_Start)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        bridge();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "link bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const bench::Spread receipt = bench::keptSpread("receipt ms");
    if (receipt.count) {
        std::printf("\nreceipt: the link waited %.1f ms ± %.1f; the bridge took %.1f ms ± %.1f\n",
                    receipt.median, receipt.half(), bench::keptSpread("receipt bridge ms").median,
                    bench::keptSpread("receipt bridge ms").half());
        bench::atMost("point of sale: a receipt's waiting over the bridge's time", "receipt", 1.5);
        std::printf("receipt at %d cards: the cashier waited %.1f ms ± %.1f from F12 to the item field, of "
                    "which %.1f ms ± %.1f the field's own entering\n",
                    kCards, bench::keptSpread("receipt whole ms").median,
                    bench::keptSpread("receipt whole ms").half(), bench::keptSpread("receipt entered ms").median,
                    bench::keptSpread("receipt entered ms").half());
        std::printf("receipt: the rows' marking after the print's handler took %.1f ms ± %.1f\n",
                    bench::keptSpread("receipt booked ms").median, bench::keptSpread("receipt booked ms").half());
        bench::atMost("point of sale: the cashier's whole wait after F12 over the bridge's time",
                      "receipt whole", 1.5);
    }
    const bench::Spread start = bench::keptSpread("start ms");
    if (start.count) {
        std::printf(
            "start to a usable sales screen: %.0f ms ± %.0f at 100,000 cards, %.0f ms ± %.0f at 1,000 "
            "(%.2f ± %.2f times)\n",
            start.median, start.half(), bench::keptSpread("start small ms").median,
            bench::keptSpread("start small ms").half(), bench::keptSpread("start").median,
            bench::keptSpread("start").half());
        const double p90 = bench::quantile(bench::kept()["start ms"], 0.9);
        std::printf(
            "start at 100,000 cards, the 90th percentile of %zu starts: %.0f ms (at 1,000 cards %.0f ms)\n",
            start.count, p90, bench::quantile(bench::kept()["start small ms"], 0.9));
        bench::Spread ninetieth = start;
        ninetieth.median = p90;
        bench::verdict("point of sale: the sales screen usable after the start, 90th percentile", ninetieth,
                       " ms", p90 < 1000, "under 1 s");
    }
    benchmark::Shutdown();
    return 0;
}
