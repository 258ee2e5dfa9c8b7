// Language service: captions and error texts from the <language>.lang files of the program folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvo::core::Lang {

// Re-applies a window's captions when the language changes.
class Observer {
  public:
    virtual void update() = 0;
    virtual ~Observer() = default;
};

// Observer of one window of type T; update() calls the window's translate().
template <typename T>
class InitLangObserver : public Observer {
  public:
    explicit InitLangObserver(T* window) : window_(window) {}
    void update() override { window_->translate(); }

  private:
    T* window_;
};

// The current language name ("SK" until a language file is chosen).
std::string language();

// Where <language>.lang files are looked for, in this order: the program folder (ZELVO_PROGRAM_DIR, else
// the program file's folder), then the program file's folder, where an install puts them.
std::vector<std::string> languageFolders();
// The first file of that language in those folders; empty when there is none.
std::string languageFile(const std::string& name);

// Names of the *.lang files of those folders without their extension, sorted, each once.
std::vector<std::string> languages();

// Switches to a listed language: reloads the translations and notifies the observers; true when its
// file was read. An unlisted name changes nothing; a listed file that cannot be opened changes only the
// name. False tells the caller to warn: the texts keep their built-in defaults.
bool setLanguage(const std::string& name);
// The warning for a language whose file setLanguage did not find, naming the folders looked in.
std::string missingLanguageText(const std::string& name);

// Section TRANSLATION of the current language file, or the default text.
std::string tr(const std::string& key, const std::string& defaultText);

// The text of an error code in the given section (ERR, ERR_QORV, ERR_QORV_FD, ERR_QORV_EKS), following
// numeric redirects into ERR; the empty text when there is none. Never throws.
std::string trError(std::int16_t code, const std::string& section) noexcept;

// Adds an observer once, however often it is added.
void addObserver(const std::shared_ptr<Observer>& observer);
// Withdraws an observer, so a window that goes before the program ends is never called again.
void removeObserver(const std::shared_ptr<Observer>& observer);

}  // namespace zelvo::core::Lang
