// FileConfigStorage: the settings kept in config.ini, with header, footer and identHeader in files of
// their own in the program folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/config/ScrambledSecret.h"
#include "bridge/core/MyIni.h"

namespace zelvo::config {

class FileConfigStorage final : public IConfigStorage {
  public:
    // Text blocks and default paths go to the running program's folder.
    explicit FileConfigStorage(std::string path);
    // Text blocks and default paths go to `programFolder` instead.
    FileConfigStorage(std::string path, std::string programFolder);

    // Writes config.ini, then each text-block file on its own: a block that cannot be written keeps
    // its old file and the others are still written. False when anything was not written; when
    // config.ini was not, no file changed and the storage holds what it held before. Never replaces
    // a config.ini that exists but could not be read at the last load.
    bool save(const Configuration& config) override;
    // Fills every setting, from config.ini or from its default; false when config.ini cannot be read.
    // config.ini is read only when it is the user's own regular file (see refusal()).
    bool load(Configuration& config) override;
    // The end of a run: saves only settings that differ from what config.ini held at the last load or
    // save (or when there was none), so that a run that changed nothing leaves the file as it is.
    bool saveChanges(const Configuration& config);
    // Stages and renames that one block's file; config.ini and the other blocks stay as they are.
    bool saveTextBlock(const std::string& key, const std::string& text) override;

    // Reads a file whole; nullopt when it cannot be read.
    using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
    // How load reads config.ini (tests inject read failures); unset, the file is read directly.
    void setFileReader(FileReader reader) { reader_ = std::move(reader); }
    // Where the scrambler takes its filler bytes; unset, each value gets a freshly seeded engine.
    void setFillerSource(FillerSource source) { filler_ = std::move(source); }

    const std::string& configPath() const { return path; }

    // A value of config.ini that is not allowed, as the last load found it (the setting itself then
    // holds its default, which must not be taken silently).
    struct Problem {
        std::string section, key, value, allowed;
    };
    const std::vector<Problem>& problems() const { return problems_; }
    // Each problem as "config.ini [SECTION] key=value is not allowed (what is)", joined by "; ".
    std::string problemsText() const;
    // Keys of a known section that the bridge does not know, each with the nearest known key in
    // `allowed` (a key typed wrong has no effect).
    const std::vector<Problem>& unknownKeys() const { return unknownKeys_; }
    // Each as "config.ini [SECTION] key=value is not a key ... (the nearest is name)", joined by "; ".
    std::string unknownKeysText() const;
    // Why the last load did not read config.ini (not the user's own regular file, naming its owner);
    // empty when it read it or found none. Such a file is never replaced.
    const std::string& refusal() const { return refusal_; }
    // Where the last load kept a config.ini it could not read as INI text; empty when it did not.
    const std::string& keptAside() const { return keptAside_; }
    // Full name of a text-block file (footer, header, identHeader).
    std::string textBlockPath(const std::string& key) const;

  private:
    std::string programFolder() const;
    std::string scramble(const std::string& plain) const;

    void fillIni(const Configuration& c);
    // A whole number from `min` to `max`, when the key is there.
    void checkWhole(const std::string& section, const std::string& key, long min, long max,
                    const std::string& allowed = {});
    void keepAside(const std::string& content);
    void findUnknownKeys(Configuration& c);
    std::string fingerprint(const Configuration& c) const;

    std::string path;
    core::MyIni ini;  // what config.ini held at load, plus what save wrote to it since
    std::optional<std::string> programFolder_;
    FillerSource filler_;
    FileReader reader_;
    bool unreadable_ = false;  // config.ini was there at the last load but could not be read
    std::vector<Problem> problems_;
    std::vector<Problem> unknownKeys_;
    std::string keptAside_;
    std::string refusal_;
    bool loadedFromFile_ = false;  // config.ini was read at the last load, or written since
    std::string loaded_;           // the fingerprint of the settings config.ini holds then
};

}  // namespace zelvo::config
