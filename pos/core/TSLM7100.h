// TSLM7100: the main form's state, held for the whole run, and the loading of its settings files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "pos/core/MessageTable.h"
#include "pos/core/PosSettings.h"

namespace pos {

inline constexpr int kLanguageSlots = 10;

// Sets the process's priority from a Windows priority class (64 low, 32 normal, 128 high); false when
// the class is unknown or the system refuses.
bool set_priority_class(std::int32_t priority_class);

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
    std::string cmd_text;
    std::array<std::uint8_t, 5> vat_rates{};
    std::string status_dump;

    // environment
    std::int32_t system_major = 0, system_minor = 0, system_build = 0;
    std::string system_name;
    std::string program_version = "2.0.0.0";
    std::string makers_line;
    std::array<std::string, 4> currency_codes = {"EUR", "SKK", "CZK", "USD"};

    // How load_ini sets the priority (tests keep the test process's own).
    std::function<bool(std::int32_t)> priority_setter = set_priority_class;

    // pokladna.ini, always in the folder cennik of the program folder.
    std::string pokladna_ini_path() const;
    // Reads pokladna.ini and lm7100_cfg.ini into the records, forcing link mode, port -1 and the
    // window-message mode off. A missing file or key gives its default.
    void load_ini();
    // lm7100_cfg.ini [LANGUAGE]: the chosen slot and each slot's file names.
    void read_language_ini();
};

}  // namespace pos
