// ppekk-sim: runs the simulated PPEKK and prints every command it receives.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ppekk_sim.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

void usage() {
    std::fprintf(
        stderr,
        "usage: ppekk-sim [--port N] [--var CODE=VALUE]... [--answer CMD=TEXT]... [--refuse CMD=ERR]...\n"
        "                 [--silent CMD]... [--keep-documents 1] [--journal FILE] [--control FILE]\n"
        "                 [--delay MS]\n"
        "       command codes and error bytes in decimal or 0x hex\n"
        "  --keep-documents 1  refuse what the document state does not allow (a begin while one is open...)\n"
        "  --delay MS          every answer MS late\n"
        "  --journal FILE      registered documents kept in FILE, one line each; numbering goes on from it\n"
        "  --control FILE      faults from lines appended to FILE while running:\n"
        "                        lose CMD executed|before [TIMES]   hang up instead of answering\n"
        "                        delay CMD MS [TIMES]               execute, answer MS later\n"
        "                        refuse CMD ERR                     NAK with ERR from now on\n"
        "                        clear                              answer every command normally again\n");
}

unsigned char code(const std::string& text) {
    return static_cast<unsigned char>(std::strtoul(text.c_str(), nullptr, 0));
}

// One line of the control file; unknown lines are reported and skipped.
void control(ppekk::Sim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string verb, a, b;
    int times = 1;
    in >> verb >> a >> b;
    if (verb == "lose" && (b == "executed" || b == "before")) {
        in >> times;
        sim.loseAnswer(code(a), b == "executed", times > 0 ? times : 1);
    } else if (verb == "delay" && !b.empty()) {
        in >> times;
        sim.delayAnswer(code(a), std::atoi(b.c_str()), times > 0 ? times : 1);
    } else if (verb == "refuse" && !b.empty()) {
        sim.refuse(code(a), code(b));
    } else if (verb == "clear") {
        sim.clearFaults();
    } else {
        std::fprintf(stderr, "ppekk-sim: control line not understood: %s\n", line.c_str());
        return;
    }
    std::printf("control %s\n", line.c_str());
    std::fflush(stdout);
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
        if (i + 1 >= argc || a.rfind("--", 0) != 0) {
            usage();
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--port")
            port = static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 0));
        else if (a == "--delay")
            delay = std::chrono::milliseconds(std::strtoul(v.c_str(), nullptr, 0));
        else if (a == "--var" || a == "--answer" || a == "--refuse" || a == "--silent" || a == "--journal" ||
                 a == "--control" || a == "--keep-documents")
            settings.push_back({a, v});
        else {
            usage();
            return 2;
        }
    }
    ppekk::Sim sim(port);
    sim.delayAnswers(delay);
    std::string controlPath;
    for (const auto& s : settings) {
        if (s.kind == "--journal") sim.journal(s.value);
        if (s.kind == "--control") controlPath = s.value;
        if (s.kind == "--keep-documents") sim.keepDocuments(s.value != "0");
        const auto eq = s.value.find('=');
        if (s.kind == "--var" && eq != std::string::npos)
            sim.variable(s.value.substr(0, eq), s.value.substr(eq + 1));
        else if (s.kind == "--answer" && eq != std::string::npos)
            sim.answer(static_cast<unsigned char>(std::strtoul(s.value.substr(0, eq).c_str(), nullptr, 0)),
                       s.value.substr(eq + 1));
        else if (s.kind == "--refuse" && eq != std::string::npos)
            sim.refuse(static_cast<unsigned char>(std::strtoul(s.value.substr(0, eq).c_str(), nullptr, 0)),
                       static_cast<unsigned char>(std::strtoul(s.value.substr(eq + 1).c_str(), nullptr, 0)));
        else if (s.kind == "--silent")
            sim.silent(static_cast<unsigned char>(std::strtoul(s.value.c_str(), nullptr, 0)));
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
    if (controlPath.empty()) {
        while (!stopRequested) ::pause();
        return 0;
    }
    // The control file is read from where the last poll ended; a partial last line waits for its end.
    std::streamoff offset = 0;
    while (!stopRequested) {
        std::ifstream in(controlPath, std::ios::binary);
        if (in && in.seekg(offset)) {
            std::string line;
            while (std::getline(in, line) && !in.eof()) {
                offset += static_cast<std::streamoff>(line.size()) + 1;
                if (!line.empty()) control(sim, line);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
