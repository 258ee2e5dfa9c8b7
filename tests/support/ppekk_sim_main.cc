// ppekk-sim: runs the simulated PPEKK and prints every command it receives.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Version.h"
#include "ppekk_sim.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

void usage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: ppekk-sim [option]...\n"
        "  --port N                 listen on 127.0.0.1 port N (0: any free port)\n"
        "  --var CODE=VALUE         answer the variable read CODE with VALUE; {n} in VALUE is the number\n"
        "                           of documents registered so far, {n:W} that number padded with zeros\n"
        "                           to W digits, {s} the PPEK state (4 while a document is open, else 1)\n"
        "  --answer CMD=TEXT        answer command CMD with TEXT\n"
        "  --refuse CMD=ERR         refuse command CMD with error byte ERR\n"
        "  --silent CMD             leave command CMD unanswered\n"
        "  --refuse-var CODE=ERR    refuse the read of variable CODE alone with error byte ERR\n"
        "  --keep-documents         keep documents as a PPEKK does: paragon begin opens one, paragon end\n"
        "                           or the repair registers it, cancel drops it; a document stays open\n"
        "                           across connections, and what its state does not allow is refused\n"
        "  --lose-answer CMD:WHEN[:OCCURRENCE[:TIMES]]\n"
        "                           close the connection instead of answering command CMD, WHEN 'before'\n"
        "                           or 'after' the PPEKK executed it; from its OCCURRENCE-th time on\n"
        "                           (default 1), TIMES times in a row (default 1)\n"
        "  --ready                  a ready PPEKK keeping documents, with a CHDU and sixteen tenders\n"
        "  --delay MS               answer every command MS late, as a slow PPEKK does\n"
        "  --journal FILE           registered documents kept in FILE, one line each; a restarted sim goes\n"
        "                           on numbering from it\n"
        "  --control FILE           faults from lines appended to FILE after the start:\n"
        "                             lose CMD executed|before [TIMES]  hang up instead of answering\n"
        "                             delay CMD MS [TIMES]              execute, answer MS later\n"
        "                             refuse CMD ERR                    NAK with ERR from now on\n"
        "                             refuse-var CODE ERR [MS]          NAK with ERR to the read of\n"
        "                                                               variable CODE alone, for MS\n"
        "                                                               (default until clear)\n"
        "                             slow MS [FOR]                     answer every command MS late,\n"
        "                                                               for FOR ms (default until clear)\n"
        "                             clear                             answer every command normally again\n"
        "  --help                   this text\n"
        "  --version                the suite's version\n"
        "command codes and error bytes in decimal or 0x hex\n");
}

unsigned long number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

// CMD:WHEN[:OCCURRENCE[:TIMES]]; false when it does not read.
bool loseAnswer(ppekk::Sim& sim, const std::string& spec) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const auto colon = spec.find(':', from);
        parts.push_back(spec.substr(from, colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || (parts[1] != "before" && parts[1] != "after")) return false;
    const int occurrence = parts.size() > 2 ? static_cast<int>(number(parts[2])) : 1;
    const int times = parts.size() > 3 ? static_cast<int>(number(parts[3])) : 1;
    if (occurrence < 1 || times < 1) return false;
    sim.loseAnswer(static_cast<unsigned char>(number(parts[0])), parts[1] == "after", times, occurrence);
    return true;
}

// What the control file changed that ends by itself: answers made late for a while.
struct Slowness {
    std::chrono::milliseconds usual{0};  // the --delay of the start
    std::optional<std::chrono::steady_clock::time_point> until;
};

