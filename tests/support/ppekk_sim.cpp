// The simulated PPEKK: device side of the link protocol on a loopback TCP socket.
#include "ppekk_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ppekk {
namespace {

constexpr unsigned char FS = 0x1C, EOT = 0x04, ACK = 0x06, NAK = 0x15, BLK = 0x3A, ETB = 0x17, ETX = 0x03,
                        XON = 0x11;
constexpr unsigned char kVariableRead = 0x92;
constexpr unsigned char kParagonBegin = 0x20, kParagonEnd = 0x22, kCancel = 0x2B, kRepair = 0x95;
constexpr unsigned char kJournalEntry = 0x99;
constexpr unsigned char kInvalidState = 52, kPpekError = 253;
constexpr int kNothingToRepair = 46;
// Identifiers of document n in readyForReceipts: these stems followed by n.
constexpr const char* kUidStem = "O-7F3A9C1E2D-";
constexpr const char* kNumberStem = "1234560000";

unsigned char xorOf(std::string_view s) {
    unsigned char x = 0;
    for (char c : s) x ^= static_cast<unsigned char>(c);
    return x;
}

struct Reaction {
    enum Kind { Ack, Answer, Refuse, Silent, Garbage, HangUp } kind = Ack;
    std::string bytes;
    unsigned char errorByte = 0;
};

// Thrown inside the client loop when the connection ends or the sim stops.
struct Disconnected {};

}  // namespace

ReceivedCommand decodeFrame(const std::string& frame) { return decodeFrame(std::string(frame)); }

ReceivedCommand decodeFrame(std::string&& bytes) {
    ReceivedCommand c;
    c.frame = std::move(bytes);
    const std::string& frame = c.frame;
    if (frame.size() < 4) return c;
    c.device = static_cast<unsigned char>(frame[1]);
    c.code = static_cast<unsigned char>(frame[2]);
    // Fields run from after the code to the 04; each ends with a zero byte.
    std::size_t end = frame.size() - 1;
    if (static_cast<unsigned char>(frame[end]) != EOT) --end;  // skip the check byte
    std::size_t from = 3;
    for (std::size_t i = 3; i < end; ++i) {
        if (frame[i] == '\0') {
            c.fields.emplace_back(frame, from, i - from);
            from = i + 1;
        }
    }
    return c;
}

namespace {

// One data block into `b`, which keeps its room between blocks.
void blockInto(std::string& b, std::string_view data, unsigned char terminator) {
    b.clear();
    b.reserve(data.size() + 4);
    b += static_cast<char>(BLK);
    b += static_cast<char>(data.size() - 1);
    b += data;
    b += static_cast<char>(terminator);
    b += static_cast<char>(xorOf(b));
}

}  // namespace

std::string makeBlock(const std::string& data, unsigned char terminator) {
    std::string b;
    blockInto(b, data, terminator);
    return b;
}

struct Sim::Impl {
    int listenFd = -1;
    int wake[2] = {-1, -1};
    uint16_t port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<unsigned char, Reaction> reactions;
    // Looked up by the name as it lies in the command, without a copy.
    std::map<std::string, std::string, std::less<>> variables;
    struct RefusedVariable {
        unsigned char errorByte = 0;
        std::optional<std::chrono::steady_clock::time_point> until;  // none: until cleared
    };
    std::map<std::string, RefusedVariable, std::less<>> refusedVariables;  // variable reads refused, by name
    struct LostAnswer {
        bool executed = false;
        int times = 0;
        int skip = 0;  // commands of the code still answered before the first lost one
    };
    std::map<unsigned char, LostAnswer> lostAnswers;
    struct DelayedAnswer {
        int delayMs = 0;
        int times = 0;
    };
    std::map<unsigned char, DelayedAnswer> delayedAnswers;
    struct Armed {
        int id = 0;
        Sim::Fault fault;
        std::function<void(int)> acted;
        int seen = 0;  // commands it matched so far
    };
    std::vector<Armed> armed;
    int lastArmed = 0;
    // While the link is down (a fault Down or Restart struck), connections are taken and closed at once.
    std::optional<std::chrono::steady_clock::time_point> downUntil;
    std::string journalPath;
    // Documents before those kept: found in the journal at its start, or forgotten.
    std::size_t journaled = 0;
    // Documents: the open one (when `open`) and those registered.
    bool keepDocuments = false;
    bool open = false;
    std::vector<ReceivedCommand> openDocument;
    std::vector<Document> documents;
    // The PPEKK error number B51 reports after a refusal of the document rules; 0 for none.
    int documentError = 0;

