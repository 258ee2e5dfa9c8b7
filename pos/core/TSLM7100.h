// TSLM7100: the main form's state, held for the whole run, the loading of its settings files and the
// file link to the bridge.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBus.h"
#include "platform/Timer.h"
#include "pos/core/BridgeLink.h"
#include "pos/core/LinkRecords.h"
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
    TSLM7100() = default;
    // The link holds on to this form.
    TSLM7100(const TSLM7100&) = delete;
    TSLM7100& operator=(const TSLM7100&) = delete;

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
    // The document the main form shows: the last one the link read.
    DocInfo doc_info;
    DeviceStatus status;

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
    std::uint32_t bridge_window = 0;                   // the bridge's window as last found, or 0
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
    // A window titled with the RXW setting is on the bus.
    bool bridge_present();
    // `present`: the caller found the bridge's window just before, so it is not looked for again.
    bool lan_online_sts(std::int32_t timeout_ms, bool present = false);
    // The status word (0 offline); show 1 shows the warnings of the set bits.
    std::int32_t online_sts(std::uint8_t show, std::uint8_t warn);
    void show_doc_info();
    // Length of the dump in status_dump, 0 on failure.
    std::size_t read_status_dump(char letter);
    bool lan_read_vat_rates(std::int32_t timeout_ms);
    bool read_vat_rates();
    std::int32_t read_build_and_vat();
    void set_tray_icon(int image);
    void show_link_mode();

    // The hand-over, the answer files and the document information; the queries above go through it.
    BridgeLink link{*this};
};

}  // namespace pos::core
