// TSLM7100: the main form's state, held for the whole run, the loading of its settings files and the
// file link to the bridge.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBus.h"
#include "platform/Timer.h"
#include "pos/core/AnswerScanner.h"
#include "pos/core/LinkRecords.h"
#include "pos/core/LinkWatch.h"
#include "pos/core/MainView.h"
#include "pos/core/MessageBoxes.h"
#include "pos/core/MessageTable.h"
#include "pos/core/PosSettings.h"
#include "pos/core/Waiter.h"

namespace pos::core {

inline constexpr int kLanguageSlots = 10;

// Sets the process's priority from a Windows priority class (64 low, 32 normal, 128 high); false when
// the class is unknown or the system refuses.
bool set_priority_class(std::int32_t priority_class);
// The machine's host name ("KV7100" when it cannot be read).
std::string host_name();

class TSLM7100 {
  public:
    // paths ('/' joins; app_dir without a trailing '/')
    std::string app_dir;
    std::string ini_path;  // lm7100_cfg.ini; app_dir + "/lm7100_cfg.ini" when left empty
    std::string path_in, path_out, path_info, path_err, path_debug;

    // settings
    PosSettings settings;
    ManagerSettings manager;
    std::array<UserRecord, kUserCount> users;

    // language
    std::int32_t lang_slot = 0;
    struct LanguageFiles {
        std::array<std::string, kLanguageSlots> lng;
        std::array<std::string, kLanguageSlots> msg;
    } lang_files;
    MessageTable msg_table;

    // modes
    std::uint8_t spravy = 0;
    std::int32_t port = -1;
    std::uint8_t device_ready = 0;
    std::uint8_t db_ready = 0;
    std::uint8_t first_tick = 1;
    std::uint8_t no_hide = 0;
    std::uint8_t build_pending = 1;
    std::int32_t end_on_close = 0;
    std::uint8_t cash_document_shown = 0;

    // bridge exchange
    std::array<std::uint8_t, 5> vat_rates{};
    std::string status_dump;
    DocInfo doc_info;
    DeviceStatus status;
    // Whether the last lan_get_info read a document answer with its number (not a status answer, not a
    // silence, not an answer cut short).
    bool doc_answer_read = false;
    // The unique number of the last document the bridge reported registered (code 1, not zeros): what
    // a hand-over compares the bridge's answer with.
    std::string last_unique_number;

    // environment
    std::int32_t system_major = 0, system_minor = 0, system_build = 0;
    std::string system_name;
    std::string program_version = "2.0.0.0";
    std::string makers_line;
    std::array<std::string, 4> currency_codes = {"EUR", "SKK", "CZK", "USD"};

    // How load_ini sets the priority (tests keep the test process's own).
    std::function<bool(std::int32_t)> priority_setter = set_priority_class;

    // What the form shows and asks through, and how it waits (not owned). Without a view nothing is
    // shown, without boxes every box takes its default button, without a waiter the monotonic clock runs.
    MainView* view = nullptr;
    MessageBoxes* boxes = nullptr;
    Waiter* waiter = nullptr;
    // The error file's time stamps.
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
    // The user's decimal separator for the amounts on the main form.
    char decimal_separator = '.';

    // program
    bool terminate_requested = false;                  // start-up asked the program to end
    std::unique_ptr<platform::WindowEndpoint> window;  // the program's window on the bus
    std::unique_ptr<platform::InstanceLock> instance_lock;
    std::unique_ptr<platform::Timer> Timer_kvdesk;
    // Opens the sales screen (not modal) once that screen exists; ends the program's message loop.
    std::function<void()> open_sales_screen;
    std::function<void()> quit;

    // pokladna.ini, always in the folder cennik of the program folder.
    std::string pokladna_ini_path() const;
    // Reads pokladna.ini and lm7100_cfg.ini into the records, forcing link mode, port -1 and the
    // window-message mode off. A missing file or key gives its default.
    void load_ini();
    // lm7100_cfg.ini [LANGUAGE]: the chosen slot and each slot's file names.
    void read_language_ini();

    // ---- form and start-up ----
    // The form's creation: its state, its window on the bus (start title, records handed to app_message
    // on the user-interface thread) and its timer.
    void FormCreate(platform::Dispatcher& dispatcher);
    void parse_command_line(const std::vector<std::string>& args);
    // System name and version from uname, shown in status panel 3 and the status bar's hint.
    void read_system_version();
    // `args`: the arguments after the program's name.
    void start_up(const std::vector<std::string>& args);
    bool detect_fm();
    // The document information: 1 and 1 in demonstration mode, else the bridge's (reusing an answer there).
    bool get_info();
    void check_file_access(const std::string& path);
    static std::string win_error_text(std::uint32_t code);
    void leftover_input_file();
    void vytvor_info_sts();
    void Timer_kvdeskTimer();
    // The program's message hook, on the user-interface thread; true when the record was handled.
    bool app_message(const platform::WindowMessage& record);
    // True when the system command was handled (minimise hides the form).
    bool WMSysCommand(std::uint32_t command);
    void set_timer(bool enabled);