    // "{n}" in a variable's answer stands for the number of documents registered so far, so that each
    // receipt gets identifiers of its own, and "{n:W}" for that number padded with zeros to W digits (a
    // unique number of fixed length); "{s}" for the PPEK state, 4 while a document is open and 1
    // otherwise. Called with the mutex held.
    void putDocumentMarks(std::string& text) const {
        const auto put = [&text](std::string_view mark, const std::string& value) {
            for (auto at = text.find(mark); at != std::string::npos;
                 at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        };
        const std::string count = std::to_string(journaled + documents.size());
        put("{n}", count);
        put("{s}", open ? "4" : "1");
        for (auto at = text.find("{n:"); at != std::string::npos; at = text.find("{n:", at + 1)) {
            const auto end = text.find('}', at);
            if (end == std::string::npos) break;
            const std::string width = text.substr(at + 3, end - at - 3);
            if (width.size() != 1 || width[0] < '1' || width[0] > '9') continue;
            const auto digits = static_cast<std::size_t>(width[0] - '0');
            const std::string padded =
                count.size() < digits ? std::string(digits - count.size(), '0') + count : count;
            text.replace(at, end - at + 1, padded);
        }
    }

    void registerOpenDocument(bool byRepair) {
        documents.push_back(Document{std::move(openDocument), byRepair});
        openDocument.clear();
        open = false;
        if (!journalPath.empty()) appendToJournal(journaled + documents.size(), documents.back());
    }

    void appendToJournal(std::size_t number, const Document& document) const {
        std::string line = std::to_string(number) + '\t' + (document.closedByRepair ? '1' : '0');
        for (const auto& command : document.commands) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", command.code);
            line += '\t';
            line += code;
            for (const auto& field : command.fields) line += '\x1f' + field;
        }
        line += '\n';
        // One write a document, synced: the journal is the PPEKK's storage and outlives a kill of the sim.
        const int fd = ::open(journalPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        (void)!::write(fd, line.data(), line.size());
        ::fsync(fd);
        ::close(fd);
    }

    // The journal's entry of the registered document whose number the text ends with, as this PPEKK lays
    // it out: a line a command, its code in hex, each field after a unit separator; empty for a document
    // it does not hold. Called with the mutex held.
    void journalEntry(const std::string& number, std::string& entry) const {
        std::size_t digits = number.size();
        while (digits > 0 && number[digits - 1] >= '0' && number[digits - 1] <= '9') --digits;
        const std::string tail = number.substr(digits);
        if (tail.empty() || tail.size() > 9) return;
        const std::size_t n = std::stoul(tail);
        if (n <= journaled || n > journaled + documents.size()) return;
        for (const auto& command : documents[n - journaled - 1].commands) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", command.code);
            entry += code;
            for (const auto& field : command.fields) entry += '\x1f' + field;
            entry += "\r\n";
        }
    }

