/*
 * Fills the form's settings from two ini files, and deletes files and writes the error log as
 * those settings say. load_ini sets manager.mazanie, which picks the way of deleting, and
 * manager.err_file and path_err, which steer the log, so it belongs before the file work. A
 * stubborn deletion goes from delete_file to delete_until_gone, which pauses through wait_ms and
 * reports through log_err; that in turn falls back to show_box when the log cannot be opened.
 * Boxes, waiter, clock and priority setter are plugged in from outside.
 */
#include "pos/core/TSLM7100.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"
#include "platform/WinIniFile.h"
#include "pos/core/PosPaths.h"

namespace pos::core {

namespace {

// Fallbacks for PLAT_1 to PLAT_5, in that order; load_ini guards the index because it may read
// more tenders than these five.
const std::array<std::string, 5> kDefaultTenders = {W1250("Hotovosť:"), W1250("Platobná karta:"),
                                                    W1250("Stravné lístky:"), W1250("Šeky:"),
                                                    W1250("Slovenská koruna:")};

std::uint8_t flag(bool value) { return value ? 1 : 0; }

// 50 tries have 49 pauses of 20 ms between them, so a deletion that fails holds the caller for
// about 980 ms.
constexpr int kDeleteTries = 50;
constexpr std::int32_t kDeletePause = 20;

// lstat does not follow links, which matches unlink: a link whose target is missing still counts
// as there.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// Nice values run opposite to priority, so the low class 64 gets 19 and the high class 128 gets
// -10.
bool set_priority_class(std::int32_t priority_class) {
    int nice = 0;
    switch (priority_class) {
        case 64:
            nice = 19;
            break;
        case 32:
            nice = 0;
            break;
        case 128:
            nice = -10;
            break;
        default:
            return false;
    }
    // The 0 stands for the caller itself. Lowering the nice value normally needs a privilege, so
    // class 128 often returns false for an ordinary user.
    return ::setpriority(PRIO_PROCESS, 0, nice) == 0;
}

std::string host_name() {
    // The zeroed buffer and the length one short of its size keep the name terminated even if it
    // is cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "KV7100";
    return name;
}

std::string TSLM7100::pokladna_ini_path() const { return app_dir + "/cennik/pokladna.ini"; }

void TSLM7100::load_ini() {
    auto& s = settings;
    // Set before the read below, where it serves as the fallback for LAN_PATH.
    s.data_dir = app_dir + "/cennik/";
    {
        const platform::WinIniFile ini(pokladna_ini_path());
        s.kv_desk_path = ini.readString("CONFIG", "KV_DESK", app_dir + "/blocek.txt");
        s.pokl_start = flag(ini.readBool("CONFIG", "POKL_START", false));
        s.demo = flag(ini.readBool("CONFIG", "DEMO", false));
        s.lan = flag(ini.readBool("CONFIG", "LAN", false));
        s.lan = 1;  // the program works only over the bridge link
        s.lan_info = ini.readInteger("CONFIG", "LAN_INFO", 8000);
        s.lan_dc = ini.readInteger("CONFIG", "LAN_DC", 8000);
        s.lan_repeat = ini.readInteger("CONFIG", "LAN_REPEAT", 400);
        s.pokladnik = flag(ini.readBool("CONFIG", "POKLADNIK", false));
        s.show_payment = flag(ini.readBool("PLATBA", "SHOW", true));
        s.ppekk = ini.readString("CONFIG", "PPEKK", "PPEKKQORV");
        s.rxw = ini.readString("CONFIG", "RXW", "KV8200S");
        s.data_dir = ini.readString("CONFIG", "LAN_PATH", s.data_dir);
        s.workstation = fitField(ini.readString("CONFIG", "STANICA", host_name()), kWorkstationField);
        for (int i = 0; i < kCashierCount; ++i) {
            // Keys count from 1 and the array from 0, so POKL_1 fills cashier_names[0].
            const std::string key = "POKL_" + std::to_string(i + 1);
            s.cashier_names[i] = fitField(ini.readString("POKLADNIK", key, ""), kCashierNameField);
        }
        for (int i = 0; i < kTenderCount; ++i) {
            const std::string key = "PLAT_" + std::to_string(i + 1);
            const std::string fallback = i < 5 ? kDefaultTenders[i] : std::string();
            s.tender_names[i] = fitField(ini.readString("PLATBA", key, fallback), kTenderNameField);
        }
    }

    // read_language_ini does the same, so either can run first.
    if (ini_path.empty()) ini_path = app_dir + "/lm7100_cfg.ini";
    const platform::WinIniFile ini(ini_path);
    auto& m = manager;
    m.auto_vklad = static_cast<float>(ini.readFloat("POKL", "auto_vklad", 0));
    // The /fin, /fout and /finfo switches fill their paths before the load.
    if (path_in.empty()) path_in = ini.readString("CONFIG", "path_in", app_dir + "/blocek.txt");
    s.kv_desk_path = apply_star_rule(s.kv_desk_path);
    if (path_out.empty()) path_out = ini.readString("CONFIG", "path_out", app_dir + "/zurnal.txt");
    if (path_info.empty()) path_info = ini.readString("CONFIG", "path_info", app_dir);
    // Unlike the three paths above, this one and path_debug are read anew on each load, replacing
    // an earlier value.
    path_err = ini.readString("CONFIG", "path_err", app_dir + "/fm_err.txt");
    path_debug = ini.readString("CONFIG", "path_debug", app_dir + "/debug.txt");
    port = ini.readInteger("CONFIG", "port", -1);
    port = -1;  // no serial device line
    m.err_file = flag(ini.readBool("CONFIG", "err_file", true));
    m.delete_leftover = flag(ini.readBool("CONFIG", "delete", false));
    m.opozdenie = ini.readInteger("CONFIG", "opozdenie", 2000);
    m.delay_file = ini.readInteger("CONFIG", "delay_file", 300);
    m.apl_priority = ini.readInteger("CONFIG", "apl_priority", 32);
    m.folder = flag(ini.readBool("CONFIG", "folder", false));
    m.prava = flag(ini.readBool("CONFIG", "prava", true));
    m.mazanie = flag(ini.readBool("CONFIG", "mazanie", false));
    m.skoda = flag(ini.readBool("CONFIG", "skoda", false));
    m.displej = flag(ini.readBool("CONFIG", "displej", true));
    m.filelog = flag(ini.readBool("CONFIG", "filelog", false));
    m.bde = flag(ini.readBool("CONFIG", "BDE", true));
    m.ekasa_socket = ini.readInteger("CONFIG", "EKASASOCKET", 0);
    end_on_close = 1;
    // A refusal is ignored: the program runs at the priority it has.
    if (priority_setter) priority_setter(m.apl_priority);
    // User sections count from 0, unlike the cashier and tender keys: USER0 fills users[0]. A
    // right that is not listed counts as granted.
    for (int u = 0; u < kUserCount; ++u) {
        const std::string section = "USER" + std::to_string(u);
        users[u].name = fitField(ini.readString(section, "NAME", "user" + std::to_string(u)), kUserNameField);
        for (std::size_t r = 0; r < kRightKeys.size(); ++r) {
            users[u].rights[r] = flag(ini.readBool(section, kRightKeys[r], true));
        }
    }
    spravy = 0;
}

void TSLM7100::read_language_ini() {
    if (ini_path.empty()) ini_path = app_dir + "/lm7100_cfg.ini";
    const platform::WinIniFile ini(ini_path);
    lang_slot = ini.readInteger("LANGUAGE", "default", 0);
    for (int i = 0; i < kLanguageSlots; ++i) {
        const std::string n = std::to_string(i);
        lang_files.lng[i] = ini.readString("LANGUAGE", "FILE" + n, i == 0 ? "kv7100_sk.lng" : "");
        lang_files.msg[i] = ini.readString("LANGUAGE", "MSG" + n, i == 0 ? "kv7100_sk.msg" : "");
    }
}

BoxAnswer TSLM7100::show_box(const BoxRequest& box) { return boxes ? boxes->show(box) : box.defaultButton; }

// Failure is not returned: with mazanie at 1 it shows only in the error log, otherwise a single
// attempt is made and its result dropped.
void TSLM7100::delete_file(const std::string& path) {
    if (manager.mazanie == 1) {
        delete_until_gone(path);
    } else {
        ::unlink(path.c_str());
    }
}

bool TSLM7100::delete_until_gone(const std::string& path) {
    // A file that cannot go would hold the program for ever.
    for (int tries = 1;; ++tries) {
        ::unlink(path.c_str());
        // Tests for the file and not unlink's result, so a file that was never there counts as
        // success on the first try.
        if (!exists(path)) return true;
        // Leaves before the pause, so no time is lost after the last try.
        if (tries == kDeleteTries) break;
        wait_ms(kDeletePause);
    }
    log_err("File not deleted: " + path);
    return false;
}

void TSLM7100::log_err(std::string_view text) {
    if (manager.err_file != 1) return;
    const auto now = clock();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below one second, which to_time_t cannot carry: 5045 ms gives
    // 45, printed as 045.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    char head[128];
    // snprintf cuts at the buffer's size, so a very long program_version shortens the head and
    // does not overrun it.
    std::snprintf(head, sizeof head, "> (%s %d:%02d:%02d,%03d Ver:%s %s) ", date, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis), program_version.c_str(), "");
    const std::string line = head + std::string(text) + " \r\n";
    std::FILE* file = platform::openOwnStream(path_err, true);
    if (!file) {
        show_box({path_err, std::string(text), BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void TSLM7100::wait_ms(std::int32_t ms) {
    // Zero and negative times return before a waiter is chosen.
    if (ms <= 0) return;
    waiter_or_steady(waiter).wait(std::chrono::milliseconds(ms));
}

}  // namespace pos::core
