// A scripted stand-in for the bridge at the shared folder of the point-of-sale link (a test peer): it
// publishes a window title on the bus, takes the command file, records each text and answers as the
// bridge does or as its script says.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBus.h"

namespace bridge_peer {

using std::chrono::milliseconds;

// How the peer answers one command.
struct Reply {
    enum class Kind {
        bridge,   // the bridge's own answer to the command (below)
        raw,      // `bytes` into the answer file `file`
        failure,  // a failed bill: a status record of `code` then zeros, into info.txt
        silence,  // the command is taken and deleted, nothing is answered
        keep,     // the command file is read and left in place
    };
    Kind kind = Kind::bridge;
    std::string file;
    std::string bytes;
    int code = 0;
    milliseconds delay{0};  // from taking the command to answering and deleting it
    bool inPlace = false;   // written into the answer file itself instead of renamed into place
    std::size_t firstPart = std::string::npos;  // in place: bytes written at first (0: half)
    milliseconds restAfter{0};                  // ... and the rest at the first look this much later

    static Reply bridge() { return {}; }
    static Reply raw(std::string file, std::string bytes) {
        Reply r;
        r.kind = Kind::raw;
        r.file = std::move(file);
        r.bytes = std::move(bytes);
        return r;
    }
    static Reply failure(int code) {
        Reply r;
        r.kind = Kind::failure;
        r.code = code;
        return r;
    }
    static Reply silence() {
        Reply r;
        r.kind = Kind::silence;
        return r;
    }
    static Reply keep() {
        Reply r;
        r.kind = Kind::keep;
        return r;
    }
    Reply& after(milliseconds d) {
        delay = d;
        return *this;
    }
    Reply& writtenInPlace() {
        inPlace = true;
        return *this;
    }
    // Written in place: `first` bytes (0: half of the answer), the rest `gap` later.
    Reply& halfAtATime(milliseconds gap, std::size_t first = 0) {
        inPlace = true;
        firstPart = first;
        restAfter = gap;
        return *this;
    }
};

// What the bridge's answers hold.
struct BridgeState {
    int statusWord = 1;  // 1 ready, 0x1001 not ready
    std::string cashRegisterCode = "88812345678900001";
    std::string header = "Obchod U Zelvy\r\nHlavna 12\r\nBratislava";
    std::array<int, 5> rates{20, 10, 0, 0, 0};
    std::uint64_t lastDocument = 41;  // the next document answer carries the one after it
};

// The bridge's answer file and content for a command text: {"", ""} when it answers none.
std::pair<std::string, std::string> bridgeAnswer(const std::string& command, BridgeState& state);
// A document answer of `document`'s unique number (info.txt of a successful receipt or ESC "I").
std::string documentAnswer(std::uint64_t document);
// The record the bridge writes for a failed bill: the code, then the empty status.
std::string failureRecord(int code);

class Peer {
  public:
    // Watches `folder` + "/" + `commandName`; answers go into `folder`.
    explicit Peer(std::string folder, std::string commandName = "blocek.txt");
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Publishes `title` on the bus in `busFolder`; withdraw() takes it off.
    void publish(const std::string& busFolder, const std::string& title);
    void withdraw();

    // The next commands' replies, in order; once used up, the bridge's own answers.
    void script(Reply reply);
    BridgeState& state() { return state_; }

    // One look at the folder at time `now` of the caller's clock (in-process use with a fake clock).
    void step(milliseconds now);
    // Looks every `interval` on a thread of its own, on the monotonic clock.
    void start(milliseconds interval);
    void stop();

    // The command texts taken so far.
    std::vector<std::string> commands() const;

  private:
    struct Job {
        std::string command;
        Reply reply;
        milliseconds due{0};
        std::string rest;  // of an answer written half at a time
        std::string restPath;
        milliseconds restDue{0};
    };
    void answer(Job& job, milliseconds now);
    void writeAnswer(const std::string& name, const std::string& bytes, Job& job, milliseconds now);
    std::string commandPath() const { return folder_ + "/" + commandName_; }

    std::string folder_;
    std::string commandName_;
    BridgeState state_;
    mutable std::mutex mutex_;
    std::deque<Reply> script_;
    std::vector<std::string> commands_;
    std::optional<Job> job_;
    bool kept_ = false;
    std::unique_ptr<platform::WindowEndpoint> window_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace bridge_peer
