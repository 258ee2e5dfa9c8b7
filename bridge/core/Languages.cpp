#include "bridge/core/Languages.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "bridge/core/MyIni.h"
#include "bridge/core/Paths.h"

namespace Lang {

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

}  // namespace

std::string language() {
    std::lock_guard lock(state().mutex);
    return state().language;
}

std::vector<std::string> languages() {
    std::vector<std::string> names;
    const std::string folder = exeDirectory();
    if (folder.empty()) return names;
    for (const std::string& file : listDirectory(folder, ".lang", "")) {
        struct stat st {};
        if (::stat((folder + "/" + file).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        const auto dot = file.rfind('.');
        names.push_back(dot == std::string::npos ? file : file.substr(0, dot));
    }
    // The directory order of Linux is arbitrary; the settings dialog shows the names sorted.
    std::sort(names.begin(), names.end());
    return names;
}

void setLanguage(const std::string& name) {
    const auto available = languages();
    if (std::find(available.begin(), available.end(), name) == available.end()) return;
    {
        std::lock_guard lock(state().mutex);
        state().language = name;
    }
    std::ifstream in(exeDirectory() + "/" + name + ".lang");
    if (!in.is_open()) return;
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

}  // namespace Lang
