// Recording stand-ins for the presenters' services (boxes, tray, shell calls, file dialog): each keeps
// what it was asked and answers from a list the test fills.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/forms/Services.h"

namespace test_support {

// Nothing here shows anything on screen: calls append to or overwrite public members that the test
// reads afterwards. Boxes and file dialogs take one queued answer per asking call and fall back to
// a refusal once the queue is empty, while the tray and the shell return plain values that stay
// until changed. There is no lock, so a test that calls from one thread and reads from another
// must order the two itself.
struct BoxCall {
    std::string kind;  // notice, question, error, information, confirmation, message, exception, errorCancel
    std::string title;
    std::string text;
    bool operator==(const BoxCall&) const = default;
};

class RecordingBoxes final : public zelvo::forms::Boxes {
  public:
    std::vector<BoxCall> calls;
    std::deque<bool> answers;  // for questions and confirmations; none left answers false

    void notice(const std::string& title, const std::string& text) override { add("notice", title, text); }
    bool question(const std::string& title, const std::string& text) override {
        // Recorded before an answer is taken, so the question shows in `calls` even when no answer
        // was queued.
        add("question", title, text);
        return next();
    }
    void error(const std::string& title, const std::string& text) override { add("error", title, text); }
    void information(const std::string& title, const std::string& text) override {
        add("information", title, text);
    }
    bool confirmation(const std::string& text) override {
        // The caller passes no title here, so a fixed one is recorded; a test comparing whole
        // BoxCall values must expect "Confirm".
        add("confirmation", "Confirm", text);
        return next();
    }
    void message(const std::string& text) override { add("message", "", text); }
    void exception(const std::string& text) override { add("exception", "", text); }
    void errorCancel(const std::string& text) override { add("errorCancel", "Error", text); }

    // Each box so far as its kind and text: "message Text".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.kind + " " + call.text);
        return out;
    }

  private:
    void add(std::string kind, std::string title, std::string text) {
        calls.push_back({std::move(kind), std::move(title), std::move(text)});
    }
    // Questions and confirmations share one queue, so answers must be filled in the order the
    // boxes appear across both kinds. With {true, false} the first box gets true, the second
    // false, and a third false from the empty queue.
    bool next() {
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class RecordingTray final : public zelvo::forms::Tray {
  public:
    int index = 0;
    bool visible = false;
    std::vector<std::pair<std::string, std::string>> balloons;  // title, text
    int wentToTray = 0;
    int restored = 0;

    void setIconIndex(int i) override { index = i; }
    int iconIndex() const override { return index; }
    void setVisible(bool v) override { visible = v; }
    bool isVisible() const override { return visible; }
    void showBalloon(const std::string& title, const std::string& text) override {
        balloons.emplace_back(title, text);
    }
    // Only counted: `visible` keeps the value last set.
    void goToTray() override { ++wentToTray; }
    void restore() override { ++restored; }
};

class RecordingShell final : public zelvo::forms::Shell {
  public:
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started;  // program, then its arguments
    // Shared by openAddress and startProgram; a call is recorded even when this makes it report
    // failure.
    bool succeeds = true;
    std::string address;

    bool openAddress(const std::string& a) override {
        opened.push_back(a);
        return succeeds;
    }
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        // Program and arguments become one flat list: "a" with {"b", "c"} is kept as {"a", "b",
        // "c"}.
        std::vector<std::string> call{program};
        call.insert(call.end(), arguments.begin(), arguments.end());
        started.push_back(std::move(call));
        return succeeds;
    }
    std::string localIPv4Address() override { return address; }
};

class RecordingFileDialog final : public zelvo::forms::FileDialog {
  public:
    struct Call {
        std::string title, folder, filter;
    };
    std::vector<Call> calls;
    // An empty optional in the queue cancels too, so a test can cancel one call and still answer
    // the next.
    std::deque<std::optional<std::string>> answers;  // none left cancels

    std::optional<std::string> openFile(const std::string& title, const std::string& folder,
                                        const std::string& filter) override {
        calls.push_back({title, folder, filter});
        if (answers.empty()) return std::nullopt;
        // Moved out first, because pop_front destroys the element.
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

}  // namespace test_support