    // What the PPEKK makes of a command no reaction is set for, into `reaction` (which keeps the room of
    // its bytes from one command to the next). Called with the mutex held.
    void execute(const ReceivedCommand& cmd, Reaction& reaction) {
        reaction.kind = Reaction::Ack;
        reaction.bytes.clear();
        reaction.errorByte = 0;
        if (cmd.code == kVariableRead) {
            reaction.kind = Reaction::Answer;
            const std::string_view name = cmd.fields.empty() ? std::string_view() : cmd.fields[0];
            if (name == "B51" && documentError != 0) {
                reaction.bytes = "B51;" + std::to_string(documentError);
            } else if (auto v = variables.find(name); v != variables.end()) {
                reaction.bytes.assign(v->second);
                putDocumentMarks(reaction.bytes);
            }
            return;
        }
        auto refuse = [&](unsigned char errorByte, int ppekError) {
            documentError = ppekError;
            reaction.kind = Reaction::Refuse;
            reaction.errorByte = errorByte;
        };
        switch (cmd.code) {
            case kJournalEntry:
                reaction.kind = Reaction::Answer;
                journalEntry(cmd.fields.empty() ? std::string() : cmd.fields[0], reaction.bytes);
                return;
            case kParagonBegin:
                if (open && keepDocuments) return refuse(kInvalidState, 0);
                openDocument = {cmd};
                open = true;
                break;
            case kParagonEnd:
                if (!open && keepDocuments) return refuse(kInvalidState, 0);
                if (open) openDocument.push_back(cmd);
                registerOpenDocument(false);
                break;
            case kCancel:
                openDocument.clear();
                open = false;
                break;
            case kRepair:
                if (!open) {
                    if (keepDocuments) return refuse(kPpekError, kNothingToRepair);
                    break;
                }
                openDocument.push_back(cmd);
                registerOpenDocument(true);
                break;
            default:
                if (open) openDocument.push_back(cmd);
                break;
        }
        documentError = 0;
    }
    bool probeReply = true;
    std::chrono::milliseconds answerDelay{0};
    std::vector<ReceivedCommand> received;
    std::vector<std::string> blocks;
    int probes = 0;
    std::function<void(const ReceivedCommand&)> callback;

    // Buffered reader of the current client.
    std::mutex clientMutex;
    std::atomic<bool> stopping{false};
    int client = -1;
    std::string block;  // the answer block being sent
    Reaction reply;     // the reaction to the frame being answered
    unsigned char buf[4096];
    std::size_t have = 0, pos = 0;

