/*
 * Launches a local PPEKK through a shell script and later ends the process group that launch left
 * behind. startPpekk spawns the script as leader of a new group with a random tag in its
 * environment and, once the script reports success, writes the group id and the tag to the pid
 * file. killPpekk reads that record back and signals the group only after /proc shows a member
 * carrying the same tag, because the system can reuse a group id. The pid file is all that links
 * the two calls.
 */
#include "bridge/device/PpekkProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "bridge/core/Paths.h"
#include "bridge/core/QorvException.h"
#include "platform/AtomicFile.h"
#include "platform/ReadFile.h"

using platform::writeFileAtomically;

using zelvo::core::BatError;

using zelvo::core::exeDirectory;

extern char** environ;

namespace zelvo::device {

namespace {

using namespace std::chrono_literals;

const char* const kScriptName = "start_PPEKK.sh";

// A /proc file of a process that ends during the read fails the read: it reads as empty, as a
// process that is gone.
std::string readWhole(const std::string& path) { return platform::readWholeFile(path).value_or(""); }

// Follows symbolic links, so a link to a folder counts as the folder.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links: a dangling link counts as present, and startPpekk then leaves it
// alone.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Four random numbers in unpadded hex, so the length varies; a fresh tag per launch tells this
// group from a later one with the same id.
std::string newTag() {
    std::random_device random;
    std::ostringstream tag;
    tag << std::hex;
    for (int i = 0; i < 4; ++i) tag << random();
    return tag.str();
}

[[noreturn]] void failed(int exitCode) {
    throw BatError("Start bat responded with error: " + std::to_string(exitCode));
}

// Spawns /bin/sh on the script in a new process group, stdin from /dev/null; the child's pid or -1.
pid_t spawnScript(const std::string& script, const std::string& dir, const std::string& tagEntry) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Ignored signals and the signal mask survive an exec, so without this reset the PPEKK would
    // inherit the bridge's settings and might not react to the SIGTERM of killPpekk.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &noMask);
    // Group 0 means a new group whose id is the child's own pid; waitForScript and killPpekk rely
    // on that when they signal the negated number.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> envText;
    const std::string tagPrefix = std::string(kPpekkTagVariable) + "=";
    // A tag inherited from the bridge's own environment is left out, so the child carries just the
    // new one.
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::string(*entry).rfind(tagPrefix, 0) != 0) envText.emplace_back(*entry);
    }
    envText.push_back(tagEntry);
    // Pointers are taken only once envText is complete, since a growing vector moves its strings
    // and would leave them dangling.
    std::vector<char*> env;
    for (auto& entry : envText) env.push_back(entry.data());
    env.push_back(nullptr);

    std::string arg0 = "sh";
    std::string arg1 = script;
    std::string arg2 = dir;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// The script's exit code, or -1 when it was killed or did not end in time (its group is then ended).
