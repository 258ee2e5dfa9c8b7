/*
 * Builds a diagnostic report about the system, the device and the configured files, and starts two
 * external system tools. FormShow has writeReport append to a list of lines and then hands the
 * whole list to the view. Version and certificate failures of the bridge's own error type become
 * lines of the report; other exceptions end it early, and FormShow shows what was gathered
 * followed by an error box. Device reads go through platform::waitForDevice. Without a model the
 * report stops after the program version.
 */
#include "bridge/forms/DeviceInfoPresenter.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>

#include "bridge/config/Configuration.h"
#include "bridge/core/QorvException.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/ShellTexts.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"
#include "platform/ProgramFolder.h"

namespace zelvo::forms {

namespace {

constexpr auto kNotInitialised = W1250("Aplikácia nie je inicializovaná");
// As the program has always shown it, stray digit included.
constexpr auto kCertificateFailed = W1250("Platnos1ť certifikátu sa nepodarilo vyčítať");
constexpr auto kCertificate = W1250("Platnosť certifikátu: ");
constexpr auto kSettingsFromPpekk = W1250("Nastavenia načítané z QORV PPEKK");
constexpr auto kApplicationVariables = W1250("Premenné aplikácie RX8200");
constexpr auto kApplicationLink = W1250("Komunikácia Aplikácia <----> RX8200");
constexpr auto kPrinterLink = W1250("Komunikácia   RX8200 <-----> KV8200");
constexpr auto kFileLocations = W1250("Umiestnenie súborov");
constexpr auto kAppFolder = W1250("Adresár aplikácie: ");
constexpr auto kInputFile = W1250("Vstupný súbor: ");
constexpr auto kInfoFolder = W1250("Info adresár: ");
constexpr auto kDebugFile = W1250("Ladiaci súbor: ");
constexpr auto kErrorFile = W1250("Chybový súbor: ");
constexpr auto kFileListener = W1250("Súbor <-----> ");
constexpr auto kNoPermission = W1250("Nemáte oprávnenie na použitie daného programu");
constexpr auto kInfoNotInstalled = W1250("Program msinfo32.exe nieje nainštalovaný");
constexpr const char* kProduct = "EKASA_QV";

// The value of `key` in an os-release file, unquoted; empty when absent.
std::string osReleaseValue(const std::string& path, const std::string& key) {
    // A file that cannot be opened yields no lines and so an empty result, just like a missing
    // key; runningSystem relies on this to try the next source.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The key has to start the line and be followed directly by '=', so asking for NAME does
        // not match a PRETTY_NAME line. The first matching line wins.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // The length test comes first: it keeps front() and back() off an empty value and stops a
        // lone quote from counting as a pair. Only the outer quotes go; escapes inside them stay.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

DeviceInfoPresenter::DeviceInfoPresenter(DeviceInfoView& view, Boxes& boxes, Shell& shell)
    : view_(view), boxes_(boxes), shell_(shell) {}

std::string DeviceInfoPresenter::operatingSystemText(const SystemDescription& system) {
    // Holds the longest result: 36 fixed characters, three numbers of up to 11 characters each and
    // the terminator make 70. The name has no length limit and is therefore appended outside the
    // buffer.
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " (Version %d.%d, Build %d, %s)", system.major, system.minor,
                  system.build, system.is64Bit ? "64-bit Edition" : "32-bit Edition");
    return system.name + numbers;
}

SystemDescription DeviceInfoPresenter::runningSystem() {
    SystemDescription system;
    system.name = osReleaseValue("/etc/os-release", "PRETTY_NAME");
    // The name falls back in steps: /etc/os-release, then /usr/lib/os-release, then the system
    // name from uname.
    if (system.name.empty()) system.name = osReleaseValue("/usr/lib/os-release", "PRETTY_NAME");
    utsname names{};
    // If uname fails, the numbers stay 0 and is64Bit stays false. The scan also leaves 0 for
    // whatever it cannot match: "6.1-rc3" gives major 6, minor 1 and build 0.
    if (::uname(&names) == 0) {
        if (system.name.empty()) system.name = names.sysname;
        // "6.1.0-18-amd64": major, minor and patch level.
        std::sscanf(names.release, "%d.%d.%d", &system.major, &system.minor, &system.build);
        // Matches machine names such as x86_64 and aarch64, but not i686.
        system.is64Bit = std::string(names.machine).find("64") != std::string::npos;
    }
    return system;
}

std::string DeviceInfoPresenter::appDirectory() {
    // "/opt/app//" becomes "/opt/app". The length test below leaves the root folder as "/" instead
    // of emptying it.
    std::string folder = platform::programFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string DeviceInfoPresenter::listenerText() const {
    // No model or a listener type other than 0 and 1 gives an empty text, which the report shows
    // as a blank line.
    if (!model_) return {};
    const auto& c = model_->settings();
    switch (c.listenerType) {
        case 1:
            return "TCP Server: " + c.tcpListenerConfig.listenAddress() + " : " +
                   std::to_string(c.tcpListenerConfig.getTcpPort());
        case 0:
            return kFileListener.str() + (c.useMsg ? "WindowsMessages" : "Timer");
        default:
            return {};
    }
}

// Appends to the caller's list instead of returning one, so the lines written before an exception
// survive it.
void DeviceInfoPresenter::writeReport(std::vector<std::string>& lines) {
    lines.push_back(operatingSystemText(runningSystem()));
    lines.emplace_back();
    lines.emplace_back(texts::kTradeName);
    lines.push_back(std::string(kProduct) + "    " + texts::kProgramVersion);
    lines.emplace_back();
    // Everything below dereferences the model. Its absence is a normal end of the report, not an
    // error.
    if (!model_) {
        lines.push_back(kNotInitialised.str());
        return;
    }
    lines.emplace_back("Versions: ");
    // The three reads share one try, so the first failure skips the rest. If the PPEKK read fails,
    // the DLL line stays, the failure line follows and no CHDU line is written.
    try {
        lines.push_back("DLL: " + platform::waitForDevice([this] { return model_->getLibraryVersion(); }));
        lines.push_back("PPEKK: " + platform::waitForDevice([this] { return model_->getPpekkVersion(); }));
        lines.push_back("CHDU: " + platform::waitForDevice([this] { return model_->getChduVersion(); }));
    } catch (const zelvo::core::Error& e) {
        lines.push_back(std::string("Version read failed: ") + e.what());
    }
    lines.emplace_back();
    // A separate try, so a failed certificate read costs only its own line and the report goes on.
    try {
        lines.push_back(kCertificate.str() +
                        platform::waitForDevice([this] { return model_->getCertificateValidity(); }));
    } catch (const zelvo::core::Error&) {
        lines.push_back(kCertificateFailed.str());
    }
    lines.emplace_back();
    lines.push_back(kSettingsFromPpekk.str());
    lines.emplace_back();
    std::string vat = "DPH: ";
    // This read has no handler of its own: a failure here leaves the method and the sections below
    // are not written.
    for (const auto rate : platform::waitForDevice([this] { return model_->getVatRates(); }))
        vat += std::to_string(static_cast<std::uint16_t>(rate)) + ",";
    // Rates 23 and 19 build "DPH: 23,19," and the last comma turns into a blank. Without rates the
    // last character is already the blank after the colon, so nothing changes.
    vat.back() = ' ';
    lines.push_back(vat);
    lines.emplace_back();
    lines.push_back(kApplicationVariables.str());
    lines.emplace_back();
    lines.push_back(kApplicationLink.str());
    lines.push_back(listenerText());
    lines.emplace_back();
    lines.push_back(kPrinterLink.str());
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back(kFileLocations.str());
    lines.emplace_back();
    const auto& paths = model_->settings().pathsConfig;
    lines.push_back(kAppFolder.str() + appDirectory());
    lines.push_back(kInputFile.str() + paths.inputPath);
    lines.push_back(kInfoFolder.str() + paths.infoPath);
    lines.push_back(kDebugFile.str() + paths.debugPath);
    lines.push_back(kErrorFile.str() + paths.errPath);
}

void DeviceInfoPresenter::FormShow() {
    std::vector<std::string> lines;
    try {
        writeReport(lines);
    } catch (...) {
        // Left to the default handling: the report ends where it failed, and the error box says why.
        view_.setReport(lines);
        // The call returns only when the box is closed, so the partial report has to be in the
        // view before it.
        ErrorUi::showException(std::current_exception());
        return;
    }
    view_.setReport(lines);
}

void DeviceInfoPresenter::buttonHardwareClick() {
    // Only a denied start is reported here; a tool that is not found brings no box, unlike in
    // buttonInfoClick.
    if (shell_.launch(deviceManagerProgram, {}) == Shell::StartResult::permissionDenied)
        boxes_.errorCancel(kNoPermission.str());
}

void DeviceInfoPresenter::buttonInfoClick() {
    switch (shell_.launch(systemInformationProgram, {})) {
        case Shell::StartResult::notFound:
            boxes_.errorCancel(kInfoNotInstalled.str());
            break;
        case Shell::StartResult::permissionDenied:
            boxes_.errorCancel(kNoPermission.str());
            break;
        default:
            break;
    }
}

void DeviceInfoPresenter::FormKeyDown(int& key) {
    if (key != 27) return;
    key = 0;
    view_.close();
}

}  // namespace zelvo::forms