    void start(uint16_t wanted) {
        if (::pipe(wake) != 0) throw std::runtime_error("pipe");
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 4) != 0)
            throw std::runtime_error("ppekk sim cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { run(); });
    }

    void stop() {
        {
            std::lock_guard lk(mutex);
            stopping = true;
        }
        changed.notify_all();  // ends an answer delay
        if (wake[1] >= 0) {
            const char c = 'x';
            (void)!::write(wake[1], &c, 1);
        }
        {
            std::lock_guard lk(clientMutex);
            if (client >= 0) ::shutdown(client, SHUT_RDWR);
        }
        if (thread.joinable()) thread.join();
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    // Waits for fd or the stop signal; false when stopping.
    bool waitReadable(int fd) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            const int r = ::poll(p, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (p[1].revents & POLLIN)) return false;
            return true;
        }
    }

    void run() {
        while (waitReadable(listenFd)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard lk(mutex);
                if (downUntil && std::chrono::steady_clock::now() < *downUntil) {
                    ::close(fd);
                    continue;
                }
                downUntil.reset();
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard lk(clientMutex);
                if (stopping) {
                    ::close(fd);
                    break;
                }
                client = fd;
            }
            have = pos = 0;
            try {
                serve();
            } catch (const Disconnected&) {
            }
            {
                std::lock_guard lk(clientMutex);
                client = -1;
            }
            ::close(fd);
        }
    }

    // Waits for more bytes when all were taken.
    void fill() {
        if (pos < have) return;
        // Blocking: stop() shuts the socket down to end this wait.
        ssize_t n;
        do n = ::recv(client, buf, sizeof buf, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0 || stopping) throw Disconnected{};
        have = static_cast<std::size_t>(n);
        pos = 0;
    }

    unsigned char next() {
        fill();
        return buf[pos++];
    }

    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw Disconnected{};
            done += static_cast<std::size_t>(n);
        }
    }
    void send(unsigned char b) {
        if (::send(client, &b, 1, MSG_NOSIGNAL) != 1) throw Disconnected{};
    }

    void serve() {
        for (;;) {
            const unsigned char b = next();
            if (b == FS) {
                handleFrame();
            } else if (b == BLK) {
                receiveBlock();
            } else if (b == XON) {
                bool reply;
                {
                    std::lock_guard lk(mutex);
                    ++probes;
                    reply = probeReply;
                }
                changed.notify_all();
                if (reply) send(XON);
            }
            // Anything else outside a frame is line noise.
        }
    }

    // The error byte a variable read is refused with, if it is; a refusal whose time is over goes.
    // Called with the mutex held.
    std::optional<unsigned char> refusedVariable(const ReceivedCommand& cmd) {
        if (cmd.code != kVariableRead) return std::nullopt;
        auto refused = refusedVariables.find(cmd.fields.empty() ? std::string_view() : cmd.fields[0]);
        if (refused == refusedVariables.end()) return std::nullopt;
        if (refused->second.until && std::chrono::steady_clock::now() >= *refused->second.until) {
            refusedVariables.erase(refused);
            return std::nullopt;
        }
        return refused->second.errorByte;
    }

    // The armed fault this command meets, if any; the others it matches count it. Called with the mutex
    // held.
    std::optional<Armed> strikingFault(const ReceivedCommand& cmd) {
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < armed.size(); ++i) {
            const auto& f = armed[i].fault;
            if (f.code != cmd.code) continue;
            if (!f.variable.empty() && (cmd.fields.empty() || cmd.fields[0] != f.variable)) continue;
            // One that came due at the same command as another strikes at the next one.
            if (++armed[i].seen >= f.occurrence && !first) first = i;
        }
        if (!first) return std::nullopt;
        Armed a = std::move(armed[*first]);
        armed.erase(armed.begin() + static_cast<std::ptrdiff_t>(*first));
        return a;
    }

    // What the PPEKK answers a command without a fault striking. Called with the mutex held.
    void react(const ReceivedCommand& cmd, Reaction& reaction) {
        if (auto refused = refusedVariable(cmd)) {
            reaction = Reaction{Reaction::Refuse, {}, *refused};
        } else if (auto it = reactions.find(cmd.code); it != reactions.end()) {
            reaction = it->second;
        } else {
            execute(cmd, reaction);
        }
    }

    // Waits until process `pid` has ended (or is a zombie), as long as the sim runs.
    void waitGone(int pid) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stopping && std::chrono::steady_clock::now() < until) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!stat || !std::getline(stat, line)) return;
            const auto paren = line.rfind(')');
            if (paren == std::string::npos || paren + 2 >= line.size()) return;
            const char state = line[paren + 2];
            if (state == 'Z' || state == 'X') return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void handleFrame() {
        const char device = static_cast<char>(next());
        const char code = static_cast<char>(next());
        std::string frame{static_cast<char>(FS), device, code};
        // The fields and the 04, as much at a time as the buffer holds.
        for (;;) {
            fill();
            const unsigned char* from = buf + pos;
            const auto* eot = static_cast<const unsigned char*>(std::memchr(from, EOT, have - pos));
            const std::size_t n = eot ? static_cast<std::size_t>(eot - from) + 1 : have - pos;
            frame.append(reinterpret_cast<const char*>(from), n);
            pos += n;
            if (eot) break;
        }
        const unsigned char check = next();
        const bool good = check == xorOf(frame);
        frame += static_cast<char>(check);
        ReceivedCommand cmd = decodeFrame(std::move(frame));
        if (!good) {
            send(std::string{static_cast<char>(NAK), static_cast<char>(0xFE)});
            return;
        }
        Reaction& reaction = reply;
        reaction.kind = Reaction::Ack;
        int delayMs = 0;
        bool answerDelayed = false;
        std::function<void(const ReceivedCommand&)> cb;
        std::optional<Armed> striking;
        {
            std::lock_guard lk(mutex);
            answerDelayed = answerDelay.count() > 0;
            if (callback) cb = callback;
            striking = strikingFault(cmd);
            auto lost = striking ? lostAnswers.end() : lostAnswers.find(cmd.code);
            if (lost != lostAnswers.end() && lost->second.skip > 0) {
                --lost->second.skip;
                lost = lostAnswers.end();
            }
            if (striking) {
                strike(striking->fault, cmd, reaction, delayMs);
            } else if (lost != lostAnswers.end()) {
                if (lost->second.executed) execute(cmd, reaction);
                if (--lost->second.times <= 0) lostAnswers.erase(lost);
                reaction.kind = Reaction::HangUp;
            } else {
                react(cmd, reaction);
            }
            if (auto delayed = delayedAnswers.find(cmd.code); !striking && delayed != delayedAnswers.end()) {
                delayMs = delayed->second.delayMs;
                if (--delayed->second.times <= 0) delayedAnswers.erase(delayed);
            }
            // Kept as received; only a callback still needs the command after this.
            if (cb) {
                received.push_back(cmd);
            } else {
                received.push_back(std::move(cmd));
            }
        }
        changed.notify_all();
        if (cb) cb(cmd);
        if (striking && striking->fault.kind == Sim::Fault::Kind::Kill && striking->fault.pid > 0) {
            ::kill(striking->fault.pid, striking->fault.signal);
            waitGone(striking->fault.pid);
        }
        if (striking && striking->acted) striking->acted(striking->id);
        if (answerDelayed) delayAnswer();
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        switch (reaction.kind) {
            case Reaction::Ack:
                send(ACK);
                break;
            case Reaction::Answer:
                sendAnswer(reaction.bytes);
                break;
            case Reaction::Refuse:
                send(std::string{static_cast<char>(NAK), static_cast<char>(reaction.errorByte)});
                break;
            case Reaction::Silent:
                break;
            case Reaction::Garbage:
                send(reaction.bytes);
                break;
            case Reaction::HangUp:
                throw Disconnected{};
        }
    }

    // What an armed fault makes of the command it struck. Called with the mutex held.
    void strike(const Sim::Fault& f, const ReceivedCommand& cmd, Reaction& reaction, int& delayMs) {
        using Kind = Sim::Fault::Kind;
        switch (f.kind) {
            case Kind::Refuse:
                reaction = Reaction{Reaction::Refuse, {}, f.errorByte};
                return;
            case Kind::Delay:
                react(cmd, reaction);
                delayMs = f.ms;
                return;
            case Kind::Kill:
                // Killed before the PPEKK took the command: it is not executed and the link goes.
                if (f.executed)
                    react(cmd, reaction);
                else
                    reaction.kind = Reaction::HangUp;
                return;
            case Kind::Lose:
            case Kind::Down:
            case Kind::Restart:
                if (f.executed) react(cmd, reaction);
                reaction.kind = Reaction::HangUp;
                if (f.kind == Kind::Lose) return;
                downUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.ms);
                if (f.kind == Kind::Restart) {
                    documentError = 0;
                    refusedVariables.clear();
                    if (f.cancelOpen) {
                        open = false;
                        openDocument.clear();
                    }
                }
                return;
        }
    }

    // Sleeps the answer delay, cut short when the simulator stops.
    void delayAnswer() {
        std::unique_lock lk(mutex);
        if (answerDelay.count() <= 0) return;
        changed.wait_for(lk, answerDelay, [this] { return stopping.load(); });
    }

    void sendAnswer(const std::string& data) {
        if (data.empty()) {
            send(EOT);
            return;
        }
        for (std::size_t off = 0; off < data.size(); off += 256) {
            const bool last = off + 256 >= data.size();
            blockInto(block, std::string_view(data).substr(off, 256), last ? ETX : ETB);
            for (int attempt = 0;; ++attempt) {
                send(block);
                const unsigned char reply = replyToBlock();
                if (reply == ACK && !last) break;
                if (reply == ETX || reply == ACK) return;
                if (reply != NAK || attempt == 2) {  // refused for good: give up the answer
                    send(EOT);
                    return;
                }
            }
        }
    }

    // The link's answer to a block sent. A probe the link sent while this side was slow to answer is no
    // answer: it is counted and skipped.
    unsigned char replyToBlock() {
        unsigned char reply = next();
        while (reply == XON) {
            {
                std::lock_guard lk(mutex);
                ++probes;
            }
            changed.notify_all();
            reply = next();
        }
        return reply;
    }

    void receiveBlock() {
        const unsigned char l = next();
        std::string block;
        block += static_cast<char>(BLK);
        block += static_cast<char>(l);
        for (int i = 0; i <= l; ++i) block += static_cast<char>(next());
        block += static_cast<char>(next());  // terminator
        const unsigned char check = next();
        if (check != xorOf(block)) {
            send(std::string{static_cast<char>(NAK), static_cast<char>(0xFE)});
            return;
        }
        {
            std::lock_guard lk(mutex);
            blocks.push_back(block.substr(2, static_cast<std::size_t>(l) + 1));
        }
        changed.notify_all();
        send(ACK);
    }
};

