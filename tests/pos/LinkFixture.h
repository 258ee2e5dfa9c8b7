// The main form linked to a scripted bridge peer in-process: a shared folder, a private bus, a fake
// clock whose every wait lets the peer take one look, a recording view and scripted boxes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "BridgePeer.h"
#include "pos/core/MainView.h"
#include "pos/core/Waiter.h"
#include "tests/pos/PosFixture.h"

class RecordingView final : public pos::core::MainView {
  public:
    struct Call {
        std::string what;  // the object's name, "panel N", "tray icon", "tray hint", "caption" ...
        std::string text;
        bool operator==(const Call&) const = default;
    };
    void setText(std::string_view object, std::string_view text) override { add(std::string(object), text); }
    void setStatusPanel(int index, std::string_view text) override {
        add("panel " + std::to_string(index), text);
    }
    void setTrayIcon(int image) override { add("tray icon", std::to_string(image)); }
    void setTrayHint(std::string_view hint) override { add("tray hint", hint); }
    void setStatusHint(std::string_view hint) override { add("status hint", hint); }
    void setCaption(std::string_view caption) override { add("caption", caption); }
    void setVisible(bool visible) override { add("visible", visible ? "1" : "0"); }
    void setPortItems(const std::vector<std::string>& items) override {
        std::string all;
        for (const auto& item : items) all += item + ";";
        add("port items", all);
    }
    void selectPort(int index) override { add("port", std::to_string(index)); }

    // The last text shown by `what`, empty when nothing was.
    std::string last(const std::string& what) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->what == what) return it->text;
        }
        return {};
    }
    std::vector<Call> calls;

  private:
    void add(std::string what, std::string_view text) {
        calls.push_back({std::move(what), std::string(text)});
    }
};

// A clock that moves only by the waits; each wait then lets the peer look at the folder. A wait for an
// answer moves in steps of kStep, the peer looking at each, and ends at the first step after which the
// answer is there, as a folder's watch ends it; `waits` holds each wait's whole length.
class FakeWaiter final : public pos::core::Waiter {
  public:
    static constexpr std::chrono::milliseconds kStep{10};

    void wait(std::chrono::milliseconds duration) override {
        now += duration;
        waits.push_back(duration.count());
        if (peer) peer->step(now);
        if (during) during();
    }
    bool wait_until(std::chrono::milliseconds most, pos::core::Wakeup&,
                    const std::function<bool()>& ready) override {
        std::chrono::milliseconds waited{0};
        bool done = ready();
        while (!done && waited < most) {
            const auto step = std::min(kStep, most - waited);
            waited += step;
            now += step;
            if (peer) peer->step(now);
            if (during) during();
            done = ready();
        }
        if (waited.count() > 0) waits.push_back(waited.count());
        return done;
    }
    std::chrono::milliseconds now{0};
    // Runs at each wait, as the operator's input may arrive then.
    std::function<void()> during;
    std::vector<long> waits;
    bridge_peer::Peer* peer = nullptr;
};

class LinkTest : public PosFolder {
  protected:
    static constexpr const char* kTitle = "KV8200S";

    LinkTest() {
        ::mkdir(shared().c_str(), 0755);
        ::setenv(platform::kBusDirVariable, dir.file("bus").c_str(), 1);
        main.settings.kv_desk_path = commandFile();
        main.settings.rxw = kTitle;
        main.view = &view;
        main.boxes = &boxes;
        main.waiter = &clock;
        main.manager.err_file = 0;
        clock.peer = &peer;
        peer.publish(dir.file("bus"), kTitle);
    }
    ~LinkTest() override { ::unsetenv(platform::kBusDirVariable); }

    std::string shared() const { return dir.file("shared"); }
    std::string commandFile() const { return dir.file("shared/blocek.txt"); }
    bool exists(const std::string& name) const {
        struct stat info;
        return ::stat(dir.file("shared/" + name).c_str(), &info) == 0;
    }
    std::vector<std::string> sent() const { return peer.commands(); }

    bridge_peer::Peer peer{dir.file("shared")};
    RecordingView view;
    RecordingBoxes boxes;
    FakeWaiter clock;
};
