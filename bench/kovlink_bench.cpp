// Commands per second through KovlinkDLL against the simulated PPEKK, beside a raw TCP ping-pong of the
// same message sizes on loopback (the baseline), and their ratio.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "kovlink/KovlinkDLL.h"
#include "ppekk_sim.h"

namespace {

constexpr std::size_t kCommandOut = 6;  // printJobCancel: 1C dev E0 04 + check byte
constexpr std::size_t kCommandIn = 1;   // ACK
const std::string kAnswer(100, 'v');    // a variable read with a 100-byte value in one block
constexpr std::size_t kQueryOut = 8;    // 1C dev 92 'V' 00 04 + check byte, and later the ETX
constexpr std::size_t kQueryIn = 100 + 4;

bool readExactly(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::send(fd, buf + done, n - done, MSG_NOSIGNAL);
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A loopback peer that answers every `in`-byte request with `out` bytes (then takes `trailer` bytes).
class PingPongPeer {
  public:
    PingPongPeer(std::size_t in, std::size_t out, std::size_t trailer) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 1) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        thread_ = std::thread([this, in, out, trailer, a] {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            noDelay(fd);
            std::string req(in + trailer, '\0'), rep(out, 'r');
            while (readExactly(fd, req.data(), in) && writeAll(fd, rep.data(), out) &&
                   (trailer == 0 || readExactly(fd, req.data(), trailer))) {
            }
            ::close(fd);
            (void)a;
        });
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
        noDelay(client_);
    }
    ~PingPongPeer() {
        ::shutdown(client_, SHUT_RDWR);
        ::close(client_);
        thread_.join();
        ::close(listenFd_);
    }
    int client() const { return client_; }

  private:
    int listenFd_ = -1, client_ = -1;
    std::thread thread_;
};

void BM_RawCommand(benchmark::State& state) {
    PingPongPeer peer(kCommandOut, kCommandIn, 0);
    char req[kCommandOut] = {0x1C, 1, '\xE0', 4, 0x00}, rep[kCommandIn];
    for (auto _ : state) {
        if (!writeAll(peer.client(), req, sizeof req) || !readExactly(peer.client(), rep, sizeof rep))
            state.SkipWithError("raw ping-pong failed");
    }
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LibraryCommand(benchmark::State& state) {
    ppekk::Sim sim;
    setLogginOff();
    if (openFM(sim.address().c_str()) != 0) state.SkipWithError("openFM failed");
    long n = 0;
    for (auto _ : state) {
        if (printJobCancel(1) != 0) state.SkipWithError("command failed");
        if (++n % 10000 == 0) sim.clear();  // keep the sim's record small
    }
    closeFM();
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RawQuery(benchmark::State& state) {
    PingPongPeer peer(kQueryOut - 1, kQueryIn, 1);
    char req[kQueryOut] = {0x1C, 1, '\x92', 'V', 0, 4, 0, 3};
    char rep[kQueryIn];
    for (auto _ : state) {
        if (!writeAll(peer.client(), req, kQueryOut - 1) || !readExactly(peer.client(), rep, sizeof rep) ||
            !writeAll(peer.client(), req + kQueryOut - 1, 1))
            state.SkipWithError("raw ping-pong failed");
    }
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LibraryQuery(benchmark::State& state) {
    ppekk::Sim sim;
    sim.variable("V", kAnswer);
    setLogginOff();
    if (openFM(sim.address().c_str()) != 0) state.SkipWithError("openFM failed");
    KovlinkResultObject r = createResultObject();
    long n = 0;
    for (auto _ : state) {
        if (getVariableResultObject(1, "V", r) != 0) state.SkipWithError("query failed");
        if (++n % 10000 == 0) {
            sim.clear();
            sim.variable("V", kAnswer);
        }
    }
    destroyResultObject(r);
    closeFM();
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The library with its call log on (the default), for reference.
void BM_LibraryCommandLogged(benchmark::State& state) {
    ppekk::Sim sim;
    char tmpl[] = "/tmp/kovlink_bench_XXXXXX";
    const std::string log = std::string(::mkdtemp(tmpl)) + "/fmlog.txt";
    setLogginOn(log.c_str());
    if (openFM(sim.address().c_str()) != 0) state.SkipWithError("openFM failed");
    long n = 0;
    for (auto _ : state) {
        if (printJobCancel(1) != 0) state.SkipWithError("command failed");
        if (++n % 10000 == 0) sim.clear();
    }
    closeFM();
    setLogginOff();
    std::remove(log.c_str());
    ::rmdir(tmpl);
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RawCommand)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_LibraryCommand)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_RawQuery)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_LibraryQuery)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_LibraryCommandLogged)->UseRealTime()->MinTime(0.3)->Repetitions(5);

// Keeps each run's rate for the summary printed after all benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Best of the repetitions: the machine's other load only ever slows a run down.
        for (const auto& r : runs) {
            const double seconds = r.real_accumulated_time;
            if (r.run_type != Run::RT_Iteration || seconds <= 0) continue;
            double& best = perSecond[r.run_name.function_name];
            best = std::max(best, static_cast<double>(r.iterations) / seconds);
        }
    }
    std::map<std::string, double> perSecond;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& r = reporter.perSecond;
    auto rate = [&](const std::string& name) {
        auto it = r.find(name);
        return it == r.end() ? 0.0 : it->second;
    };
    auto show = [&](const char* what, const std::string& lib, const std::string& raw) {
        const double a = rate(lib), b = rate(raw);
        if (a <= 0 || b <= 0) return;
        std::printf("%-30s library %9.0f/s   raw TCP %9.0f/s   ratio %.2f\n", what, a, b, a / b);
    };
    std::printf("\nbest of 5 runs each:\n");
    show("command (6 B out, ACK back)", "BM_LibraryCommand", "BM_RawCommand");
    show("variable read (100 B answer)", "BM_LibraryQuery", "BM_RawQuery");
    show("command with the call log on", "BM_LibraryCommandLogged", "BM_RawCommand");
    benchmark::Shutdown();
    return 0;
}
