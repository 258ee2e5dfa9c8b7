/*
 * Carries the sales screen's values and layout between the records in memory and two INI files.
 * One reader fills the main form's settings, the screen values and the layout from pokladna.ini;
 * another takes unit and group names from the stock file. The stock file's path is built from the
 * main form's data_dir, so that must be set before the stock file is read or written. Saving is
 * split the same way: write_settings stores the values and save_layout the window places and
 * columns. The layout's width vectors must have their sizes before a read, because the sizes
 * decide how many keys are looked up.
 */
#include "pos/core/ScreenSettings.h"

#include "platform/Cp1250Literal.h"
#include "platform/WinIniFile.h"

namespace pos::core {

namespace {

constexpr std::int32_t kDefaultWidth = 50;

// The records hold switches as bytes of 0 or 1, which write_settings later stores as integers.
std::uint8_t flag(bool value) { return value ? 1 : 0; }

void readPlace(const platform::WinIniFile& ini, const char* section, WindowPlace& place) {
    place.left = ini.readInteger(section, "LEFT", 0);
    place.top = ini.readInteger(section, "TOP", 0);
    place.height = ini.readInteger(section, "HEIGHT", 0);
}

void writePlace(platform::WinIniFile& ini, const char* section, const WindowPlace& place) {
    ini.writeInteger(section, "LEFT", place.left);
    ini.writeInteger(section, "TOP", place.top);
    ini.writeInteger(section, "HEIGHT", place.height);
}

// indexed("COL_D_", 3) gives "COL_D_3".
std::string indexed(const char* prefix, std::size_t n) { return prefix + std::to_string(n); }

// The vector's size is the number of columns asked for, and an empty vector reads nothing.
void readWidths(const platform::WinIniFile& ini, const char* section, const char* prefix,
                std::vector<std::int32_t>& widths) {
    for (std::size_t n = 0; n < widths.size(); ++n) {
        widths[n] = ini.readInteger(section, indexed(prefix, n), kDefaultWidth);
    }
}

void writeWidths(platform::WinIniFile& ini, const char* section, const char* prefix,
                 const std::vector<std::int32_t>& widths) {
    for (std::size_t n = 0; n < widths.size(); ++n) ini.writeInteger(section, indexed(prefix, n), widths[n]);
}

}  // namespace

const char* const kDefaultServiceName = "Zelvo s.r.o.";

// No separator is added: "data/" gives "data/kv7100_sklad.ini", while "data" would give
// "datakv7100_sklad.ini".
std::string stock_ini_path(const TSLM7100& main) { return main.settings.data_dir + "kv7100_sklad.ini"; }

void read_screen_settings(TSLM7100& main, ScreenSettings& screen, ScreenLayout& layout) {
    const platform::WinIniFile ini(main.pokladna_ini_path());
    readPlace(ini, "POKL", layout.sales);
    readPlace(ini, "SKLAD", layout.stock);
    screen.vc = ini.readString("CONFIG", "VC", "xxxxx");
    screen.model = ini.readInteger("CONFIG", "MODEL", 0);
    auto& s = main.settings;
    s.pokl_start = flag(ini.readBool("CONFIG", "POKL_START", false));
    s.demo = flag(ini.readBool("CONFIG", "DEMO", false));
    s.ppekk = ini.readString("CONFIG", "PPEKK", "PPEKKQORV");
    s.rxw = ini.readString("CONFIG", "RXW", "KV8200S");
    screen.servis_tel = ini.readString("SERVIS", "TEL", "");
    screen.servis_nazov = ini.readString("SERVIS", "NAZOV", kDefaultServiceName);
    s.show_payment = flag(ini.readBool("PLATBA", "SHOW", true));
    readWidths(ini, "POKL", "COL_D_", layout.document_widths);
    readWidths(ini, "POKL", "COL_S_", layout.stock_widths);
    // The names take their count from stock_widths, so that a column's width and field name share
    // one index.
    layout.stock_fields.resize(layout.stock_widths.size());
    for (std::size_t n = 0; n < layout.stock_fields.size(); ++n) {
        layout.stock_fields[n] = ini.readString("POKL", indexed("COL_S_NAME_", n), "");
    }
    readWidths(ini, "SKLAD", "COL_", layout.stock_form_widths);
    readWidths(ini, "PREHLAD", "COL_", layout.overview_widths);
    // Both overview grids live in one section; the longer prefix keeps COL_BL_0 apart from COL_0.
    readWidths(ini, "PREHLAD", "COL_BL_", layout.overview_bill_widths);
}

void read_stock_ini(const TSLM7100& main, ScreenSettings& screen) {
    const platform::WinIniFile ini(stock_ini_path(main));
    for (int n = 0; n < kUnitCount; ++n) {
        // Just the first two units have a built-in name; a missing key from MJ_2 on gives an empty
        // one.
        const std::string fallback = n == 0 ? std::string(W1250("krát")) : n == 1 ? "ks" : "";
        // A unit name keeps at most 6 bytes, one less than its field of 7; a group name below
        // keeps 99.
        screen.units[n] = fitField(ini.readString("SKLAD", indexed("MJ_", n), fallback), kUnitNameField);
    }
    for (int n = 0; n < kGroupCount; ++n) {
        screen.groups[n] = fitField(ini.readString("SKLAD", indexed("SKUP_", n), ""), kGroupNameField);
    }
}

bool write_settings(const TSLM7100& main, const ScreenSettings& screen) {
    platform::WinIniFile stock(stock_ini_path(main));
    for (int n = 0; n < kUnitCount; ++n) stock.writeString("SKLAD", indexed("MJ_", n), screen.units[n]);
    for (int n = 0; n < kGroupCount; ++n) stock.writeString("SKLAD", indexed("SKUP_", n), screen.groups[n]);
    // The result is held back rather than returned, so a failed stock file does not stop
    // pokladna.ini from being written.
    const bool stockWritten = stock.updateFile();

    const auto& s = main.settings;
    platform::WinIniFile ini(main.pokladna_ini_path());
    ini.writeString("CONFIG", "VC", screen.vc);
    ini.writeInteger("CONFIG", "MODEL", screen.model);
    ini.writeInteger("CONFIG", "POKL_START", s.pokl_start);
    ini.writeInteger("CONFIG", "DEMO", s.demo);
    ini.writeInteger("CONFIG", "LAN", s.lan);
    ini.writeString("CONFIG", "KV_DESK", s.kv_desk_path);
    ini.writeInteger("CONFIG", "LAN_INFO", s.lan_info);
    ini.writeInteger("CONFIG", "LAN_DC", s.lan_dc);
    ini.writeInteger("CONFIG", "LAN_REPEAT", s.lan_repeat);
    ini.writeInteger("CONFIG", "POKLADNIK", s.pokladnik);
    ini.writeString("CONFIG", "PPEKK", s.ppekk);
    ini.writeString("CONFIG", "RXW", s.rxw);
    // With any other lan value this call leaves the LAN_PATH key alone.
    if (s.lan == 1) ini.writeString("CONFIG", "LAN_PATH", s.data_dir);
    // Keys count from 1 and the arrays from 0: tender_names[0] goes to PLAT_1 and cashier_names[9]
    // to POKL_10. The loop serves both arrays, which relies on kCashierCount being equal to
    // kTenderCount.
    for (int i = 0; i < kTenderCount; ++i) {
        ini.writeString("PLATBA", indexed("PLAT_", i + 1), s.tender_names[i]);
        ini.writeString("POKLADNIK", indexed("POKL_", i + 1), s.cashier_names[i]);
    }
    ini.writeInteger("PLATBA", "SHOW", s.show_payment);
    ini.writeString("SERVIS", "TEL", screen.servis_tel);
    ini.writeString("SERVIS", "NAZOV", screen.servis_nazov);
    // updateFile() stands first because && would skip it after a failed stock file.
    return ini.updateFile() && stockWritten;
}

bool save_layout(const TSLM7100& main, const ScreenLayout& layout) {
    platform::WinIniFile ini(main.pokladna_ini_path());
    writePlace(ini, "POKL", layout.sales);
    writePlace(ini, "SKLAD", layout.stock);
    writeWidths(ini, "POKL", "COL_D_", layout.document_widths);
    // A column without a field name gets an empty one, so stock_fields may be shorter than
    // stock_widths.
    for (std::size_t n = 0; n < layout.stock_widths.size(); ++n) {
        ini.writeInteger("POKL", indexed("COL_S_", n), layout.stock_widths[n]);
        ini.writeString("POKL", indexed("COL_S_NAME_", n),
                        n < layout.stock_fields.size() ? layout.stock_fields[n] : std::string());
    }
    writeWidths(ini, "SKLAD", "COL_", layout.stock_form_widths);
    writeWidths(ini, "PREHLAD", "COL_", layout.overview_widths);
    writeWidths(ini, "PREHLAD", "COL_BL_", layout.overview_bill_widths);
    return ini.updateFile();
}

}  // namespace pos::core
