/*
 * Plays the bridge's side of a folder exchange: step() takes a command file, chooses a reply,
 * writes the answer file and then deletes the command. A command lives in one Job, which waits
 * first for its delay and then, if the answer is split, for its second part, so one command is
 * handled at a time. Replies queued with script() are used first; after them bridgeAnswer() builds
 * the content from BridgeState. The mutex guards the queue, the recorded commands and the Job,
 * because step() may run on the thread of start() while a test calls in.
 */
#include "BridgePeer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace bridge_peer {

namespace {

constexpr char ESC = 0x1B;

// Gives an empty string for a missing file as well as an empty one, and step() takes either as no
// command yet. The advisory lock makes the read wait for a writer that holds its own flock on the
// file, so such a writer's half-written command is not taken.
std::string readLocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ::flock(fd, LOCK_EX);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return text;
}

bool writeAll(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// `unique` needs at least 5 characters, since its last 5 form a line of their own: "00000000042"
// gives "00042".
std::string infoRecord(int code, const std::string& uid, const std::string& okp, const std::string& unique,
                       const std::string& amount) {
    std::string out;
    auto line = [&out](const std::string& value) { out += value + "\r\n"; };
    line(std::to_string(code));
    line(uid);
    line(okp);
    line(unique);
    line(unique.substr(unique.size() - 5));
    line(amount);
    for (int i = 0; i < 6; ++i) line("0.00");
    line("0.00");
    line("0.00");
    line("14.12.2026");
    line("10:15");
    out += '\x03';
    return out;
}

}  // namespace

std::string documentAnswer(std::uint64_t document) {
    char unique[16];
    std::snprintf(unique, sizeof unique, "%011llu", static_cast<unsigned long long>(document));
    return infoRecord(1, "O-E1A2B3C4D5E6F7A8B9C0D1E2F3A4B5C6-" + std::to_string(document),
                      "A1B2C3D4-E5F6A7B8-" + std::string(unique), unique, "10.00");
}

std::string failureRecord(int code) { return infoRecord(code, "NONE", "NONE", "00000000000", "0.00"); }

std::pair<std::string, std::string> bridgeAnswer(const std::string& command, BridgeState& state) {
    if (command == std::string{ESC, 0x11, ESC, 'e'}) {
        return {"info.txt", "9999\r\n" + std::to_string(state.statusWord == 0 ? 1 : state.statusWord)};
    }
    if (command == std::string{ESC, 'I', ESC, 'e'}) return {"info.txt", documentAnswer(++state.lastDocument)};
    // The third byte alone selects the answer here. An unknown one ends with no answer before the
    // search below, even if ESC b follows later in the text.
    if (command.size() >= 3 && command[0] == ESC && command[1] == '!') {
        switch (command[2]) {
            case 'd': {
                std::string rates;
                for (int rate : state.rates) {
                    char text[8];
                    std::snprintf(text, sizeof text, "%02d\r\n", rate);
                    rates += text;
                }
                return {"Fm_sts.bin", rates};
            }
            case 'D':
                return {"Fm_sts.bin", state.cashRegisterCode};
            case 'h':
                return {"Fm_sts.bin", state.header};
            case 'v':
                return {"Fm_sts.bin", "1220"};
            default:
                return {};
        }
    }
    // The opener may stand anywhere in the command. The first match returns, so a text with
    // several openers uses up one document number.
    for (const char opener : {'b', 'V', 'v'}) {
        if (command.find(std::string{ESC, opener}) != std::string::npos) {
            return {"info.txt", documentAnswer(++state.lastDocument)};
        }
    }
    return {};
}

Peer::Peer(std::string folder, std::string commandName)
    : folder_(std::move(folder)), commandName_(std::move(commandName)) {}

Peer::~Peer() { stop(); }

void Peer::publish(const std::string& busFolder, const std::string& title) {
    window_ = std::make_unique<platform::WindowEndpoint>(platform::MessageBus(busFolder));
    window_->setTitle(title);
}

