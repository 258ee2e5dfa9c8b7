// Built-in values of the settings: every default that load falls back to, kept in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bridge/config/Configuration.h"

namespace zelvo::config::defaults {

// Section names of config.ini.
inline constexpr const char* kGeneral = "GENERAL";
inline constexpr const char* kListener = "LISTENER";
inline constexpr const char* kTcpPeers = "LISTENER:TCP_PEERS";
inline constexpr const char* kPaths = "PATHS";
inline constexpr const char* kEmail = "EMAIL";
inline constexpr const char* kMessages = "MESSAGES";
inline constexpr const char* kUserPrefix = "USER";
inline constexpr const char* kPrinterSeq = "PRINTER:SEQ";
inline constexpr const char* kEkv7100 = "EKV7100";
inline constexpr const char* kEet = "EET";
inline constexpr const char* kConfig = "CONFIG";

// Offsets added to the bytes of a stored secret, one per position modulo 8. Changing them makes
// every stored secret (and kStoredCertPassword below) unreadable.
inline constexpr std::array<std::uint8_t, 8> kScrambleTable = {0x5A, 0x13, 0xC7, 0x2E,
                                                               0x91, 0x6B, 0xF4, 0x38};

// GENERAL
inline constexpr bool kDeleteInfo = true;
inline constexpr bool kShowErrors = true;
inline constexpr bool kStoreXml = true;
inline constexpr bool kStoreSales = true;
inline constexpr int kAppDelay = 300;  // ms
inline constexpr int kAppPriority = 0;
inline constexpr const char* kLang = "SK";

// EKV7100
inline constexpr const char* kSumStr = "SUMA:";
inline constexpr std::int16_t kOutWidth = 40;
// Receipt headings of the device need at least this many characters per line.
inline constexpr std::int16_t kMinOutWidth = 23;
inline constexpr std::int16_t kSumOutWidth = 32;
// Tender names 1 to 8, Windows-1250.
TenderNames tenderNames();

// EET
inline constexpr int kResponseTimeout = 2000;  // ms
inline constexpr bool kException = false;
inline constexpr bool kOfflineMessage = false;
inline constexpr bool kTest = true;
// The default certificate password "ekasa123" as stored (scrambled with kScrambleTable).
inline constexpr const char* kStoredCertPassword = "v01+HyiioWPy6JwHJrVrPA==";
inline constexpr const char* kServerPath = "https://ekasa.financnasprava.sk/mdu/soap/services/v2";
inline constexpr const char* kServerTestPath = "https://ekasa-cert.financnasprava.sk/mdu/soap/services/v2";

// USER0 to USER2: names, and the password digests of "admin", "manager" and "user".
inline constexpr std::array<const char*, 3> kUserNames = {"Admin", "Manager", "User"};
inline constexpr std::array<const char*, 3> kUserDigests = {
    "jGl25bVBBBW96Qi9Te4V37Fnqchz/Eu4qB9vKrRIqRg=",
    "buSkac1OkQU4R/XT/LYdvMkejw7xC+d0jaTEobo4LRc=",
    "BPiZbadjt6lpsQKO4wB1aerzpjVIbdqyEdUSyFud+Ps=",
};
inline constexpr std::array<bool, 3> kUserRights = {true, true, false};

// PATHS: file names appended to the program folder.
inline constexpr const char* kJournalFile = "zurnal.txt";
inline constexpr const char* kBillFile = "blocek.txt";

// PRINTER:SEQ
inline constexpr const char* kDrawer = "0x1B,0x70,0x01,0x20,0x80,0x1B,0x70,0x00,0x20,0x80";
inline constexpr const char* kInit = "0x1B,0x74,0x12,0x0D";
inline constexpr const char* kHighFont = "0x1B,0x45,0x01";
inline constexpr const char* kNormalFont = "0x1B,0x45,0x00";
inline constexpr const char* kBoldFont = "0x1B,0x45,0x01";

// LISTENER
inline constexpr int kListenerType = 0;
inline constexpr const char* kLoadedTcpAddress = "127.0.0.1";
inline constexpr int kTcpPort = 12000;
inline constexpr bool kTcpFiltering = false;
inline constexpr int kTcpDisconnectTime = 300;  // s
inline constexpr int kTcpReadTimeout = 2000;    // ms
inline constexpr bool kTcpWelcomeMsg = true;
inline constexpr bool kPeerAllowed = true;
inline constexpr int kInterval = 200;  // ms

// MESSAGES
inline constexpr bool kUse = false;
inline constexpr const char* kIdMessage = "KV8200";
inline constexpr const char* kIdApp = "KV8200S";

// EMAIL
inline constexpr int kEmailPort = 587;
inline constexpr int kEmailTimeout = 5000;  // ms

// CONFIG: VAT percentages A to E, and the most load accepts.
inline constexpr VatRates kVatRates = {20, 10, 0, 0, 0};
inline constexpr std::uint16_t kMaxVatRate = 80;

}  // namespace zelvo::config::defaults
