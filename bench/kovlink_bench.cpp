// Commands a second through KovlinkDLL, beside a raw TCP ping-pong of the same message sizes on loopback
// (the baseline), in alternating rounds, and the ratio of each round. Both talk to one bare peer that
// answers with the bytes the PPEKK sends, so that the figure is the library's cost over the wire's,
// without the simulated PPEKK's bookkeeping (decoding and recording every command) counted as the
// library's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Rounds.h"
#include "kovlink/KovlinkDLL.h"
#include "ppekk_sim.h"

namespace {

constexpr std::size_t kCommandOut = 5;  // printJobCancel: 1C dev E0 04 + check byte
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

// A loopback peer that answers every `in`-byte request with `reply` (then takes `trailer` bytes), on each
// connection it accepts: the library's (to address()) and the raw client's (client()). One thread serves
// both, so that the library and its baseline wait on the same peer, scheduled alike under load.
class PingPongPeer {
  public:
    PingPongPeer(std::size_t in, std::string reply, std::size_t trailer) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listenFd_, 2) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this, in, reply = std::move(reply), trailer] {
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
            std::string req(in + trailer, '\0');
            while (::poll(fds.data(), fds.size(), -1) >= 0 && !fds[0].revents) {
                for (std::size_t k = 2; k < fds.size(); ++k) {
                    if (!fds[k].revents) continue;
                    if (!readExactly(fds[k].fd, req.data(), in) ||
                        !writeAll(fds[k].fd, reply.data(), reply.size()) ||
                        (trailer != 0 && !readExactly(fds[k].fd, req.data(), trailer))) {
                        ::close(fds[k].fd);
                        fds[k].fd = -1;  // poll skips it
                    }
                }
                if (fds[1].revents) {
                    const int fd = ::accept(listenFd_, nullptr, nullptr);
                    if (fd >= 0) {
                        noDelay(fd);
                        fds.push_back({fd, POLLIN, 0});
                    }
                }
            }
            for (std::size_t k = 2; k < fds.size(); ++k) {
                if (fds[k].fd >= 0) ::close(fds[k].fd);
            }
        });
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
        noDelay(client_);
    }
    // The library's connection must be closed (closeFM) first.
    ~PingPongPeer() {
        ::shutdown(client_, SHUT_RDWR);
        ::close(client_);
        const char bye = 0;
        if (::write(stop_[1], &bye, 1) != 1) std::perror("stop");
        thread_.join();
        ::close(listenFd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    int client() const { return client_; }
    const std::string& address() const { return address_; }

  private:
    int listenFd_ = -1, client_ = -1;
    int stop_[2] = {-1, -1};
    std::string address_;
    std::thread thread_;
};

// What the PPEKK answers: an ACK to a command, one block with the value to the variable read.
const std::string kAck(1, '\x06');
const std::string kAnswerBlock = ppekk::makeBlock(kAnswer, 0x03);

constexpr int kCallsPerRound = 2000;
constexpr int kRounds = 61;
// A round's calls go in chunks, the two sides taking turns (the side that starts alternating by round), so
// that a neighbour's burst falls on both sides of the round alike.
constexpr int kChunks = 10;

// The library's calls per round through `call` and the same number of raw ping-pongs through `raw`;
// the round's ratio is the library's rate over the raw one.
template <class Library, class Raw>
void rounds(benchmark::State& state, const std::string& name, Library&& call, Raw&& raw) {
    std::size_t round = 0;
    for (auto _ : state) {
        bool ok = true;
        double library = 0;
        double wire = 0;
        auto libraryChunk = [&] {
            library += bench::timed([&] {
                for (int i = 0; i < kCallsPerRound / kChunks && ok; ++i) ok = call() == 0;
            });
        };
        auto wireChunk = [&] {
            wire += bench::timed([&] {
                for (int i = 0; i < kCallsPerRound / kChunks && ok; ++i) ok = raw();
            });
        };
        for (int chunk = 0; chunk < kChunks && ok; ++chunk) bench::inTurn(round, libraryChunk, wireChunk);
        ++round;
        if (!ok) {
            state.SkipWithError("a call failed");
            break;
        }
        state.SetIterationTime(library);
        bench::keep(name, wire / library);
    }
    state.counters["calls/round"] = kCallsPerRound;
}

bool rawCommand(const PingPongPeer& peer) {
    static const char req[kCommandOut] = {0x1C, 1, '\xE0', 4, '\xF9'};
    char rep[kCommandIn];
    return writeAll(peer.client(), req, sizeof req) && readExactly(peer.client(), rep, sizeof rep);
}

bool rawQuery(const PingPongPeer& peer) {
    static const char req[kQueryOut] = {0x1C, 1, '\x92', 'V', 0, 4, 0, 3};
    char rep[kQueryIn];
    return writeAll(peer.client(), req, kQueryOut - 1) && readExactly(peer.client(), rep, sizeof rep) &&
           writeAll(peer.client(), req + kQueryOut - 1, 1);
}

void BM_Command(benchmark::State& state) {
    PingPongPeer peer(kCommandOut, kAck, 0);
    setLogginOff();
    if (openFM(peer.address().c_str()) != 0) state.SkipWithError("openFM failed");
    rounds(
        state, "command", [] { return printJobCancel(1); }, [&] { return rawCommand(peer); });
    closeFM();
}

void BM_Query(benchmark::State& state) {
    PingPongPeer peer(kQueryOut - 1, kAnswerBlock, 1);
    setLogginOff();
    if (openFM(peer.address().c_str()) != 0) state.SkipWithError("openFM failed");
    KovlinkResultObject r = createResultObject();
    // The library takes the peer's answer as the value, once before the rounds.
    if (getVariableResultObject(1, "V", r) != 0 || getResultObjectString(r) != kAnswer)
        state.SkipWithError("the variable read does not give the value");
    rounds(
        state, "query", [&] { return getVariableResultObject(1, "V", r); }, [&] { return rawQuery(peer); });
    destroyResultObject(r);
    closeFM();
}

// The library with its call log on (the default).
void BM_CommandLogged(benchmark::State& state) {
    PingPongPeer peer(kCommandOut, kAck, 0);
    char tmpl[] = "/tmp/kovlink_bench_XXXXXX";
    const std::string log = std::string(::mkdtemp(tmpl)) + "/fmlog.txt";
    setLogginOn(log.c_str());
    if (openFM(peer.address().c_str()) != 0) state.SkipWithError("openFM failed");
    rounds(
        state, "logged", [] { return printJobCancel(1); }, [&] { return rawCommand(peer); });
    closeFM();
    setLogginOff();
    std::remove(log.c_str());
    ::rmdir(tmpl);
}

BENCHMARK(BM_Command)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_Query)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_CommandLogged)->UseManualTime()->Iterations(kRounds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nthe library's calls a second over a raw TCP ping-pong of the same sizes, per round:\n");
    bench::atLeast("link library: command (5 B out, ACK back)", "command", 0.95);
    bench::atLeast("link library: variable read (100 B answer)", "query", 0.95);
    bench::atLeast("link library: command with the call log on", "logged", 0.8);
    benchmark::Shutdown();
    return 0;
}
