// The sales screen's settings files as plain functions over records: pokladna.ini and kv7100_sklad.ini.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pos/core/TSLM7100.h"

namespace pos::core {

inline constexpr int kUnitCount = 15;
inline constexpr int kGroupCount = 15;

// The values the sales screen holds itself.
struct ScreenSettings {
    std::string vc = "xxxxx";  // serial number of the cash register
    std::int32_t model = 0;
    std::string servis_nazov;
    std::string servis_tel;
    std::array<std::string, kUnitCount> units;    // MJ_n
    std::array<std::string, kGroupCount> groups;  // SKUP_n
};

struct WindowPlace {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// Window places, column widths and field names. The vectors' sizes are the grids' column counts.
struct ScreenLayout {
    WindowPlace sales;                               // [POKL]
    WindowPlace stock;                               // [SKLAD]
    std::vector<std::int32_t> document_widths;       // [POKL] COL_D_n
    std::vector<std::int32_t> stock_widths;          // [POKL] COL_S_n
    std::vector<std::string> stock_fields;           // [POKL] COL_S_NAME_n, sized as stock_widths
    std::vector<std::int32_t> stock_form_widths;     // [SKLAD] COL_n
    std::vector<std::int32_t> overview_widths;       // [PREHLAD] COL_n
    std::vector<std::int32_t> overview_bill_widths;  // [PREHLAD] COL_BL_n
    bool operator==(const ScreenLayout&) const = default;
};

// The supplier named as service organisation until pokladna.ini says otherwise.
extern const char* const kDefaultServiceName;

// kv7100_sklad.ini in the data folder (a plain prefix).
std::string stock_ini_path(const TSLM7100& main);

// pokladna.ini: the places and column keys, VC, MODEL, [SERVIS], SHOW, and again POKL_START, DEMO,
// PPEKK and RXW into the main form.
void read_screen_settings(TSLM7100& main, ScreenSettings& screen, ScreenLayout& layout);
// kv7100_sklad.ini: unit and group names, cut to their fields.
void read_stock_ini(const TSLM7100& main, ScreenSettings& screen);
// kv7100_sklad.ini, then pokladna.ini. False when either file could not be written.
bool write_settings(const TSLM7100& main, const ScreenSettings& screen);
// The window places and column keys into pokladna.ini. False when it could not be written.
bool save_layout(const TSLM7100& main, const ScreenLayout& layout);

}  // namespace pos::core
