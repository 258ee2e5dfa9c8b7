// A program folder of the point-of-sale program in a scratch folder, with a main form rooted in it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/TSLM7100.h"
#include "pos/core/Tlang.h"
#include "tests/bridge/core/ScratchDir.h"

// Records every box and answers from a script (the default answer once the script is used up).
class RecordingBoxes final : public pos::core::MessageBoxes {
  public:
    pos::core::BoxAnswer show(const pos::core::BoxRequest& box) override {
        shown.push_back(box);
        if (answers.empty()) return box.defaultButton;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<pos::core::BoxRequest> shown;
    std::deque<pos::core::BoxAnswer> answers;
};

// Controls found by object name: records the texts in the order they were set.
class RecordingTarget final : public pos::core::TextTarget {
  public:
    struct Set {
        std::string form, object;
        pos::core::TextProperty property;
        int index;
        std::string text;
    };
    void setText(std::string_view form, std::string_view object, pos::core::TextProperty property, int index,
                 std::string_view text) override {
        if (!failOn.empty() && object == failOn) throw std::runtime_error("no such control");
        sets.push_back({std::string(form), std::string(object), property, index, std::string(text)});
    }
    // The last text set on a control, as the control shows it.
    std::string shown(std::string_view form, std::string_view object) const {
        std::string text;
        for (const auto& s : sets) {
            if (s.form == form && s.object == object) text = s.text;
        }
        return text;
    }
    std::vector<Set> sets;
    std::string failOn;
};

// Whether the hand-over record at `path` stands: its file stays for the run, and emptied it holds none.
inline bool recordStands(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

class PosFolder : public ::testing::Test {
  protected:
    PosFolder() {
        main.app_dir = dir.path();
        main.priority_setter = [this](std::int32_t priority) {
            priorities.push_back(priority);
            return refusePriority ? false : true;
        };
        ::mkdir(dir.file("cennik").c_str(), 0755);
    }
    void writePokladna(const std::string& bytes) {
        ScratchDir::write(dir.file("cennik/pokladna.ini"), bytes);
    }
    void writeManager(const std::string& bytes) { ScratchDir::write(dir.file("lm7100_cfg.ini"), bytes); }

    ScratchDir dir;
    pos::core::TSLM7100 main;
    std::vector<std::int32_t> priorities;
    bool refusePriority = false;
};
