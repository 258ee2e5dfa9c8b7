// The scripted bridge peer as a program: answers the point-of-sale link as the bridge does until it is
// ended by a signal. Arguments: folder, command file name, window title, look interval in ms, and the
// file that receives each command text taken (one hex-encoded line per command). The bus folder comes
// from ZELVO_WM_DIR.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BridgePeer.h"
#include "platform/MessageBus.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: bridge-peer FOLDER COMMAND-FILE TITLE INTERVAL-MS RECORD-FILE\n");
        return 2;
    }
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    bridge_peer::Peer peer(argv[1], argv[2]);
    peer.publish(platform::MessageBus::defaultFolder(), argv[3]);
    peer.start(std::chrono::milliseconds(std::stoi(argv[4])));
    std::fprintf(stdout, "bridge-peer ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopping, &signal);
    peer.stop();

    std::ofstream record(argv[5], std::ios::binary | std::ios::trunc);
    static const char kHex[] = "0123456789ABCDEF";
    for (const auto& command : peer.commands()) {
        for (unsigned char c : command) record << kHex[c >> 4] << kHex[c & 15];
        record << '\n';
    }
    return 0;
}
