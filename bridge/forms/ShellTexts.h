// Texts of the shell: the language keys it looks up with their English defaults, and the texts of our
// own where the window design leaves them open.
#pragma once

#include <array>
#include <string_view>

namespace zelvo::forms::texts {

struct Caption {
    const char* key;
    const char* english;
    const char* target;  // object name of the label or menu item
};

// The captions translate() sets, in its order.
inline constexpr std::array<Caption, 21> kMainCaptions{{
    {"traySupport", "Support", "Servisnpodpora1"},
    {"trayCashOps", "Cash Operations", "Hotovostnopercie1"},
    {"trayLastCopy", "Copy Last Receipt", "Kpiaposledndoklad1"},
    {"trayInfo", "Info", "Info1"},
    {"trayDrawer", "Open Drawer", "Otvoreniezsuvky1"},
    {"trayConfig", "Configuration", "Konfigurcia1"},
    {"trayConnect", "Connect Printer", "PripojenieKV71001"},
    {"trayDepo", "Deposit", "Vklad1"},
    {"trayWithdraw", "Withdraw", "Vber1"},
    {"trayInvoice", "Invoice Payment", "hradafaktry1"},
    {"trayInvoiceStorno", "Invoice Storno", "Stornofaktry1"},
    {"trayMincovka", "Mincovka", "Mincovka1"},
    {"mainConType", "Conn:", "Label1"},
    {"welcomeSign", "RX 7100 WELCOME", "labelWelcome"},
    {"trayLoc", "Location", "Poloha1"},
    {"traySend", "Send Offline Receipts", "mitemSendOff"},
    {"trayVerify", "Verify Receipt", "Overeniedokladu1"},
    {"trayPrint", "Print Offline Receipts", "mitemPrintOff"},
    {"mainLabelRec", "Receipt:", "labelRec"},
    {"mainLabelRecId", "Rec. ID:", "labelRecId"},
    {"mainLabelDate", "Date:", "labelDate"},
}};

struct Message {
    const char* key;
    const char* english;
};

// The balloons, notices, questions and captions of the running shell.
inline constexpr Message kTrayNotify{"trayNotify", "RX7100 Notification"};
inline constexpr Message kReceiptProcessing{"receiptProcessing", "Receipt is being proccessed"};
inline constexpr Message kNoBatFound{"noBatFound", "PPEKK bat not found on local machine"};
inline constexpr Message kRunBatOnRemote{"runBatOnRemote", "Please run EKasaPPEKK_2.bat on remote machine"};
inline constexpr Message kInfoRepeatQ{"infoRepeatQ", "Info read has failed,try again?"};
inline constexpr Message kMainConnecting{"mainConnecting", "Connecting devices"};
inline constexpr Message kAppRunsInTray{"appRunsInTray", "App runs in background"};
inline constexpr Message kStillSaving{"stillSaving", "Please wait until saving is finished"};
inline constexpr Message kTrayConnecting{"trayConnecting", "Printer Connection"};
inline constexpr Message kPrinterConnected{"printerConnected", "Printer Connected"};

inline constexpr std::array<Message, 10> kMessages{
    kTrayNotify,     kReceiptProcessing, kNoBatFound,  kRunBatOnRemote, kInfoRepeatQ,
    kMainConnecting, kAppRunsInTray,     kStillSaving, kTrayConnecting, kPrinterConnected};

// Left open by the window design: the maker's name and web address on the welcome panel, and the text
// of the status bar's third panel.
inline constexpr const char* kMakerName = "Zelvo";
inline constexpr const char* kMakerAddress = "www.zelvo.example";
inline constexpr const char* kStatusMaker = "Zelvo'24";
// The maker's trade name in capitals, for reports.
inline constexpr const char* kTradeName = "ZELVO";
// The status bar's first panel until the window's first activation puts the bridge's version there.
inline constexpr const char* kVersionCaption = "Ver. 1.00";
// The bridge's version: the status bar and the diagnostic report show it.
inline constexpr const char* kProgramVersion = "1.2.2";

// The web pages the tray menu opens.
inline constexpr const char* kMakerPage = "https://www.zelvo.example/";
inline constexpr const char* kReceiptVerificationPage = "https://www.zelvo.example/overenie-dokladu";
inline constexpr const char* kSupportToolDownload = "https://www.zelvo.example/podpora/remsup";

// The caption of labelListener before the local address.
inline constexpr const char* kListenerPrefix = "TCP Server: ";

}  // namespace zelvo::forms::texts