Sim::Sim() : Sim(uint16_t{0}) {}

Sim::Sim(uint16_t port) : impl_(std::make_unique<Impl>()) { impl_->start(port); }

Sim::~Sim() { impl_->stop(); }

uint16_t Sim::port() const { return impl_->port; }

std::string Sim::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void Sim::answer(unsigned char code, std::string bytes) {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::Answer, std::move(bytes), 0};
}

void Sim::variable(std::string name, std::string value) {
    std::lock_guard lk(impl_->mutex);
    impl_->variables[std::move(name)] = std::move(value);
}

void Sim::refuse(unsigned char code, unsigned char errorByte) {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::Refuse, {}, errorByte};
}

void Sim::refuseVariable(std::string name, unsigned char errorByte) {
    std::lock_guard lk(impl_->mutex);
    impl_->refusedVariables[std::move(name)] = Impl::RefusedVariable{errorByte, std::nullopt};
}

void Sim::refuseVariable(std::string name, unsigned char errorByte, std::chrono::milliseconds during) {
    std::lock_guard lk(impl_->mutex);
    impl_->refusedVariables[std::move(name)] =
        Impl::RefusedVariable{errorByte, std::chrono::steady_clock::now() + during};
}

void Sim::silent(unsigned char code) {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::Silent, {}, 0};
}

