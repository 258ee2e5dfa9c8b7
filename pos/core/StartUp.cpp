// The main form's creation and start-up: command line, system version, single instance, bridge check
// and detection, program-file checks, the leftover input file, the start-up timer and the message hook.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/AtomicFile.h"
#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"
#include "pos/core/PosPaths.h"
#include "pos/core/SystemErrors.h"
#include "pos/core/TSLM7100.h"
#include "pos/core/Tlang.h"

using platform::StagedFiles;
using platform::writeFileAtomically;

namespace pos::core {

namespace {

// The title differs from kRunningTitle so that a program still starting is not found as a running
// instance.
constexpr const char* kStartTitle = "POKL7100L";
constexpr const char* kRunningTitle = "POKL7100";
constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kScMinimize = 0xF020;

// lstat looks at the entry itself, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A bare file name belongs to the current folder and counts as having one. stat follows links, so
// a link to a folder is accepted.
bool folderExists(const std::string& path) {
    std::string folder = folder_part(path);
    if (folder.empty()) return true;
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The start-up only loads the message table; the language file's texts are applied by the program.
class NoTexts final : public TextTarget {
  public:
    void setText(std::string_view, std::string_view, TextProperty, int, std::string_view) override {}
};

// The form's boxes as Tlang takes them.
class FormBoxes final : public MessageBoxes {
  public:
    // Holds a reference, so the form must outlive this object; start_up keeps it for the loading
    // of the messages alone.
    explicit FormBoxes(TSLM7100& main) : main_(main) {}
    BoxAnswer show(const BoxRequest& box) override { return main_.show_box(box); }

  private:
    TSLM7100& main_;
};

BoxRequest warning(std::string text, std::string title, BoxButtons buttons = BoxButtons::ok,
                   BoxAnswer defaultButton = BoxAnswer::ok, BoxOwner owner = BoxOwner::none) {
    return {std::move(text), std::move(title), buttons, defaultButton, BoxIcon::warning, true, owner};
}

}  // namespace

// Prepares the state, the message window and the timer that start_up and the later ticks work
// with. The dispatcher is kept by reference in the window's callback and must outlive the window.
void TSLM7100::FormCreate(platform::Dispatcher& dispatcher) {
    // Timer_kvdeskTimer clears first_tick and read_build_and_vat clears build_pending, so the work
    // behind each is done once after a creation.
    first_tick = 1;
    build_pending = 1;
    device_ready = 0;
    currency_codes = {"EUR", "SKK", "CZK", "USD"};
    // A folder set before the creation is kept.
    if (app_dir.empty()) app_dir = platform::programFolder();
    cash_document_shown = 0;
    manager.prava = 1;
    window = std::make_unique<platform::WindowEndpoint>(platform::MessageBus());
    window->setTitle(kStartTitle);
    // The record is copied into a posted task, so app_message and the box it may open run from the
    // dispatcher and not inside the window's callback.
    window->start([this, &dispatcher](const platform::WindowMessage& record) {
        dispatcher.post([this, record] { app_message(record); });
    });
    Timer_kvdesk = std::make_unique<platform::Timer>(dispatcher);
    // The first tick ends the start: it comes as soon as the program's loop runs.
    Timer_kvdesk->setInterval(std::chrono::milliseconds(0));
    // start_up turns the timer on through set_timer, once a bridge was detected outside demo mode.
    Timer_kvdesk->setHandler([this] { Timer_kvdeskTimer(); });
}

// Goes through the arguments once; a value switch also consumes the argument after it, whatever
// that looks like. With {"/fin", "a.txt", "/nohide"} the first step takes "a.txt" and the next one
// sees "/nohide". Unknown arguments are passed over, and path_in, path_info and path_out keep
// their earlier values when their switches are absent.
void TSLM7100::parse_command_line(const std::vector<std::string>& args) {
    no_hide = 0;
    ini_path = app_dir + "/lm7100_cfg.ini";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "/nohide" || arg == "/NOHIDE") {
            no_hide = 1;
            continue;
        }
        // A value switch given last has no value and is ignored.
        if (i + 1 >= args.size()) continue;
        if (arg == "/ini") {
            ini_path = args[++i];
        } else if (arg == "/fin") {
            path_in = args[++i];
        } else if (arg == "/finfo") {
            path_info = args[++i];
        } else if (arg == "/fout") {
            path_out = args[++i];
        }
    }
}

