// ppekk-sim: runs the simulated PPEKK and prints every command it receives.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ppekk_sim.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

void usage() {
    std::fprintf(
        stderr,
        "usage: ppekk-sim [--port N] [--var CODE=VALUE]... [--answer CMD=TEXT]... [--refuse CMD=ERR]...\n"
        "                 [--silent CMD]... [--delay MS]\n"
        "       command codes and error bytes in decimal or 0x hex\n");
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
        else if (a == "--var" || a == "--answer" || a == "--refuse" || a == "--silent")
            settings.push_back({a, v});
        else {
            usage();
            return 2;
        }
    }
    ppekk::Sim sim(port);
    sim.delayAnswers(delay);
    for (const auto& s : settings) {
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
    while (!stopRequested) ::pause();
    return 0;
}