void Sim::garbage(unsigned char code, std::string bytes) {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::Garbage, std::move(bytes), 0};
}

void Sim::acceptBlocks(unsigned char code) {
    // Blocks are always taken after an acknowledged command; this only makes the ACK explicit.
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::Ack, {}, 0};
}

void Sim::hangUp(unsigned char code) {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions[code] = Reaction{Reaction::HangUp, {}, 0};
}

void Sim::loseAnswer(unsigned char code, bool executed, int times, int occurrence) {
    std::lock_guard lk(impl_->mutex);
    impl_->lostAnswers[code] = Impl::LostAnswer{executed, times, occurrence > 1 ? occurrence - 1 : 0};
}

int Sim::arm(Fault fault, std::function<void(int)> acted) {
    std::lock_guard lk(impl_->mutex);
    const int id = ++impl_->lastArmed;
    impl_->armed.push_back(Impl::Armed{id, std::move(fault), std::move(acted), 0});
    return id;
}

std::vector<int> Sim::disarm() {
    std::lock_guard lk(impl_->mutex);
    std::vector<int> ids;
    for (const auto& a : impl_->armed) ids.push_back(a.id);
    impl_->armed.clear();
    return ids;
}

void Sim::delayAnswers(std::chrono::milliseconds delay) {
    std::lock_guard lk(impl_->mutex);
    impl_->answerDelay = delay;
}