void Peer::withdraw() { window_.reset(); }

void Peer::script(Reply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

std::vector<std::string> Peer::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void Peer::writeAnswer(const std::string& name, const std::string& bytes, Job& job, milliseconds now) {
    const std::string path = folder_ + "/" + name;
    if (!job.reply.inPlace) {
        // Like the bridge: a reader sees the old answer or the new one.
        const std::string temporary = folder_ + "/." + name + ".peer";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        writeAll(fd, bytes);
        ::close(fd);
        ::rename(temporary.c_str(), path.c_str());
        return;
    }
    // `first` starts as the whole length, so an in-place answer without firstPart is written at
    // once. With 0 the 7 bytes of "9999\r\n1" split into 3 and 4; a firstPart beyond the end is
    // capped and leaves no rest.
    std::size_t first = bytes.size();
    if (job.reply.firstPart != std::string::npos) {
        first = job.reply.firstPart == 0 ? bytes.size() / 2 : std::min(job.reply.firstPart, bytes.size());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    writeAll(fd, bytes.substr(0, first));
    ::close(fd);
    // A non-empty rest is what tells step() that the Job is unfinished. Its wait counts from this
    // write, not from taking the command.
    if (first < bytes.size()) {
        job.rest = bytes.substr(first);
        job.restPath = path;
        job.restDue = now + job.reply.restAfter;
    }
}

void Peer::answer(Job& job, milliseconds now) {
    switch (job.reply.kind) {
        case Reply::Kind::bridge: {
            const auto [name, bytes] = bridgeAnswer(job.command, state_);
            if (!name.empty()) writeAnswer(name, bytes, job, now);
            break;
        }
        case Reply::Kind::raw:
            writeAnswer(job.reply.file, job.reply.bytes, job, now);
            break;
        case Reply::Kind::failure:
            writeAnswer("info.txt", failureRecord(job.reply.code), job, now);
            break;
        case Reply::Kind::silence:
        case Reply::Kind::keep:
            break;
    }
}

void Peer::step(milliseconds now) {
    std::lock_guard lock(mutex_);
    if (job_ && !job_->rest.empty()) {
        if (now < job_->restDue) return;
        // Without O_CREAT, a first part that was removed meanwhile is not recreated: the rest is
        // dropped and the command still ends.
        const int fd = ::open(job_->restPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            writeAll(fd, job_->rest);
            ::close(fd);
        }
        ::unlink(commandPath().c_str());
        job_.reset();
        return;
    }
    if (!job_) {
        // A kept command is recorded once. Later looks end here until one finds the file gone, and
        // only then is a command read again.
        if (kept_) {
            if (::access(commandPath().c_str(), F_OK) == 0) return;
            kept_ = false;
        }
        const std::string text = readLocked(commandPath());
        if (text.empty()) return;
        commands_.push_back(text);
        Reply reply;
        if (!script_.empty()) {
            reply = script_.front();
            script_.pop_front();
        }
        if (reply.kind == Reply::Kind::keep) {
            kept_ = true;
            return;
        }
        // With a delay of 0 the command is answered in this same call; taken at 1000 with a delay
        // of 300, it waits for a look at 1300 or later.
        job_ = Job{text, reply, now + reply.delay, {}, {}, {}};
    }
    if (now < job_->due) return;
    // The bridge writes its answer, then deletes the bill it answers.
    answer(*job_, now);
    if (!job_->rest.empty()) return;
    ::unlink(commandPath().c_str());
    job_.reset();
}

void Peer::start(milliseconds interval) {
    // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
    // thread is joined first.
    stop();
    running_ = true;
    thread_ = std::thread([this, interval] {
        const auto begin = std::chrono::steady_clock::now();
        while (running_) {
            step(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begin));
            std::this_thread::sleep_for(interval);
        }
    });
}

void Peer::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

}  // namespace bridge_peer
