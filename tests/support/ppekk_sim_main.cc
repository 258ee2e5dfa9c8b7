// ppekk-sim: runs the simulated PPEKK and prints every command it receives.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Version.h"
#include "ppekk_sim.h"

namespace {

// Runs a simulated PPEKK from the command line, prints the commands it receives and injects faults
// while it runs. main() collects the options, builds the Report and then the Sim, applies the
// options in order and prints the listening address. With a control file, followControl() polls it
// and hands each new complete line to control(), which changes the sim at once or arms a fault
// through the Report. The Report is shared with the sim's callbacks and guards its lines with a
// mutex. This flag, set by SIGINT or SIGTERM, ends the waiting loops.
volatile std::sig_atomic_t stopRequested = 0;

// Does no more than set the flag, because very little else is allowed inside a signal handler; the
// loops notice it in normal code.
void onSignal(int) { stopRequested = 1; }

// Goes to stdout with exit status 0 for --help, and to stderr with status 2 when the arguments do
// not read.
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
        "                           across connections, and what its state does not allow is refused;\n"
        "                           the journal read of a receipt (0x99) answers its document's commands\n"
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
        "                             at CMD[/VAR] K FAULT [ARG]...     FAULT at the K-th command CMD\n"
        "                                                               (of the reads of variable VAR\n"
        "                                                               alone) from now on, once:\n"
        "                               lose executed|before            hang up instead of answering\n"
        "                               delay MS                        execute, answer MS later\n"
        "                               refuse ERR                      NAK with ERR, not executed\n"
        "                               kill PID executed|before        SIGKILL process PID (the bridge\n"
        "                                                               or the till), wait until it is\n"
        "                                                               gone, then answer (before: not\n"
        "                                                               executed, and hang up)\n"
        "                               down MS executed|before         hang up; no connection for MS\n"
        "                               restart MS keep|cancel          hang up, no connection for MS, the\n"
        "                                                               PPEKK starts afresh keeping or\n"
        "                                                               cancelling an open document\n"
        "                                                               (the command executed first)\n"
        "                             words after a fault's arguments are ignored: a tag tells lines apart\n"
        "                             clear                             answer every command normally again\n"
        "                                                               (armed faults not struck: missed)\n"
        "  --report FILE            for each control line 'at': 'armed', then 'acted' when it struck or\n"
        "                           'missed' when cleared or the sim ended first, a tab, the line (also\n"
        "                           printed)\n"
        "  --help                   this text\n"
        "  --version                the suite's version\n"
        "command codes and error bytes in decimal or 0x hex\n");
}

// Base 0 lets the prefix choose the base: "0x1F" gives 31 and "31" gives 31. Text without leading
// digits gives 0 and no error, so callers that must refuse bad input check the text or the result
// themselves.
unsigned long number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