    // ---- files and log ----
    // Deletes the file; with mazanie on, repeats while it is still there (a bounded number of tries).
    void delete_file(const std::string& path);
    // Deletes until the file is gone, giving up (logged) after a bounded number of tries; true when gone.
    bool delete_until_gone(const std::string& path);
    // One line in the error file when err_file is 1; a box when the file cannot be opened.
    void log_err(std::string_view text);
    BoxAnswer show_box(const BoxRequest& box);

    // ---- bridge link ----
    void wait_ms(std::int32_t ms);
    // Waits until `ready` holds, at most `ms`: it is looked at first and again whenever a file in the
    // link's folder is written or goes, and when the time is up. True when it held.
    bool wait_until(std::int32_t ms, const std::function<bool()>& ready);
    // A window titled with the RXW setting is on the bus.
    bool bridge_present();
    // How a command file is handed over: the one step of the link's queries, the cash documents and the
    // receipt.
    struct CommandHandOver {
        std::int32_t wait_ms = 0;  // at most this long for the previous command to go
        int attempts = 1;          // writes of the command file, `retry_pause_ms` apart
        std::int32_t retry_pause_ms = 0;
        bool box_on_failure = true;  // "LAN - Err create file" when it cannot be written
        // Deleted once the previous command has gone, so an answer to it cannot be taken for this one's.
        std::vector<std::string> answers;
        // Runs once the command is staged and before it appears; false leaves it unsent.
        std::function<bool()> before_commit;
        // Runs when a staged command could not be put in place after before_commit.
        std::function<void()> not_committed;
    };
    // Writes `text` (up to its first zero byte) as the new command file once the previous one has gone;
    // a command the bridge has not taken is never replaced. True when it was put in place.
    bool hand_over_command(const std::string& text, const CommandHandOver& how);
    // The link's own hand-over: (timeout / 100 + 1) x 100 ms for the previous command, one write, a box
    // when it cannot be written.
    bool lan_send_command(const std::string& text, std::int32_t timeout_ms,
                          const std::vector<std::string>& answers = {},
                          const std::function<bool()>& before_commit = {},
                          const std::function<void()>& not_committed = {});
    bool lan_online_sts(std::int32_t timeout_ms);
    // The status word (0 offline); show 1 shows the warnings of the set bits.
    std::int32_t online_sts(std::uint8_t show, std::uint8_t warn);
    bool lan_get_info(std::int32_t timeout_ms, bool reuse);
    void show_doc_info();
    // Length of the dump in status_dump, 0 on failure.
    std::size_t read_status_dump(char letter);
    bool lan_read_vat_rates(std::int32_t timeout_ms);
    bool read_vat_rates();
    std::int32_t read_build_and_vat();
    void set_tray_icon(int image);
    void show_link_mode();

    // The shared folder (the command file's, with its '/'), and the paths there of an answer file's name.
    std::string link_folder() const;
    // Only the user's own regular file under the exact name; anything else there is reported once.
    std::vector<std::string> answer_paths(std::string_view name);
    void delete_answer(std::string_view name);
    // Tells once, on the console, in the error file and in a box, that `path` (what it is: whose, a
    // link) is not used, and what to do about it.
    void report_foreign(const std::string& path, const std::string& what);
    std::set<std::string> reported_foreign;
    // Rings the link's waits when the folder changes.
    std::unique_ptr<LinkWatch> link_watch = std::make_unique<LinkWatch>();
    // At most timeout / LAN_REPEAT polls of LAN_REPEAT + `miss_wait` ms, the first `lead` ms longer; each
    // interval is a bound, as the answer is taken once it is there: `take` gets the content of the answer
    // file when it exists and says whether it held an answer. No poll at all when the division gives 0.
    bool poll_answer(std::string_view name, std::int32_t timeout_ms,
                     const std::function<bool(AnswerScanner&)>& take, std::int32_t miss_wait = 0,
                     std::int32_t lead = 0);
    // One question for the document information (or the answer already there, with `reuse`) read into
    // DocInfo; `not_known` when the bridge said it cannot tell yet.
    bool doc_query(std::int32_t timeout_ms, bool reuse, bool& not_known);
    // LAN_REPEAT, at least 1.
    std::int32_t lan_repeat() const;
};

}  // namespace pos::core
