// Checks an eKasa identity import from the command line: the authentication and identification files,
// with the keystore password read from standard input (arguments are visible to other users).
// Exit codes: 0 valid, 1 refused by the check, 2 usage or a file that cannot be read.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "bridge/identity/Auth.h"
#include "bridge/identity/IdentityHeader.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/Version.h"

using zelvo::identity::identityHeaderText;

namespace {

// The bridge's texts are Windows-1250; the terminal gets UTF-8 with plain line ends.
std::string forTerminal(const std::string& text) {
    std::string utf8 = platform::codec::windows1250ToUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c != '\r') out += c;
    }
    return out;
}

// One line; typed without echo when standard input is a terminal.
std::string readPassword() {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::cerr << forTerminal(W1250("Heslo k certifikátu: ")) << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The bridge keeps passwords in Windows-1250; bytes that are not UTF-8 are taken as they are.
    try {
        return platform::codec::utf8ToWindows1250(line);
    } catch (const std::range_error&) {
        return line;
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: ekasa_identity_check AUTHENTICATION_XML IDENTIFICATION_XML\n"
    "       ekasa_identity_check --help | --version\n"
    "The keystore password is read from standard input.\n"
    "Exit status: 0 valid, 1 refused, 2 usage or unreadable file.\n";

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::cout << "ekasa_identity_check " << platform::kSuiteVersion << "\n";
        return 0;
    }
    // A file name that starts with "--" can still be given as ./--name.
    if (argc != 3 || first.rfind("--", 0) == 0) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const zelvo::identity::Auth auth(argv[1], argv[2], readPassword());
        std::string message;
        if (!auth.verifyIdentity(message)) {
            std::cout << forTerminal(message) << '\n';
            return 1;
        }
        std::cout << forTerminal(W1250("Vstupné údaje sú platné")) << "\n\n";
        if (const auto identity = auth.identityData())
            std::cout << forTerminal(identityHeaderText(*identity));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << forTerminal(e.what()) << '\n';
        return 2;
    }
}