// A release such as "6.1.0-18" gives 6, 1 and 0, as the scan stops at the first character that
// does not fit. Parts that are missing stay 0, and when uname fails the text is "0.0.0" without a
// name.
void TSLM7100::read_system_version() {
    struct utsname names;
    system_major = system_minor = system_build = 0;
    system_name.clear();
    if (::uname(&names) == 0) {
        system_name = std::string(names.sysname) + " ";
        std::sscanf(names.release, "%d.%d.%d", &system_major, &system_minor, &system_build);
    }
    const std::string text = system_name + std::to_string(system_major) + "." + std::to_string(system_minor) +
                             "." + std::to_string(system_build);
    if (view) {
        view->setStatusPanel(3, text);
        view->setStatusHint(text);
    }
}

// Does nothing until FormCreate has made the timer.
void TSLM7100::set_timer(bool enabled) {
    if (Timer_kvdesk) Timer_kvdesk->setEnabled(enabled);
}

// Runs the whole start in a fixed order: arguments, settings, messages, file checks, single
// instance, bridge, leftover bill. Where the start must not go on it sets terminate_requested and
// returns early, so the caller has to look at that flag. FormCreate comes first, since it supplies
// app_dir, the window and the timer.
void TSLM7100::start_up(const std::vector<std::string>& args) {
    if (view) view->setTrayHint(msg_table[Msg::kTrayTitle]);
    read_system_version();
    if (view) view->setStatusPanel(0, program_version);
    makers_line = "Zelvo s.r.o.";
    // Must precede everything that uses ini_path, as it resets that path to its default before
    // looking for "/ini".
    parse_command_line(args);
    // Settings another user could have written decide nothing: neither file is read then.
    if (ini_path.empty()) ini_path = app_dir + "/lm7100_cfg.ini";
    for (const std::string& file : {pokladna_ini_path(), ini_path}) {
        const platform::SettingsFileRead read = platform::readOwnSettingsFile(file);
        // Just a refusal ends the start; any other result leaves the file to load_ini.
        if (read.result != platform::SettingsFileRead::Result::refused) continue;
        const std::string text = "Settings file " + read.refusal +
                                 ": kv_desk_7100 reads it only as its user's own regular file (or the "
                                 "user's own link to one); it was neither read nor changed.";
        std::fprintf(stderr, "kv_desk_7100: %s\n", text.c_str());
        show_box({text, "KV7100", BoxButtons::ok, BoxAnswer::ok, BoxIcon::error, true});
        terminate_requested = true;
        return;
    }
    load_ini();
    check_file_access(ini_path);
    read_language_ini();
    {
        // Tlang is handed references to these two objects, so they live until load_messages has
        // returned.
        NoTexts texts;
        FormBoxes formBoxes(*this);
        Tlang(*this, formBoxes, texts).load_messages();
    }
    // With manager.folder set path_in is not probed, and leftover_input_file does not ask about it
    // either.
    if (!manager.folder) check_file_access(path_in);
    check_file_access(path_out);
    check_file_access(path_info + "/info.txt");
    check_file_access(path_debug);
    check_file_access(path_err);
    // Told at every start: in a folder other users may write they could forge or hold the bridge's
    // answers and the bills.
    if (const std::string why = platform::othersMayWrite(link.link_folder()); !why.empty()) {
        const std::string text = "The folder '" + link.link_folder() +
                                 "' of the bills and the bridge's answers is not private: " + why +
                                 ". Another user could plant or block answers and bills there; make it a "
                                 "folder of the shop's user only (chmod 700).";
        std::fprintf(stderr, "kv_desk_7100: %s\n", text.c_str());
        log_err(text);
        show_box({text, "KV7100", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
    }
    // Like the warning before it, this one is logged and shown but lets the start go on, unlike a
    // refused settings file.
    if (const std::string why = platform::othersMayWrite(app_dir); !why.empty()) {
        const std::string text = "The program folder '" + app_dir + "' lets other users write: " + why +
                                 ". They could put settings files or programs of their own there; make it "
                                 "the shop's user's own (chmod 755 or 700).";
        std::fprintf(stderr, "kv_desk_7100: %s\n", text.c_str());
        log_err(text);
        show_box({text, "KV7100", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
    }
    if (exists(app_dir + "/terminate")) delete_file(app_dir + "/terminate");
    wait_ms(manager.opozdenie);

    // Single instance: the lock settles two programs started together, the title an older instance.
    const platform::MessageBus bus;
    // The lock is a member, so it stays held after start_up returns and keeps later starts out.
    instance_lock = std::make_unique<platform::InstanceLock>(bus, kRunningTitle);
    const std::uint32_t running = bus.findWindow(kRunningTitle);
    // Either sign is enough: the lock belongs to another program, or a window with the running
    // title is not this one's own. Without a window of its own, whatever is found counts as
    // another instance.
    if (!instance_lock->owned() || (running != 0 && (!window || running != window->handle()))) {
        show_box({msg_table[Msg::kAlreadyRunning], msg_table[Msg::kAlreadyRunningTitle], BoxButtons::ok,
                  BoxAnswer::ok, BoxIcon::none, false, BoxOwner::mainForm});
        terminate_requested = true;
        return;
    }
    // The title changes only after the check has passed; from here on, later starts find this
    // instance by it.
    if (window) window->setTitle(kRunningTitle);

    if (!bridge_present()) {
        const std::string question = W1250(
            "Nepodarilo sa zdetekovat RX7100N.\r\nBez spustenia tohoto programu nie je možná tlač "
            "dokladov.\r\n"
            "Pokračovať v spusteni pokladne?");
        // No is the default button, and anything but a clear yes ends the start.
        if (show_box(warning(question, settings.rxw, BoxButtons::yesNo, BoxAnswer::no)) != BoxAnswer::yes) {
            terminate_requested = true;
            return;
        }
    }
    if (view) view->setPortItems({"eKASA"});
    // Repeats until a bridge is detected or the user declines another try. Declining does not end
    // the program: it goes on without a bridge.
    for (;;) {
        const bool detected = detect_fm();
        // detect_fm queries the status with its warnings switched off; this second query shows
        // them, including the one that needs warn set to 1.
        online_sts(1, 1);
        if (detected) {
            link.lan_get_info(settings.lan_info, true);
            if (view) view->selectPort(0);
            if (!settings.demo) set_timer(true);
            set_tray_icon(0);
            break;
        }
        if (show_box(warning(msg_table[Msg::kBridgeSilentRetry], msg_table[Msg::kConnectionTitle],
                             BoxButtons::yesNo, BoxAnswer::yes)) == BoxAnswer::yes) {
            continue;
        }
        if (view) {
            view->selectPort(0);
            view->setStatusPanel(3, msg_table[Msg::kBridgeNotConnected]);
        }
        break;
    }
    leftover_input_file();
}

// Returns true in demo mode without a single query. Otherwise the bridge must answer, flag 10 must
// clear and none of the listed faults may be set; then the build and VAT data are read and the
// form shows the connection.
bool TSLM7100::detect_fm() {
    if (settings.demo) {
        if (view) {
            view->setText("Label_stav", "DEMO");
            view->setTrayHint("DEMO");
        }
        return true;
    }
    if (view) view->setTrayHint(msg_table[Msg::kSearchingBridge]);
    if (manager.filelog) log_err("detect_fm():zac");
    if (view) {
        view->setText("Label_stav", "eKASA");
        view->setTrayHint("eKASA");
    }
    // Shared by the first query and the one inside the loop, so a bridge that is silent from the
    // start and one that falls silent later leave the same state.
    auto failed = [this] {
        log_err("Error online_sts() /detect_fm/");
        set_tray_icon(1);
        if (view) {
            view->setTrayHint(msg_table[Msg::kBridgeNotConnected]);
            view->setStatusPanel(3, msg_table[Msg::kBridgeNotConnected]);
        }
        device_ready = 0;
        return false;
    };
    if (online_sts(0, 0) == 0) return failed();
    link.lan_get_info(settings.lan_info, true);
    // While flag 10 stays set, every round writes info.txt, shows the box and asks again, so the
    // loop ends when the device is put right or the bridge stops answering.
    while (status.flag(10)) {
        vytvor_info_sts();
        show_box(warning(msg_table[Msg::kDeviceStateToSolve], msg_table[Msg::kWarningTitle]));
        // A bridge gone silent would keep the last flag, and this box, for ever.
        if (online_sts(0, 0) == 0) return failed();
    }
    struct Fault {
        int bit;
        const char* text;
    };
    static constexpr Fault kFaults[] = {{7, "F-MEM  disconnected"},
                                        {6, "Display disconnected"},
                                        {5, "Printer disconnected"},
                                        {8, "Service Required"}};
    // The order of the table decides: with flags 7 and 5 both set, the box names F-MEM alone and
    // the detection ends there.
    for (const auto& fault : kFaults) {
        if (!status.flag(fault.bit)) continue;
        show_box(warning(fault.text, "KV7100 Error"));
        log_err(fault.text);
        return false;
    }
    if (view) view->setCaption("eKASA");
    read_build_and_vat();
    device_ready = 1;
    set_tray_icon(0);
    if (view) {
        view->setTrayHint(msg_table[Msg::kBridgeConnected]);
        view->setStatusPanel(3, makers_line);
    }
    show_link_mode();
    if (manager.filelog) log_err("detect_fm():end");
    return true;
}

// Probes a path by opening it for writing, creating it if need be, and taking an exclusive lock
// without waiting. A failure is shown in a box and does not stop the caller.
void TSLM7100::check_file_access(const std::string& path) {
    // manager.prava at 0 switches all these probes off, and an empty path stands for a file that
    // is not configured.
    if (manager.prava == 0 || path.empty()) return;
    std::uint32_t code = 0;
    // Never through a link planted in a shared folder: the file it names would be created or opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // O_NONBLOCK matters for a named pipe: without a reader the open fails at once instead of
    // hanging the start. The folder is looked at separately because errno reports a missing folder
    // and a missing file alike.
    if (fd < 0) {
        code = windows_error_code(errno, !folderExists(path));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may overwrite it.
        code = windows_error_code(errno);  // unshared: another holder has it
        ::close(fd);
    }
    // fd is tested as well, so a failed open is reported even if its code should come out as 0.
    if (fd < 0 || code != 0) {
        show_box({path + "\r\n\n" + win_error_text(code), msg_table[Msg::kFileAccessError]});
        return;
    }
    struct stat info;
    // Measured while the file is still open, so the size is that of the file just probed.
    const bool empty = ::fstat(fd, &info) == 0 && info.st_size == 0;
    ::close(fd);
    // Removes what the probe itself created; a file that was already there and empty goes too.
    if (empty) delete_file(path);
}

std::string TSLM7100::win_error_text(std::uint32_t code) { return system_error_text(code); }

// Decides about a bill still lying at path_in. One marked with ESC "d" is deleted unasked, and so
// is an unmarked one when delete_leftover is 1. Otherwise the user is asked, except in folder
// mode, where the bill stays.
void TSLM7100::leftover_input_file() {
    if (!exists(path_in)) return;
    log_err("Files found during start-up");
    // Only the program's own bill is read or deleted: a link or another user's file in a shared
    // folder is left as it is, and so is whatever a link names.
    const int fd = platform::openOwnFile(path_in, O_RDONLY);
    if (fd < 0) return;
    struct stat own {};
    std::string bytes;
    if (::fstat(fd, &own) == 0) {
        char chunk[4096];
        // Ends at the end of the file or on a read error; in the latter case the bytes read so far
        // are searched.
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bool marked = false;
    // Adding 1 to i, rather than taking 1 from the size, keeps the test right for an empty file.
    // ESC "d" marks the bill, while ESC ESC "d" does not: the first two bytes are passed as a pair
    // and the "d" then stands alone.
    for (std::size_t i = 0; i + 1 < bytes.size() && !marked; ++i) {
        if (bytes[i] != 27) continue;
        marked = bytes[i + 1] == 'd';
        ++i;  // the byte after an ESC is never an ESC of its own
    }
    if (!marked) {
        if (manager.delete_leftover == 1) {
            marked = true;
        } else if (!manager.folder) {
            // The timer rests while the box is open, so a tick cannot hide the form or open the
            // sales screen behind the question.
            set_timer(false);
            // The question is whether to keep the bill: No marks it for deletion, and the default
            // Yes leaves it.
            marked =
                show_box(warning(msg_table[Msg::kUntakenBillKeep], msg_table[Msg::kUntakenBillTitle],
                                 BoxButtons::yesNo, BoxAnswer::yes, BoxOwner::application)) == BoxAnswer::no;
            set_timer(true);
        }
    }
    if (!marked) return;
    // Still the file that was read; a read-only bill goes as well, as unlinking ignores its bits.
    struct stat now {};
    // Device and inode together identify a file. A bill newly put under the same name while the
    // box was open has a different pair and is left alone.
    if (::lstat(path_in.c_str(), &now) != 0 || now.st_dev != own.st_dev || now.st_ino != own.st_ino) return;
    delete_until_gone(path_in);
    log_err("Deleted files during start-up");
}

// Puts the current status word into info.txt: a word of 1025 is written as "9999", then "1025",
// each on its own line. Twenty failed attempts with 50 ms after each take at least a second, after
// which one box reports the path.
void TSLM7100::vytvor_info_sts() {
    if (manager.filelog) log_err("vytvor_info_sts():zac");
    const std::string info_file_path = path_info + "/info.txt";
    const std::string answer = "9999\r\n" + std::to_string(status.word) + "\r\n";
    bool written = false;
    for (int attempt = 0; attempt < 20 && !written; ++attempt) {
        // Whole or not at all: the reader never sees half of it. Only a failed attempt waits.
        written = writeFileAtomically(info_file_path, answer, std::nullopt, StagedFiles::Sync::none);
        if (!written) wait_ms(50);
    }
    if (!written) show_box(warning(info_file_path, msg_table[Msg::kTillStateNotWritten]));
    if (manager.filelog) log_err("vytvor_info_sts():end");
}

// The first tick ends the start: it hides the form, opens the sales screen if wanted and replaces
// the interval of 0 with delay_file, 300 ms by default.
void TSLM7100::Timer_kvdeskTimer() {
    // Off first, so that no further tick comes while the sales screen is being opened.
    set_timer(false);
    if (!first_tick) return;  // link mode: later ticks leave the timer off
    first_tick = 0;
    if (!no_hide && view) view->setVisible(false);
    if (settings.pokl_start == 1 && open_sales_screen) open_sales_screen();
    if (Timer_kvdesk) Timer_kvdesk->setInterval(std::chrono::milliseconds(manager.delay_file));
    set_timer(true);
}

// A close request counts as handled even when the box is not answered with ok; quit is called just
// for ok, and only if it has been set.
bool TSLM7100::app_message(const platform::WindowMessage& record) {
    if (record.message != kWmClose) return false;
    if (show_box({"WM_CLOSE", kRunningTitle}) == BoxAnswer::ok && quit) quit();
    return true;
}

bool TSLM7100::WMSysCommand(std::uint32_t command) {
    // Windows uses the low four bits of a system command itself, so they are masked out: 0xF022
    // still counts as minimize. False leaves other commands to the caller.
    if ((command & 0xFFF0) != kScMinimize) return false;
    if (view) view->setVisible(false);
    return true;
}

}  // namespace pos::core
