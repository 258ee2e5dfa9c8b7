#include "bridge/core/Languages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "bridge/core/MyIni.h"
#include "bridge/core/Paths.h"

namespace zelvo::core::Lang {

namespace {

// Redirect chains longer than this are taken as circular.
constexpr int kMaxRedirects = 8;

struct State {
    std::mutex mutex;  // guards language and translations
    std::string language = "SK";
    // Replaced whole on a language change, so a lookup on another thread sees the old or the new texts.
    std::shared_ptr<const MyIni> translations = std::make_shared<const MyIni>();
    std::mutex observersMutex;
    std::set<std::shared_ptr<Observer>> observers;
};

State& state() {
    static State instance;
    return instance;
}

std::shared_ptr<const MyIni> currentTranslations() {
    std::lock_guard lock(state().mutex);
    return state().translations;
}

// The number at the start of a redirect value, as std::stoi reads it, cut to its low 16 bits; none when
// there is no number or it lies beyond int.
std::optional<std::int16_t> redirectTarget(const std::string& value) {
    int number = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    if (result.ec != std::errc()) return std::nullopt;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

// The folder of the program file itself, whatever ZELVO_PROGRAM_DIR says.
std::string programFileFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const auto cut = path.rfind('/');
    if (cut == std::string::npos) return {};
    return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace

std::vector<std::string> languageFolders() {
    std::vector<std::string> folders;
    const std::string own = exeDirectory();
    if (!own.empty()) folders.push_back(own);
    const std::string beside = programFileFolder();
    if (!beside.empty() && beside != own) folders.push_back(beside);
    return folders;
}

std::string languageFile(const std::string& name) {
    for (const std::string& folder : languageFolders()) {
        const std::string file = folder + "/" + name + ".lang";
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return file;
            continue;
        }
        // Listed though it cannot be opened (a dangling link): its name is still the language's.
        if (::lstat(file.c_str(), &st) == 0) return file;
    }
    return {};
}

std::string missingLanguageText(const std::string& name) {
    std::string where;
    for (const std::string& folder : languageFolders()) where += (where.empty() ? "" : " nor in ") + folder;
    return "Language file " + name + ".lang is not in " + (where.empty() ? "any folder" : where) +
           " (config.ini [GENERAL] lang=" + name + "); windows show their built-in texts";
}

std::string language() {
    std::lock_guard lock(state().mutex);
    return state().language;
}

std::vector<std::string> languages() {
    std::set<std::string> names;
    for (const std::string& folder : languageFolders()) {
        for (const std::string& file : listDirectory(folder, ".lang", "")) {
            struct stat st {};
            if (::stat((folder + "/" + file).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            const auto dot = file.rfind('.');
            names.insert(dot == std::string::npos ? file : file.substr(0, dot));
        }
    }
    // The directory order of Linux is arbitrary; the settings dialog shows the names sorted.
    return {names.begin(), names.end()};
}

bool setLanguage(const std::string& name) {
    const std::string file = languageFile(name);
    if (file.empty()) return false;
    {
        std::lock_guard lock(state().mutex);
        state().language = name;
    }
    std::ifstream in(file);
    if (!in.is_open()) return false;
    auto loaded = std::make_shared<MyIni>();
    loaded->parse(in);
    {
        std::lock_guard lock(state().mutex);
        state().translations = std::move(loaded);
    }
    std::set<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(state().observersMutex);
        observers = state().observers;
    }
    // Outside the locks: observers translate through tr().
    for (const auto& observer : observers) observer->update();
    return true;
}

std::string tr(const std::string& key, const std::string& defaultText) {
    return currentTranslations()->getString("TRANSLATION", key, defaultText);
}

std::string trError(std::int16_t code, const std::string& section) noexcept {
    // Called from the catch blocks that report errors, so nothing may escape from here.
    try {
        const auto translations = currentTranslations();
        std::string currentSection = section;
        std::int16_t currentCode = code;
        for (int step = 0; step <= kMaxRedirects; ++step) {
            const std::string value =
                translations->getString(currentSection, std::to_string(currentCode), "");
            if (value.empty()) return {};
            if (value.find_first_not_of("0123456789-") != std::string::npos) return value;
            const auto target = redirectTarget(value);
            if (!target) return {};
            currentCode = *target;
            currentSection = "ERR";
        }
        return {};
    } catch (...) {
        return {};
    }
}

void addObserver(const std::shared_ptr<Observer>& observer) {
    if (!observer) return;
    std::lock_guard lock(state().observersMutex);
    state().observers.insert(observer);
}

void removeObserver(const std::shared_ptr<Observer>& observer) {
    std::lock_guard lock(state().observersMutex);
    state().observers.erase(observer);
}

}  // namespace zelvo::core::Lang
