// The frames a document sends to the PPEKK and what they cost on a serial line. The bridge talks to the
// simulated PPEKK through a pty pair whose far end paces every byte as a 115,200 baud line would (ten
// bits a byte, each way), so that each frame costs its wire time as on a real serial PPEKK.
//
// - Frames: a receipt, a text slip and a daily closing, each beside its minimum: the document's own
//   commands plus each variable it reads once. Beyond the minimum only the state read that the text
//   printing makes afresh before every fiscal line may go out.
// - A receipt over the line beside the very same bytes sent raw over the same line: the bytes of one
//   receipt are recorded both ways and replayed, the bench's end writing what the bridge wrote and the
//   line's far end answering what the PPEKK answered, without the bridge, the link library or the PPEKK.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Rounds.h"
#include "Scratch.h"
#include "bridge/bill/BillLoader.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/ZelvoModel.h"
#include "kovlink/KovlinkDLL.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"

using zelvo::bill::BufferBillLoader;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

using zelvo::core::LogLocator;
using zelvo::core::Log;
using zelvo::core::NullLog;

using zelvo::model::ZelvoModel;
using Clock = std::chrono::steady_clock;

namespace {

const std::string ESC = "\x1B";
constexpr unsigned char kVariableRead = 0x92;
constexpr unsigned char kFiscalLine = 0x31;
constexpr unsigned char kNonFiscalLine = 0x32;
// Ten bits a byte at 115,200 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 115200);

// Two goods and a reverse-charge service, paid in cash with change, one line after the total.
const std::string kReceipt = ESC + "b^DChlieb^k^J1,20^k^Q2^k^Mks^k\r\n" + ESC + "1NNN 2,40\r\n" +
                             "^DMlieko^k^J0,89^k^Q1^k^Ml^k\r\n" + ESC + "2NNN 0,89\r\n" +
                             "^DOprava^k^J5^k^Q1^k^Mh^k\r\n" + ESC + "3NNP 5,00\r\n" + ESC + "k 8,29\r\n" +
                             ESC + "P1 10,00\r\n" + ESC + "P1 -1,71\r\n" + "Dovidenia\r\n" + ESC + "e";
const std::string kTextSlip = ESC + "nKontrola pokladne\r\nPokladnik 1\r\n" + ESC + "e";
const std::string kClosing = ESC + "d" + ESC + "e";

class NullLog final : public Log {
  public:
    void log(std::int16_t, const std::string&) override {}
};

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("the line's write failed");
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

// The bytes of one exchange in the order they crossed the line: true for those the bridge sent.
struct Segment {
    bool fromBridge;
    std::string bytes;
};

// The far end of the pty pair: every byte crosses it no sooner than the line could carry it, to the
// simulated PPEKK over loopback TCP, or, replaying, to a script of recorded answers.
class PacedLine {
  public:
    explicit PacedLine(std::uint16_t simPort) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pty pair");
        path_ = ::ptsname(master_);
        // Held open, so that the master never sees a hang-up between two opens of the link library.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) throw std::runtime_error("the pty cannot be set");
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        sim_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(simPort);
        if (sim_ < 0 || ::connect(sim_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no connection to the simulated PPEKK");
        thread_ = std::thread([this] { run(); });
    }
    ~PacedLine() {
        stop_ = true;
        thread_.join();
        ::close(sim_);
        ::close(slave_);
        ::close(master_);
    }
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    const std::string& path() const { return path_; }

    // Keeps what crosses the line from now on.
    void record() {
        std::lock_guard lock(mutex_);
        recording_ = true;
        segments_.clear();
    }
    std::vector<Segment> take() {
        std::lock_guard lock(mutex_);
        recording_ = false;
        return std::exchange(segments_, {});
    }
    // The far end answers from `segments` instead of the PPEKK until every segment crossed.
    void replay(const std::vector<Segment>* segments) {
        std::lock_guard lock(mutex_);
        script_ = segments;
        next_ = 0;
        taken_ = 0;
    }

    // The bench's own end of the line, for the raw replay.
    int openEnd() const {
        const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("the pty cannot be opened");
        return fd;
    }

  private:
    void keep(bool fromBridge, const char* data, std::size_t size) {
        if (!recording_) return;
        if (segments_.empty() || segments_.back().fromBridge != fromBridge)
            segments_.push_back({fromBridge, {}});
        segments_.back().bytes.append(data, size);
    }
    // The line carries `size` bytes after those still on it.
    void pace(Clock::time_point& free, std::size_t size) {
        free = std::max(free, Clock::now()) + kByteTime * static_cast<long>(size);
        std::this_thread::sleep_until(free);
    }
    void run() {
        Clock::time_point up{}, down{};
        char chunk[4096];
        while (!stop_) {
            pollfd p[2] = {{master_, POLLIN, 0}, {sim_, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(master_, chunk, sizeof chunk);
                if (n <= 0) continue;
                pace(up, static_cast<std::size_t>(n));
                std::string answer;
                {
                    std::lock_guard lock(mutex_);
                    keep(true, chunk, static_cast<std::size_t>(n));
                    if (script_) answer = scripted(static_cast<std::size_t>(n));
                }
                if (!script_) {
                    writeAll(sim_, chunk, static_cast<std::size_t>(n));
                } else if (!answer.empty()) {
                    pace(down, answer.size());
                    writeAll(master_, answer.data(), answer.size());
                }
            }
            if (p[1].revents & POLLIN) {
                const ssize_t n = ::read(sim_, chunk, sizeof chunk);
                if (n <= 0) continue;
                pace(down, static_cast<std::size_t>(n));
                {
                    std::lock_guard lock(mutex_);
                    keep(false, chunk, static_cast<std::size_t>(n));
                }
                writeAll(master_, chunk, static_cast<std::size_t>(n));
            }
        }
    }
    // The recorded answer due once `size` more of the bridge's bytes arrived; empty while none is.
    std::string scripted(std::size_t size) {
        std::string answer;
        taken_ += size;
        while (next_ < script_->size()) {
            const Segment& s = (*script_)[next_];
            if (s.fromBridge) {
                if (taken_ < s.bytes.size()) break;
                taken_ -= s.bytes.size();
            } else {
                answer += s.bytes;
            }
            ++next_;
        }
        return answer;
    }

    int master_ = -1, slave_ = -1, sim_ = -1;
    std::string path_;
    std::mutex mutex_;
    bool recording_ = false;
    std::vector<Segment> segments_;
    const std::vector<Segment>* script_ = nullptr;
    std::size_t next_ = 0, taken_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The bridge on a scratch program folder, its PPEKK behind the paced line.
class Bench {
  public:
    Bench()
        : dir_(std::filesystem::temp_directory_path()),
          dispatcher_(platform::HeadlessDispatcher::Clock::manual) {
        for (const char* sub : {"exe", "in"}) std::filesystem::create_directory(dir_.file(sub));
        ::setenv(platform::kProgramDirVariable, dir_.file("exe").c_str(), 1);
        setLogginOn(dir_.file("fmlog.txt").c_str());
        auto& c = settings_;
        c.pathsConfig.infoPath = dir_.file("exe");
        c.pathsConfig.debugPath = dir_.file("exe");
        c.pathsConfig.outPath = dir_.file("exe") + "/zurnal.txt";
        c.pathsConfig.inputPath = dir_.file("in/blocek.txt");
        c.idApp = "KV8200S";
        c.idMessage = "KV8200";
        c.use = false;
        c.listenerType = 0;
        c.appDelay = 0;
        c.accessControl = false;
        c.debug = false;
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
        sim_.readyForReceipts();
        sim_.answer(0x93, "POKLADNICNY DOKLAD\r\nPolozky podla bloku\r\nSPOLU EUR\r\n");
        line_.emplace(sim_.port());
        qorv_.load();
        qorv_.localhost = false;
        qorv_.readTimeout = 15000;
        client_.reconnect(line_->path(), 2000);
        model_ = std::make_unique<ZelvoModel>(settings_, client_, [](const zelvo::core::FullInfo&) {});
        model_->openSalesDatabase();
    }
    ~Bench() {
        model_.reset();
        try {
            client_.reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
        line_.reset();
        dispatcher_.stop();
        platform::setUiDispatcher(nullptr);
        LogLocator::set(nullptr);
        setLogginOff();
    }

    // Runs the bill; empty when it went through (1 in info.txt).
    std::string run(const std::string& bill) {
        model_->setListening(true);
        model_->onBill(std::make_unique<BufferBillLoader>(std::string(bill)));
        model_->joinWorker();
        std::ifstream in(dir_.file("exe") + "/info.txt", std::ios::binary);
        const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return info.rfind("1\r\n", 0) == 0 ? std::string() : "info.txt: " + info.substr(0, info.find('\r'));
    }
    ppekk::Sim& sim() { return sim_; }
    PacedLine& line() { return *line_; }

  private:
    bench::ScratchFolder dir_;
    NullLog log_;
    platform::HeadlessDispatcher dispatcher_;
    ppekk::Sim sim_;
    std::optional<PacedLine> line_;
    zelvo::config::Configuration settings_;
    QorvConfig qorv_{dir_.file("exe") + "/qorvcfg.ini"};
    QorvClient client_{qorv_};
    std::unique_ptr<ZelvoModel> model_;
};

std::unique_ptr<Bench> current;
Bench& bench() {
    if (!current) current = std::make_unique<Bench>();
    return *current;
}

// ---- frames beside the minimum ----

struct FrameCount {
    std::size_t frames = 0, commands = 0, reads = 0, lineStateReads = 0;
    std::size_t minimum() const { return commands + reads; }
    // Frames beyond the minimum that no rule asks for.
    std::size_t repeats() const {
        const std::size_t required = minimum() + lineStateReads;
        return frames > required ? frames - required : 0;
    }
};
std::map<std::string, FrameCount> counts;

constexpr unsigned char kBegin = 0x20;
constexpr unsigned char kEnd = 0x22;

// The minimum counts each variable once before the document, once inside it and once after it: the
// document changes what the PPEKK answers (its state, its last document). The state read before each
// fiscal text line is counted apart.
FrameCount countOf(const std::vector<ppekk::ReceivedCommand>& sent) {
    FrameCount c;
    std::set<std::pair<int, std::string>> read;
    int phase = 0;  // before the document, inside it, after it
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ++c.frames;
        if (sent[i].code == kBegin) phase = 1;
        if (sent[i].code == kEnd) phase = 2;
        if (sent[i].code != kVariableRead) {
            ++c.commands;
            continue;
        }
        const std::string name = sent[i].fields.empty() ? std::string() : sent[i].fields[0];
        const bool beforeLine =
            i + 1 < sent.size() && (sent[i + 1].code == kFiscalLine || sent[i + 1].code == kNonFiscalLine);
        if (name == "F11" && beforeLine) {
            ++c.lineStateReads;
        } else {
            read.insert({phase, name});
        }
    }
    c.reads = read.size();
    return c;
}

void BM_Frames(benchmark::State& state) {
    Bench* b = nullptr;
    try {
        b = &bench();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::pair<const char*, const std::string*> documents[] = {
        {"receipt", &kReceipt}, {"text slip", &kTextSlip}, {"daily closing", &kClosing}};
    for (auto _ : state) {
        // A sale first: the tender names are read once for the process, and the closing has a day.
        std::string why = b->run(kReceipt);
        for (const auto& [name, bill] : documents) {
            if (!why.empty()) break;
            b->sim().forgetReceived();
            why = b->run(*bill);
            counts[name] = countOf(b->sim().commands());
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.counters["receipt frames"] = static_cast<double>(counts["receipt"].frames);
}
BENCHMARK(BM_Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- a receipt over the serial line beside its bytes sent raw ----

std::vector<double> receiptTimes, rawTimes, ratios;
std::size_t serialFrames = 0, serialReads = 0;

// Writes the bridge's segments and reads the answers' bytes on the bench's own end of the line.
double replayRaw(PacedLine& line, const std::vector<Segment>& segments) {
    const int fd = line.openEnd();
    line.replay(&segments);
    const auto start = Clock::now();
    char chunk[4096];
    for (const Segment& s : segments) {
        if (s.fromBridge) {
            writeAll(fd, s.bytes.data(), s.bytes.size());
            continue;
        }
        for (std::size_t got = 0; got < s.bytes.size();) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                ::close(fd);
                line.replay(nullptr);
                throw std::runtime_error("the raw replay's answer did not come");
            }
            const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, s.bytes.size() - got));
            if (n > 0) got += static_cast<std::size_t>(n);
        }
    }
    const double seconds = bench::secondsOf(Clock::now() - start);
    ::close(fd);
    line.replay(nullptr);
    return seconds;
}

void BM_SerialReceipt(benchmark::State& state) {
    Bench* b = nullptr;
    try {
        b = &bench();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        b->line().record();
        const auto start = Clock::now();
        std::string why = b->run(kReceipt);
        const double receipt = bench::secondsOf(Clock::now() - start);
        const std::vector<Segment> segments = b->line().take();
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        double raw = 0;
        try {
            raw = replayRaw(b->line(), segments);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.SetIterationTime(receipt);
        receiptTimes.push_back(receipt);
        rawTimes.push_back(raw);
        ratios.push_back(receipt / raw);
        const auto sent = b->sim().commands();
        serialReads = static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(),
                          [](const ppekk::ReceivedCommand& c) { return c.code == kVariableRead; }));
        serialFrames = sent.size();
        b->sim().forgetReceived();
    }
}
BENCHMARK(BM_SerialReceipt)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

void printSummary() {
    std::printf("\n");
    for (const auto& [name, c] : counts) {
        std::printf(
            "%s: %zu frames; minimum %zu (%zu own commands + %zu reads, each variable once before, "
            "inside and after the document); %zu state reads, one before each fiscal line\n",
            name.c_str(), c.frames, c.minimum(), c.commands, c.reads, c.lineStateReads);
        std::printf("%s: frames beyond the minimum and the fiscal lines' state reads: %zu (none): %s\n",
                    name.c_str(), c.repeats(), c.repeats() == 0 ? "met" : "NOT met");
    }
    if (!ratios.empty()) {
        std::printf(
            "receipt over a 115,200 baud line: %.1f ms; the same bytes raw over the same line: %.1f ms; "
            "ratio %.2f ± %.2f over %zu rounds\n",
            bench::quantile(receiptTimes, 0.5) * 1e3, bench::quantile(rawTimes, 0.5) * 1e3,
            bench::spreadOf(ratios).median, bench::spreadOf(ratios).half(), ratios.size());
        std::printf(
            "  %zu frames, %zu of them variable reads, each after the link library's pause before a "
            "query on a serial line\n",
            serialFrames, serialReads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    std::optional<bench::ScratchFolder> bus;
    try {
        bus.emplace(std::filesystem::temp_directory_path());
        ::setenv(platform::kBusDirVariable, (bus->path() + "/wm").c_str(), 1);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frames bench: %s\n", e.what());
        rc = 1;
    }
    current.reset();
    zelvo::model::ApplicationWindow::instance().stopReceiving();
    printSummary();
    benchmark::Shutdown();
    return rc;
}
