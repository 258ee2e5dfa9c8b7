// The settings dialog's bill intake cards: browsing for the paths, the window message registered at
// once, the TCP server's peer list and the exit checks of the numeric edits.
#include <string>

#include "bridge/core/NumberConversions.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"

using zelvo::core::strToInt;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

constexpr const char* kPeers = "listViewTcpServer";
constexpr const char* kIpv4 = "editTcpIpv4";
constexpr const char* kIpv6 = "editTcpIpv6";

// The filter every browse of the dialog lists with: all files.
std::string allFilesFilter() { return W1250("Všetky súbory (*.*)|*.*"); }

// The folder part of a path with its trailing separator; empty when the path names no folder.
std::string folderPartOf(const std::string& path) {
    // Both separators count, so "C:\bills/in.txt" gives "C:\bills/", while a bare "in.txt" gives
    // an empty string.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// loadFilesCard writes the same two words itself, so a change here has to be made there too.
std::string allowedCaption(bool allowed) { return allowed ? std::string(W1250("Áno")) : std::string("Nie"); }

}  // namespace

// editTcpPortExit fills an empty box only when its name is listed here. The list is built on the
// first call and lives until the program ends, so the reference stays valid. "editHttpResTime" is
// left to its own exit check, which also keeps a range.
const std::vector<std::string>& SettingsPresenter::numericEdits() {
    static const std::vector<std::string> edits{
        "editPTlac",      "editDelay",       "editTcpServerPort", "editTcpMaxTimeout", "editTcpServerRead",
        "editTcpConTime", "editTcpReadTime", "editStartUpDelay",  "editDph1",          "editDph2",
        "editDph3",       "editDph4",        "editDph5",          "editMailPort",      "editMailTime"};
    return edits;
}

// Registers what the boxes hold now, without waiting for a save.
void SettingsPresenter::btnRegisterMsgClick() {
    if (!model_) return;
    const std::string name = view_->text("editMsgId");
    const std::string title = view_->text("editAppId");
    // An empty title would leave the point-of-sale program without a window to find until a restart.
    const std::uint32_t number =
        name.empty() || title.empty() ? 0 : model_->registerWindowMessage(name.c_str(), title.c_str());
    // Zero covers both a box left empty and a registration that failed.
    if (number == 0) {
        boxes_.message(Lang::tr("msgFailedToReg", "Message registration failed"));
        return;
    }
    boxes_.message(Lang::tr("msgRegWNum", "Message registered with number:") + std::to_string(number));
}

// The box may hold a mask, so only its folder part opens the dialog: "C:\in\*.txt" starts in
// "C:\in\".
void SettingsPresenter::btnInputDialClick() {
    const auto chosen = openDialog1_.openFile(Lang::tr("inputPathDialName", "Input path"),
                                              folderPartOf(view_->text("editBillPath")), allFilesFilter());
    if (chosen) view_->setText("editBillPath", *chosen);
}

void SettingsPresenter::btnOutputDialClick() {
    const auto chosen = openDialog1_.openFile(Lang::tr("outputPathDialName", "Output path"),
                                              view_->text("editOutputPath"), allFilesFilter());
    if (chosen) view_->setText("editOutputPath", *chosen);
}

void SettingsPresenter::btnInfoDialClick() {
    const auto chosen = openDialog1_.openFile(Lang::tr("infoPathDialName", "Info path"),
                                              view_->text("editInfoPath"), allFilesFilter());
    // The dialog picks a file but this setting is a folder: choosing "D:\info\a.txt" stores
    // "D:\info\".
    if (chosen) view_->setText("editInfoPath", folderPartOf(*chosen));
}

void SettingsPresenter::btnAddIpClick() {
    const std::string ipv4 = view_->text(kIpv4);
    const std::string ipv6 = view_->text(kIpv6);
    std::string address;
    // The longer text wins, so a filled box beats an empty one. At equal length the box left last
    // decides, and IPv4 is taken when none is remembered.
    if (ipv4.size() != ipv6.size())
        address = ipv4.size() > ipv6.size() ? ipv4 : ipv6;
    else
        address = lastIpEdit_ == kIpv6 ? ipv6 : ipv4;
    if (!address.empty()) {
        for (int row = 0; row < view_->rowCount(kPeers); ++row) {
            // Letter case is ignored because IPv6 digits may be typed either way: "FE80::1" finds
            // the row "fe80::1".
            if (!platform::equalIgnoringCase(view_->rowSubItem(kPeers, row), address)) continue;
            view_->setSelectedRow(kPeers, row);
            // A duplicate adds nothing; its row is selected and the typed text stays in the boxes.
            return;
        }
        view_->addRow(kPeers, allowedCaption(true), address, true);
        view_->setText(kIpv4, "");
        view_->setText(kIpv6, "");
    }
    view_->clearFocus();
}

void SettingsPresenter::btnDeleteIpClick() {
    const int row = view_->selectedRow(kPeers);
    // A negative index means that no row is selected.
    if (row >= 0) view_->deleteRow(kPeers, row);
    view_->clearFocus();
}

// The check box holds the state and the caption only follows it; saveFilesCard reads the check,
// not the word.
void SettingsPresenter::listViewTcpServerItemChecked(int row) {
    view_->setRowCaption(kPeers, row, allowedCaption(view_->rowChecked(kPeers, row)));
}

void SettingsPresenter::editTcpIpv6Exit(const std::string& sender) {
    // A sender other than the two address boxes clears the memory, which sends a tie in
    // btnAddIpClick to IPv4.
    lastIpEdit_ = sender == kIpv4 || sender == kIpv6 ? sender : std::string();
}

void SettingsPresenter::editTcpPortExit(const std::string& sender) {
    bool numeric = false;
    for (const auto& edit : numericEdits()) numeric = numeric || edit == sender;
    if (!numeric || !view_->text(sender).empty()) return;
    // An edit without a stored default gets 0. Only an empty box is filled; text such as "abc" in
    // "editDelay" stays and is reported by the save.
    const auto entry = numericDefaults_.find(sender);
    view_->setText(sender, std::to_string(entry == numericDefaults_.end() ? 0 : entry->second));
}

void SettingsPresenter::editHttpResTimeExit() {
    constexpr std::int32_t kLeast = 2000;
    constexpr std::int32_t kMost = 60000;
    const std::string edit = "editHttpResTime";
    const std::string text = view_->text(edit);
    if (text.empty()) {
        view_->setText(edit, std::to_string(kLeast));
        return;
    }
    // 1500 becomes 2000 and 70000 becomes 60000; a value inside the range, both ends included,
    // leaves the box as typed.
    const std::int32_t value = strToInt(text);
    if (value > kMost)
        view_->setText(edit, std::to_string(kMost));
    else if (value < kLeast)
        view_->setText(edit, std::to_string(kLeast));
}

}  // namespace zelvo::forms