void Sim::delayAnswer(unsigned char code, int delayMs, int times) {
    std::lock_guard lk(impl_->mutex);
    impl_->delayedAnswers[code] = Impl::DelayedAnswer{delayMs, times};
}

void Sim::journal(const std::string& path) {
    std::size_t found = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) found += c == '\n';
        std::fclose(f);
    }
    std::lock_guard lk(impl_->mutex);
    impl_->journalPath = path;
    impl_->journaled = found;
}

void Sim::keepDocuments(bool on) {
    std::lock_guard lk(impl_->mutex);
    impl_->keepDocuments = on;
}

std::vector<Document> Sim::registered() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->documents;
}

bool Sim::documentOpen() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->open;
}

void Sim::answerProbe(bool on) {
    std::lock_guard lk(impl_->mutex);
    impl_->probeReply = on;
}

std::vector<ReceivedCommand> Sim::commands() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->received;
}

std::vector<std::string> Sim::blocksReceived() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->blocks;
}

int Sim::probesReceived() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->probes;
}

bool Sim::waitForCommands(std::size_t n, int timeoutMs) const {
    std::unique_lock lk(impl_->mutex);
    return impl_->changed.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->received.size() >= n; });
}

void Sim::onCommand(std::function<void(const ReceivedCommand&)> callback) {
    std::lock_guard lk(impl_->mutex);
    impl_->callback = std::move(callback);
}

void Sim::clear() {
    std::lock_guard lk(impl_->mutex);
    impl_->reactions.clear();
    impl_->variables.clear();
    impl_->refusedVariables.clear();
    impl_->received.clear();
    impl_->blocks.clear();
    impl_->probes = 0;
    impl_->probeReply = true;
    impl_->lostAnswers.clear();
    impl_->delayedAnswers.clear();
    impl_->armed.clear();
    impl_->downUntil.reset();
    impl_->keepDocuments = false;
    impl_->open = false;
    impl_->openDocument.clear();
    impl_->documents.clear();
    impl_->documentError = 0;
}

void Sim::forgetReceived() {
    std::lock_guard lk(impl_->mutex);
    impl_->received.clear();
    impl_->blocks.clear();
    impl_->journaled += impl_->documents.size();
    impl_->documents.clear();
}

void Sim::clearFaults() {
    std::lock_guard lk(impl_->mutex);
    std::erase_if(impl_->reactions, [](const auto& r) { return r.second.kind != Reaction::Answer; });
    impl_->refusedVariables.clear();
    impl_->lostAnswers.clear();
    impl_->delayedAnswers.clear();
    impl_->armed.clear();
    impl_->downUntil.reset();
}

void Sim::readyForReceipts() {
    variable("F11", "F11;1;2;3;4;{s};6;115");
    variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
    variable("F92", "F92;1;0;0;1;0;0");
    variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
    variable("151", "151;0;0;0");
    variable("E21", std::string("E21;1;") + kNumberStem + "{n}");
    variable("B41", std::string("B41;") + kNumberStem + "{n};" + kUidStem + "{n};OKP-{n};-;;TX-{n}");
    variable("B51", "B51;0");
    for (const char* tender : {"E71", "E72", "E73", "E74", "E75", "E76", "E77", "E78", "E79", "E7A", "E7B",
                               "E7C", "E7D", "E7E", "E7F", "E7G"}) {
        variable(tender, std::string(tender) + ";Platidlo");
    }
    keepDocuments(true);
}

std::string Sim::documentUid(std::size_t n) { return kUidStem + std::to_string(n); }

std::string Sim::documentNumber(std::size_t n) { return kNumberStem + std::to_string(n); }

}  // namespace ppekk
