// A main window without widgets for presenter tests off the Qt thread: keeps every control's text,
// enabled state, visibility and animation, and each text write in order. Safe from several threads.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/forms/MainView.h"
#include "bridge/forms/Services.h"

namespace test_support {

// One mutex guards the maps and the write log, and the readers return copies, so a presenter may
// write from its threads while the test reads. Control names are not checked: a setter creates the
// entry for whatever name it gets. The form window further down has no lock and keeps plain public
// fields.
class RecordingView final : public zelvo::forms::MainView {
  public:
    void setText(const std::string& name, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_[name] = text;
        // Logged under the same lock as the map update, so a text that text() returns is already
        // in the log. Writing an equal text again adds another entry.
        writes_.emplace_back(name, text);
    }
    std::string text(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const auto found = texts_.find(name);
        // A control never written reads the same as one set to an empty text.
        return found == texts_.end() ? std::string() : found->second;
    }
    void setEnabled(const std::string& name, bool enabled) override {
        std::lock_guard lock(mutex_);
        enabled_[name] = enabled;
    }
    void setVisible(const std::string& name, bool visible) override {
        std::lock_guard lock(mutex_);
        visible_[name] = visible;
    }
    void setAnimating(const std::string& name, bool animating) override {
        std::lock_guard lock(mutex_);
        animating_[name] = animating;
    }
    std::vector<std::string> trayMenuItems() const override { return {"QORV1", "Info1", "N1", "Ukon1"}; }

    // Text writes, oldest first, as (control, text).
    std::vector<std::pair<std::string, std::string>> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<std::string> writesTo(const std::string& name) const {
        std::vector<std::string> found;
        // Iterates over the copy writes() returns. Holding mutex_ here as well would deadlock,
        // since std::mutex is not recursive.
        for (const auto& [control, text] : writes())
            if (control == name) found.push_back(text);
        return found;
    }
    // Empties only the log; text() still returns the last texts.
    void clearWrites() {
        std::lock_guard lock(mutex_);
        writes_.clear();
    }
    bool animating(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto found = animating_.find(name);
        return found != animating_.end() && found->second;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, bool> enabled_, visible_, animating_;
    std::vector<std::pair<std::string, std::string>> writes_;
};

// Another window of the bridge: its Enabled and the controls switched in it.
class RecordingFormWindow final : public zelvo::forms::FormWindow {
  public:
    bool enabled = true;
    bool visible = false;
    int restored = 0;
    int shownModal = 0;
    // Keeps each switch in order, not the final state: a control turned off and on again leaves
    // two entries.
    std::vector<std::pair<std::string, bool>> controls;
    void setEnabled(bool e) override { enabled = e; }
    void setControlEnabled(const std::string& name, bool e) override { controls.emplace_back(name, e); }
    bool isVisible() const override { return visible; }
    void restoreAndFocus() override { ++restored; }
    // Returns at once and leaves `visible` alone, so a test that needs isVisible() to hold sets
    // the field itself.
    void showModal() override { ++shownModal; }
};

}  // namespace test_support
