// The settings records of the point-of-sale program: pokladna.ini, lm7100_cfg.ini and its users.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pos::core {

// Fixed text fields of the records, in bytes with the terminating zero; longer values are cut.
inline constexpr std::size_t kTenderNameField = 32;
inline constexpr std::size_t kCashierNameField = 40;
inline constexpr std::size_t kUserNameField = 20;
inline constexpr std::size_t kUnitNameField = 7;
inline constexpr std::size_t kGroupNameField = 100;
inline constexpr std::size_t kWorkstationField = 41;  // the sales table's STANICA holds 40 characters

inline constexpr int kTenderCount = 10;
inline constexpr int kCashierCount = 10;
inline constexpr int kUserCount = 3;

// At most field - 1 bytes of `value`.
std::string fitField(std::string_view value, std::size_t field);

// pokladna.ini [CONFIG], [PLATBA] and [POKLADNIK] as the main form holds them.
struct PosSettings {
    std::string kv_desk_path;  // KV_DESK: the bridge command file
    std::uint8_t pokl_start = 0;
    std::uint8_t demo = 0;
    std::uint8_t lan = 1;  // forced on by the loader
    std::int32_t lan_info = 8000;
    std::int32_t lan_dc = 8000;
    std::int32_t lan_repeat = 400;
    std::uint8_t pokladnik = 0;
    std::string ppekk;
    std::string rxw;
    std::string data_dir;  // LAN_PATH, used as a plain prefix
    // STANICA: the name this till's rows carry in the shared sales table (default the host name).
    std::string workstation;
    std::uint8_t show_payment = 1;  // [PLATBA] SHOW
    std::array<std::string, kTenderCount> tender_names;
    std::array<std::string, kCashierCount> cashier_names;
};

// lm7100_cfg.ini [CONFIG] and [POKL] values that take effect.
struct ManagerSettings {
    std::uint8_t err_file = 1;
    std::uint8_t delete_leftover = 0;  // key "delete"
    std::int32_t opozdenie = 2000;
    std::int32_t delay_file = 300;
    std::int32_t apl_priority = 32;
    std::uint8_t folder = 0;
    std::uint8_t prava = 1;
    std::uint8_t mazanie = 0;
    std::uint8_t skoda = 0;
    std::uint8_t displej = 1;
    std::uint8_t filelog = 0;
    std::uint8_t bde = 1;
    std::int32_t ekasa_socket = 0;
    float auto_vklad = 0;
};

// One of [USER0]..[USER2]. The password is not kept: nothing consults it and there is no login.
struct UserRecord {
    std::string name;
    std::array<std::uint8_t, 12> rights{};  // XUZ DUZ MUZ COPY KDU KMU CAS ZAS K6100 POKL CEN HOT
};

inline constexpr std::array<const char*, 12> kRightKeys = {"XUZ", "DUZ", "MUZ",   "COPY", "KDU", "KMU",
                                                           "CAS", "ZAS", "K6100", "POKL", "CEN", "HOT"};

}  // namespace pos::core
