// zelvo-wm: the message bus from the command line, standing in for a point-of-sale program in tests.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageBus.h"
#include "platform/Version.h"

namespace {

// Runs one bus command per call and turns the bus's answers into printed numbers and exit codes.
// main takes off a leading --bus pair and the command word, builds the bus and answers register
// and find itself, while post goes to runPost. That checks all its options before it touches the
// bus, then sends through an endpoint whose callback fills an Inbox, and prints from there until a
// deadline or a count. Exit code 2 covers both wrong usage and an exception.
constexpr const char* kUsage =
    "usage: zelvo-wm [--bus DIR] register NAME\n"
    "       zelvo-wm [--bus DIR] find TITLE\n"
    "       zelvo-wm [--bus DIR] post (--to HANDLE | --title TITLE) (--name NAME | --message NUMBER)\n"
    "                --send W[:L] [--send W[:L] ...] [--wait MS] [--count N]\n"
    "\n"
    "register  prints the number of the message name\n"
    "find      prints the handle of the live window with that title; exit 1 when there is none\n"
    "post      posts one message per --send, in order, from an endpoint of its own: wParam W and lParam L,\n"
    "          which is that endpoint's handle (the reply address) when left out or given as \"self\";\n"
    "          then prints each record it receives within MS milliseconds as \"message wParam lParam\",\n"
    "          stopping after N records; exit 1 when a post fails, 3 when fewer than N arrive\n"
    "\n"
    "zelvo-wm --help | --version\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Decimal or 0x hexadecimal, optionally negative; 32 bits as the window system passes them.
std::optional<std::uint32_t> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The range joins signed and unsigned 32 bits, so -1 and 0xFFFFFFFF both give 4294967295. Text
    // left after the digits fails.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The endpoint's callback appends and runPost takes from the front; both hold the mutex while they
// touch the records.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<platform::WindowMessage> records;
};

struct Send {
    std::uint32_t wParam = 0;
    std::optional<std::uint32_t> lParam;  // none: the tool's own endpoint
};

// "5" and "5:self" both leave lParam unset, "5:7" sets it to 7, and "5:" fails because an empty
// text is no number.
std::optional<Send> parseSend(const std::string& text) {
    const auto colon = text.find(':');
    Send send;
    const auto w = parseNumber(text.substr(0, colon));
    if (!w) return std::nullopt;
    send.wParam = *w;
    if (colon != std::string::npos && text.substr(colon + 1) != "self") {
        send.lParam = parseNumber(text.substr(colon + 1));
        if (!send.lParam) return std::nullopt;
    }
    return send;
}

int runPost(const platform::MessageBus& bus, const std::vector<std::string>& args) {
    std::optional<std::uint32_t> to, message, count;
    std::optional<std::string> title, name;
    std::vector<Send> sends;
    long long waitMs = 0;
    // Options come in pairs, so a last key without its value ends in usage. A repeated option
    // replaces the earlier value, except --send, which adds up.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        const std::string& key = args[i];
        const std::string& value = args[i + 1];
        bool valid = true;
        if (key == "--to")
            valid = (to = parseNumber(value)).has_value();
        else if (key == "--title")
            title = value;
        else if (key == "--name")
            name = value;
        else if (key == "--message")
            valid = (message = parseNumber(value)).has_value();
        else if (key == "--count")
            valid = (count = parseNumber(value)).has_value();
        else if (key == "--wait")
            valid = (waitMs = std::strtoll(value.c_str(), nullptr, 10)) >= 0;
        else if (key == "--send") {
            const auto send = parseSend(value);
            if ((valid = send.has_value())) sends.push_back(*send);
        } else
            valid = false;
        if (!valid) return usage();
    }
    // Equal has_value results mean both or neither were given; each pair needs exactly one.
    if (to.has_value() == title.has_value() || message.has_value() == name.has_value() || sends.empty()) {
        return usage();
    }

    if (name) {
        message = bus.registerMessage(*name);
        if (*message == 0) {
            std::fprintf(stderr, "zelvo-wm: cannot register message '%s'\n", name->c_str());
            return 1;
        }
    }
    if (title) {
        to = bus.findWindow(*title);
        if (*to == 0) {
            std::fprintf(stderr, "zelvo-wm: no window titled '%s'\n", title->c_str());
            return 1;
        }
    }

    // Declared before the endpoint and so destroyed after it, also on the early return below,
    // because the callback keeps a reference to it.
    Inbox inbox;
    platform::WindowEndpoint self(bus);
    // Started before the first post, so that a quick reply finds the callback in place.
    self.start([&inbox](const platform::WindowMessage& record) {
        std::lock_guard lock(inbox.mutex);
        inbox.records.push_back(record);
        inbox.arrived.notify_one();
    });
    for (const auto& send : sends) {
        if (!self.post(*to, *message, send.wParam, send.lParam.value_or(self.handle()))) {
            std::fprintf(stderr, "zelvo-wm: window %u does not take messages\n", *to);
            return 1;
        }
    }

    // One deadline for all records together, counted from the last post; a record that arrives
    // does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::uint32_t received = 0;
    std::unique_lock lock(inbox.mutex);
    while (!count || received < *count) {
        // The wait releases the mutex so the callback can add records. Records already queued are
        // still taken after the deadline, so --wait 0 prints what has arrived by then.
        if (!inbox.arrived.wait_until(lock, deadline, [&] { return !inbox.records.empty(); })) break;
        const auto record = inbox.records.front();
        inbox.records.pop_front();
        // Parameters print as signed: 0xFFFFFFFF shows as -1.
        std::printf("%u %d %d\n", record.message, static_cast<std::int32_t>(record.wParam),
                    static_cast<std::int32_t>(record.lParam));
        // A test reading through a pipe gets each record at once instead of when the buffer fills.
        std::fflush(stdout);
        ++received;
    }
    // Released before stop, so a callback waiting for the mutex can finish.
    lock.unlock();
    self.stop();
    // With --count 3 and two records the result is 3; without a count it is 0 even when nothing
    // came.
    return count && received < *count ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("zelvo-wm %s\n", platform::kSuiteVersion);
        return 0;
    }
    std::optional<std::string> folder;
    // Recognised only in front of the command; further back it counts as one of the command's own
    // arguments.
    if (args.size() >= 2 && args[0] == "--bus") {
        folder = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();
    const std::string command = args[0];
    args.erase(args.begin());

    try {
        const platform::MessageBus bus(folder ? *folder : platform::MessageBus::defaultFolder());
        if (command == "register" && args.size() == 1) {
            const std::uint32_t number = bus.registerMessage(args[0]);
            if (number == 0) {
                std::fprintf(stderr, "zelvo-wm: cannot register message '%s'\n", args[0].c_str());
                return 1;
            }
            std::printf("%u\n", number);
            return 0;
        }
        if (command == "find" && args.size() == 1) {
            const std::uint32_t handle = bus.findWindow(args[0]);
            if (handle == 0) return 1;
            std::printf("%u\n", handle);
            return 0;
        }
        if (command == "post") return runPost(bus, args);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvo-wm: %s\n", e.what());
        return 2;
    }
}