// One line of the control file; unknown lines are reported and skipped.
void control(ppekk::Sim& sim, const std::string& line, Slowness& slowness) {
    std::istringstream in(line);
    std::string verb, a, b;
    int times = 1;
    in >> verb >> a >> b;
    const auto code = static_cast<unsigned char>(number(a));
    long during = 0;
    if (verb == "refuse-var" && !b.empty()) {
        in >> during;
        const auto error = static_cast<unsigned char>(number(b));
        if (during > 0)
            sim.refuseVariable(a, error, std::chrono::milliseconds(during));
        else
            sim.refuseVariable(a, error);
    } else if (verb == "slow" && !a.empty()) {
        sim.delayAnswers(std::chrono::milliseconds(number(a)));
        during = b.empty() ? 0 : static_cast<long>(number(b));
        slowness.until =
            during > 0 ? std::optional(std::chrono::steady_clock::now() + std::chrono::milliseconds(during))
                       : std::nullopt;
    } else if (verb == "lose" && (b == "executed" || b == "before")) {
        in >> times;
        sim.loseAnswer(code, b == "executed", times > 0 ? times : 1);
    } else if (verb == "delay" && !b.empty()) {
        in >> times;
        sim.delayAnswer(code, static_cast<int>(number(b)), times > 0 ? times : 1);
    } else if (verb == "refuse" && !b.empty()) {
        sim.refuse(code, static_cast<unsigned char>(number(b)));
    } else if (verb == "clear") {
        sim.clearFaults();
        sim.delayAnswers(slowness.usual);
        slowness.until.reset();
    } else {
        std::fprintf(stderr, "ppekk-sim: control line not understood: %s\n", line.c_str());
        return;
    }
    std::printf("control %s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the lines appended to the control file after the start until a signal ends the program; a
// partial last line waits for its end.
void followControl(ppekk::Sim& sim, const std::string& path, std::chrono::milliseconds usualDelay) {
    // Lines already there were meant for an earlier run of the sim (a restarted PPEKK starts clean).
    std::streamoff offset = 0;
    if (std::ifstream at(path, std::ios::binary | std::ios::ate); at) offset = at.tellg();
    Slowness slowness{usualDelay, std::nullopt};
    while (!stopRequested) {
        if (slowness.until && std::chrono::steady_clock::now() >= *slowness.until) {
            sim.delayAnswers(slowness.usual);
            slowness.until.reset();
        }
        std::ifstream in(path, std::ios::binary);
        if (in && in.seekg(offset)) {
            std::string line;
            while (std::getline(in, line) && !in.eof()) {
                offset += static_cast<std::streamoff>(line.size()) + 1;
                if (!line.empty()) control(sim, line, slowness);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    std::chrono::milliseconds delay{0};
    struct Setting {
        std::string kind, value;
    };
    std::vector<Setting> settings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("ppekk-sim %s\n", platform::kSuiteVersion);
            return 0;
        }
        if (a == "--keep-documents" || a == "--ready") {
            settings.push_back({a, {}});
            continue;
        }
        if (i + 1 >= argc || a.rfind("--", 0) != 0) {
            usage(stderr);
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--port")
            port = static_cast<uint16_t>(number(v));
        else if (a == "--delay")
            delay = std::chrono::milliseconds(number(v));
        else if (a == "--var" || a == "--answer" || a == "--refuse" || a == "--silent" ||
                 a == "--refuse-var" || a == "--lose-answer" || a == "--journal" || a == "--control")
            settings.push_back({a, v});
        else {
            usage(stderr);
            return 2;
        }
    }
    ppekk::Sim sim(port);
    sim.delayAnswers(delay);
    std::string controlPath;
    for (const auto& s : settings) {
        const auto eq = s.value.find('=');
        bool understood = true;
        if (s.kind == "--journal")
            sim.journal(s.value);
        else if (s.kind == "--control")
            controlPath = s.value;
        else if (s.kind == "--ready")
            sim.readyForReceipts();
        else if (s.kind == "--keep-documents")
            sim.keepDocuments(true);
        else if (s.kind == "--silent")
            sim.silent(static_cast<unsigned char>(number(s.value)));
        else if (s.kind == "--lose-answer")
            understood = loseAnswer(sim, s.value);
        else if (eq == std::string::npos)
            understood = false;
        else if (s.kind == "--var")
            sim.variable(s.value.substr(0, eq), s.value.substr(eq + 1));
        else if (s.kind == "--answer")
            sim.answer(static_cast<unsigned char>(number(s.value.substr(0, eq))), s.value.substr(eq + 1));
        else if (s.kind == "--refuse")
            sim.refuse(static_cast<unsigned char>(number(s.value.substr(0, eq))),
                       static_cast<unsigned char>(number(s.value.substr(eq + 1))));
        else if (s.kind == "--refuse-var")
            sim.refuseVariable(s.value.substr(0, eq),
                               static_cast<unsigned char>(number(s.value.substr(eq + 1))));
        if (!understood) {
            std::fprintf(stderr, "ppekk-sim: %s %s does not read\n", s.kind.c_str(), s.value.c_str());
            usage(stderr);
            return 2;
        }
    }
    sim.onCommand([](const ppekk::ReceivedCommand& c) {
        std::printf("device %u command 0x%02X", c.device, c.code);
        for (const auto& f : c.fields) std::printf(" [%s]", f.c_str());
        std::printf("\n");
        std::fflush(stdout);
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("listening on %s\n", sim.address().c_str());
    std::fflush(stdout);
    if (!controlPath.empty()) {
        followControl(sim, controlPath, delay);
        return 0;
    }
    while (!stopRequested) ::pause();
    return 0;
}