// CMD:WHEN[:OCCURRENCE[:TIMES]]; false when it does not read.
bool loseAnswer(ppekk::Sim& sim, const std::string& spec) {
    // For example "0x31:after:2:3" splits into four parts and makes the sim lose the answer to
    // 0x31 after executing it, from the second time on, three times in a row.
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const auto colon = spec.find(':', from);
        // For the last part colon is npos; the length is then larger than what is left, and substr
        // cuts it at the end of the text.
        parts.push_back(spec.substr(from, colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || (parts[1] != "before" && parts[1] != "after")) return false;
    const int occurrence = parts.size() > 2 ? static_cast<int>(number(parts[2])) : 1;
    const int times = parts.size() > 3 ? static_cast<int>(number(parts[3])) : 1;
    if (occurrence < 1 || times < 1) return false;
    // The sim takes the times before the occurrence, the reverse of their order in the option
    // text.
    sim.loseAnswer(static_cast<unsigned char>(number(parts[0])), parts[1] == "after", times, occurrence);
    return true;
}

// What the control file changed that ends by itself: answers made late for a while.
struct Slowness {
    std::chrono::milliseconds usual{0};  // the --delay of the start
    // Empty when no end is set: the answers then stay slow until a "clear" line or another "slow"
    // line.
    std::optional<std::chrono::steady_clock::time_point> until;
};

// What became of the faults armed by 'at' lines: printed, and appended to the --report file.
class Report {
  public:
    // Takes no lock, so it must be called before the first fault is armed; main() does so while it
    // applies the options.
    void path(std::string path) { path_ = std::move(path); }
    void say(const char* what, const std::string& line) {
        std::lock_guard lk(mutex_);
        sayLocked(what, line);
    }
    // Arms through `arm` (given the callback of its strike) and says "armed", both under the report's
    // lock: whoever reads "armed" finds the fault live, and a fault striking at once finds its line and
    // says "acted" after it.
    template <class Arm>
    void arm(const std::string& line, Arm arm) {
        std::lock_guard lk(mutex_);
        // The sim's fault id becomes the key of the line. The callback holds a pointer to this
        // Report and locks the same mutex, so it must not run on this thread inside arm(), or it
        // would wait for itself.
        lines_[arm([this](int id) { acted(id); })] = line;
        sayLocked("armed", line);
    }
    void acted(int id) {
        std::string line;
        {
            std::lock_guard lk(mutex_);
            // Taken out under the lock but said after it is released, because say() locks the same
            // mutex again and it is not recursive.
            line = lines_[id];
            lines_.erase(id);
        }
        say("acted", line);
    }
    void missed(const std::vector<int>& ids) {
        // The ids come from Sim::disarm(), so they name faults that were armed and did not strike;
        // their lines leave the map just as struck ones do.
        for (int id : ids) {
            std::string line;
            {
                std::lock_guard lk(mutex_);
                line = lines_[id];
                lines_.erase(id);
            }
            say("missed", line);
        }
    }

  private:
    // The caller must hold mutex_, which keeps the lines of different threads whole and in the
    // same order on stdout and in the file.
    void sayLocked(const char* what, const std::string& line) {
        std::printf("%s\t%s\n", what, line.c_str());
        std::fflush(stdout);
        if (path_.empty()) return;
        // Opened and closed for each line, so a reader of the file sees the line at once. If the
        // file cannot be opened, the line still stands on stdout.
        if (std::FILE* f = std::fopen(path_.c_str(), "a")) {
            std::fprintf(f, "%s\t%s\n", what, line.c_str());
            std::fclose(f);
        }
    }

    std::mutex mutex_;
    std::string path_;
    // Armed faults by id, each with the control line that armed it; an entry goes when its fault
    // has struck or is missed.
    std::map<int, std::string> lines_;
};

// "at CMD[/VAR] K FAULT ARGS..." into a fault; false when it does not read.
bool armedFault(std::istringstream& in, ppekk::Sim::Fault& f) {
    using Kind = ppekk::Sim::Fault::Kind;
    // The stream starts after the word "at". From "0x31/12 2 delay 500" come code 0x31, variable
    // "12", occurrence 2, kind Delay and ms 500.
    std::string command, kind, a, b;
    in >> command >> f.occurrence >> kind;
    // The stream has failed here if one of the three words is missing or K is not a number. The
    // arguments read further down may be missing, and each kind checks its own.
    if (!in || f.occurrence < 1) return false;
    if (const auto slash = command.find('/'); slash != std::string::npos) {
        f.variable = command.substr(slash + 1);
        command.resize(slash);
    }
    char* end = nullptr;
    const unsigned long code = std::strtoul(command.c_str(), &end, 0);
    // Stricter than number(): "0x31z" leaves end on the z and is refused, and so is 256. The test
    // for empty is needed because strtoul on "" also stops at the terminating zero, as with "/12".
    if (command.empty() || *end != '\0' || code > 0xFF) return false;
    f.code = static_cast<unsigned char>(code);
    in >> a >> b;
    // Stores whether the command runs before the fault, and returns false for a word other than
    // the two allowed, which refuses the whole line.
    const auto when = [&f](const std::string& w) {
        f.executed = w == "executed";
        return w == "executed" || w == "before";
    };
    if (kind == "lose") {
        f.kind = Kind::Lose;
        return when(a);
    }
    if (kind == "delay" || kind == "refuse") {
        f.kind = kind == "delay" ? Kind::Delay : Kind::Refuse;
        // Checked before number(), which would read "12s" as 12 without complaint; here the s
        // refuses the line. The letters allow hex, so "0x15" gives 21.
        if (a.empty() || a.find_first_not_of("0123456789xXabcdefABCDEF") != std::string::npos) return false;
        if (kind == "delay")
            f.ms = static_cast<int>(number(a));
        else
            f.errorByte = static_cast<unsigned char>(number(a));
        return true;
    }
    if (kind == "kill") {
        f.kind = Kind::Kill;
        f.pid = static_cast<int>(number(a));
        // A missing or unreadable PID reads as 0. For kill(), 0 and negative values mean process
        // groups, and 1 is the init process, so none of them may get through.
        return f.pid > 1 && when(b);
    }
    if (kind == "down" || kind == "restart") {
        f.kind = kind == "down" ? Kind::Down : Kind::Restart;
        if (a.empty() || a.find_first_not_of("0123456789") != std::string::npos) return false;
        f.ms = static_cast<int>(number(a));
        if (kind == "down") return when(b);
        // A restart has no executed/before word: the command is always executed first, and the
        // second argument tells what becomes of an open document.
        f.executed = true;
        f.cancelOpen = b == "cancel";
        return b == "keep" || b == "cancel";
    }
    return false;
}

// One line of the control file; unknown lines are reported and skipped.
void control(ppekk::Sim& sim, const std::string& line, Slowness& slowness, Report& report) {
    std::istringstream in(line);
    std::string verb, a, b;
    int times = 1;
    in >> verb >> a >> b;
    // Worked out before the verb is known; "refuse-var", "slow" and "at" do not use it, since
    // their first word is not a plain command code.
    const auto code = static_cast<unsigned char>(number(a));
    long during = 0;
    if (verb == "at") {
        // The words after the verb are read again from a fresh stream, because this one has
        // already used up the first of them.
        std::istringstream at(line.substr(2));
        ppekk::Sim::Fault fault;
        if (!armedFault(at, fault)) {
            std::fprintf(stderr, "ppekk-sim: control line not understood: %s\n", line.c_str());
            return;
        }
        // Returns without the "control" line printed at the end: the Report says "armed" for this
        // line instead.
        report.arm(line, [&](auto acted) { return sim.arm(fault, std::move(acted)); });
        return;
    } else if (verb == "refuse-var" && !b.empty()) {
        in >> during;
        const auto error = static_cast<unsigned char>(number(b));
        // Without a third word during stays 0, and the refusal lasts until it is cleared.
        if (during > 0)
            sim.refuseVariable(a, error, std::chrono::milliseconds(during));
        else
            sim.refuseVariable(a, error);
    } else if (verb == "slow" && !a.empty()) {
        sim.delayAnswers(std::chrono::milliseconds(number(a)));
        during = b.empty() ? 0 : static_cast<long>(number(b));
        // "slow 300 2000" makes answers 300 ms late and sets the end 2000 ms from now, where
        // followControl() restores the usual delay. "slow 300" alone also removes the end set by
        // an earlier line.
        slowness.until =
            during > 0 ? std::optional(std::chrono::steady_clock::now() + std::chrono::milliseconds(during))
                       : std::nullopt;
    } else if (verb == "lose" && (b == "executed" || b == "before")) {
        in >> times;
        // A missing count leaves times at 1, and a word that is not a number sets it to 0, so both
        // lose one answer.
        sim.loseAnswer(code, b == "executed", times > 0 ? times : 1);
    } else if (verb == "delay" && !b.empty()) {
        in >> times;
        sim.delayAnswer(code, static_cast<int>(number(b)), times > 0 ? times : 1);
    } else if (verb == "refuse" && !b.empty()) {
        sim.refuse(code, static_cast<unsigned char>(number(b)));
    } else if (verb == "clear") {
        // Disarming comes first because it yields the ids of the faults that did not strike, which
        // the Report needs to say "missed".
        report.missed(sim.disarm());
        sim.clearFaults();
        sim.delayAnswers(slowness.usual);
        // Without this, the end of an earlier "slow" would still come due and reset a delay that
        // is already back to usual.
        slowness.until.reset();
    } else {
        std::fprintf(stderr, "ppekk-sim: control line not understood: %s\n", line.c_str());
        return;
    }
    // Printed after the change is made and flushed, so whoever waits for this line finds the sim
    // already changed.
    std::printf("control %s\n", line.c_str());
    std::fflush(stdout);
}

// Where the control file ends now: lines already there were meant for an earlier run of the sim (a
// restarted PPEKK starts clean). Taken before the sim says it listens, so that no line written after that
// is skipped.
std::streamoff controlEnd(const std::string& path) {
    std::ifstream at(path, std::ios::binary | std::ios::ate);
    // Opened at its end, so the position is the size in bytes. A file that does not exist yet
    // gives 0, and is read from its start once it appears.
    return at ? static_cast<std::streamoff>(at.tellg()) : 0;
}

// Runs the lines appended to the control file after the start until a signal ends the program; a
// partial last line waits for its end.
void followControl(ppekk::Sim& sim, const std::string& path, std::streamoff offset,
                   std::chrono::milliseconds usualDelay, Report& report) {
    Slowness slowness{usualDelay, std::nullopt};
    while (!stopRequested) {
        // Looked at once per turn, so a timed slowness can end some 50 ms late, or later if the
        // lines of a turn take long.
        if (slowness.until && std::chrono::steady_clock::now() >= *slowness.until) {
            sim.delayAnswers(slowness.usual);
            slowness.until.reset();
        }
        // Opened anew each turn, which finds a file created later and starts without the
        // end-of-file state of the last turn.
        std::ifstream in(path, std::ios::binary);
        if (in && in.seekg(offset)) {
            std::string line;
            // A line that stops at the end of the file has no newline yet, so offset stays before
            // it. With "clear\nslow 3" the offset moves to 6; once "slow 300\n" is complete, it is
            // read whole from there.
            while (std::getline(in, line) && !in.eof()) {
                // The 1 is for the newline that getline removed; binary mode keeps the count equal
                // to the bytes in the file.
                offset += static_cast<std::streamoff>(line.size()) + 1;
                if (!line.empty()) control(sim, line, slowness, report);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    std::chrono::milliseconds delay{0};
    // Options are kept in order and applied later, because the sim needs its port when it is built
    // and --port may come last.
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
        // The options from here on take a value, so a last argument without one is refused, as is
        // a word that does not start with "--".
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
                 a == "--refuse-var" || a == "--lose-answer" || a == "--journal" || a == "--control" || a == "--report")
            settings.push_back({a, v});
        else {
            usage(stderr);
            return 2;
        }
    }
    // Before the sim: its thread reports strikes until the sim is gone.
    Report report;
    ppekk::Sim sim(port);
    sim.delayAnswers(delay);
    std::string controlPath;
    for (const auto& s : settings) {
        // The first '=' separates, so "12=a=b" gives variable 12 the value "a=b". The options that
        // need no '=' are handled before its absence is refused.
        const auto eq = s.value.find('=');
        bool understood = true;
        if (s.kind == "--journal")
            sim.journal(s.value);
        else if (s.kind == "--control")
            controlPath = s.value;
        else if (s.kind == "--report")
            report.path(s.value);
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
        // Ends the program before it says it listens, so a caller waiting for that line does not
        // take a half-configured sim for a ready one.
        if (!understood) {
            std::fprintf(stderr, "ppekk-sim: %s %s does not read\n", s.kind.c_str(), s.value.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Flushed per command, so a test reading through a pipe sees each one as it arrives. A command
    // with two fields prints as "device 1 command 0x31 [a] [b]".
    sim.onCommand([](const ppekk::ReceivedCommand& c) {
        std::printf("device %u command 0x%02X", c.device, c.code);
        for (const auto& f : c.fields) std::printf(" [%s]", f.c_str());
        std::printf("\n");
        std::fflush(stdout);
    });
    // Installed before the "listening" line, so a signal sent by whoever read that line ends the
    // program in order and not by the default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const std::streamoff controlFrom = controlPath.empty() ? 0 : controlEnd(controlPath);
    std::printf("listening on %s\n", sim.address().c_str());
    std::fflush(stdout);
    if (!controlPath.empty()) {
        followControl(sim, controlPath, controlFrom, delay, report);
        // Done while both objects still exist, so faults that never struck get their last word.
        // Without a control file none can have been armed, and the other path has nothing to
        // report.
        report.missed(sim.disarm());
        return 0;
    }
    while (!stopRequested) ::pause();
    return 0;
}