int waitForScript(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // WNOHANG gives 0 while the script still runs, so only a match with pid means it has ended
        // and its status is valid.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        // The kill reaches the whole group, including anything the script has launched; the
        // blocking waitpid then reaps the script so that no zombie stays.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Process group of a running process, or -1 (also for a zombie, which is no longer running).
pid_t groupOf(const std::string& pidText) {
    const std::string stat = readWhole("/proc/" + pidText + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last one: "12 (a) b) S 1 12" leaves " S 1 12", giving state S, parent 1, group 12.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    long group = -1;
    if (!(rest >> state >> parent >> group) || state == 'Z' || state == 'X') return -1;
    return static_cast<pid_t>(group);
}

// Entries end with a NUL byte and are compared whole, so a tag that merely begins like another
// does not match.
bool carriesTag(const std::string& pidText, const std::string& tagEntry) {
    const std::string environment = readWhole("/proc/" + pidText + "/environ");
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(start, end - start, tagEntry) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Whether any process of the group is alive, and whether one of them carries the tag.
struct GroupState {
    bool alive = false;
    bool tagged = false;
};

// Scans /proc and stops at the first tagged member, so tagged implies alive. Zombies do not count,
// as groupOf gives -1 for them.
GroupState inspectGroup(pid_t group, const std::string& tagEntry) {
    GroupState state;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return state;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string name = entry->d_name;
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (groupOf(name) != group) continue;
        state.alive = true;
        if (carriesTag(name, tagEntry)) {
            state.tagged = true;
            break;
        }
    }
    return state;
}

}  // namespace

std::string ppekkDirectory() { return exeDirectory() + "/PPEKK"; }

// Without job control sh keeps its background job in its own process group, which is how the PPEKK
// stays reachable through the script's pid.
const std::string& startScriptText() {
    static const std::string text = R"(#!/bin/sh
echo .
echo =========================================================
echo "          SPUSTANIE PPEKK FIRMY   Q O R V              "
echo =========================================================
echo "                                                       "
echo "             ... Cakajte prosim ...                    "
echo "                                                       "
echo =========================================================
echo .

# Nacitanie cesty zo vstupneho parametra
# Priklad: path_ppekk=/opt/qorv/ppekk

path_ppekk=$1

if [ ! -e "$path_ppekk/EKasaPPEKK_2.sh" ]; then
echo .
echo =========================================================
echo .
echo ".   $path_ppekk/EKasaPPEKK_2.sh"
echo .
echo =========================================================
echo "                                                       "
echo "            Vybrana cesta k PPEKK neexistuje           "
echo "                                                       "
echo "           Nakonfigurujte RX8200 cesta k PPEKK         "
echo "                                                       "
echo =========================================================
echo .
echo ------------------------------------------------------
echo "'               Nastavenie Vasej siete"
echo ------------------------------------------------------
ip address 2>/dev/null || ifconfig 2>/dev/null
exit 2
fi

echo "PPEKK_PATH=$path_ppekk/EKasaPPEKK_2.sh"
# NASTAVENIE ADRESARA A SPUSTENIE APLIKACIE

cd "$path_ppekk" || exit 2

sh ./EKasaPPEKK_2.sh </dev/null >/dev/null 2>&1 &
echo UKONCENIE PPEKK
exit 1
)";
    return text;
}

void startPpekk(DeviceClock& clock, const PpekkStartOptions& options) {
    const std::string dir = ppekkDirectory();
    if (!isDirectory(dir)) ::mkdir(dir.c_str(), 0755);  // a failure shows when the script cannot run
    const std::string script = dir + "/" + kScriptName;
    if (!exists(script)) writeFileAtomically(script, startScriptText(), 0755);

    const std::string tagEntry = std::string(kPpekkTagVariable) + "=" + newTag();
    const pid_t pid = spawnScript(script, dir, tagEntry);
    if (pid < 0) failed(-1);
    const int exitCode = waitForScript(pid, options.scriptTimeout);
    // Success is exit code 1, so even a script that ends with 0 is reported as an error, and no
    // pid file is written.
    if (exitCode != 1) failed(exitCode);
    // The group keeps the script's pid as its id after the script itself has ended.
    writeFileAtomically(dir + "/" + kPpekkPidFile, std::to_string(pid) + " " + tagEntry + "\n", 0600);
    clock.sleep(options.settleDelay);
}

void killPpekk() noexcept {
    try {
        const std::string pidFile = ppekkDirectory() + "/" + kPpekkPidFile;
        std::istringstream in(readWhole(pidFile));
        long group = 0;
        std::string tagEntry;
        // A missing file reads as empty and ends here. Ids up to 1 are refused because kill(0)
        // signals the caller's own group and kill(-1) every process it may signal.
        if (!(in >> group >> tagEntry) || group <= 1 ||
            tagEntry.rfind(std::string(kPpekkTagVariable) + "=", 0) != 0) {
            return;
        }
        const auto pgid = static_cast<pid_t>(group);
        GroupState state = inspectGroup(pgid, tagEntry);
        // A process in the middle of an exec shows no environment for a moment (the PPEKK's script
        // execs right after it starts): look again before taking the group for someone else's.
        for (const auto settle = std::chrono::steady_clock::now() + 1s;
             state.alive && !state.tagged && std::chrono::steady_clock::now() < settle;) {
            std::this_thread::sleep_for(20ms);
            state = inspectGroup(pgid, tagEntry);
        }
        // Nobody is left in the group, so the record is stale and is removed without a signal.
        if (!state.alive) {
            ::unlink(pidFile.c_str());
            return;
        }
        if (!state.tagged) return;  // the id now belongs to someone else's group
        ::kill(-pgid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // Ends as soon as the group is empty, or after two seconds.
        while (inspectGroup(pgid, tagEntry).alive && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        // The tag is checked again because the group may have ended during the wait and its id
        // been taken over.
        if (inspectGroup(pgid, tagEntry).tagged) ::kill(-pgid, SIGKILL);
        ::unlink(pidFile.c_str());
    } catch (...) {
    }
}

}  // namespace zelvo::device
