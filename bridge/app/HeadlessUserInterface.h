// The operator's screen of the bridge without windows: notices go to the console, questions get
// their safe answer (no), and errors go to the shell that decides what follows.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "bridge/core/UserInterface.h"

namespace zelvo::app {

class HeadlessUserInterface final : public zelvo::core::UserInterface {
  public:
    // `out` receives one line per notice, question and error.
    explicit HeadlessUserInterface(std::ostream& out);

    void asyncNotify(const std::string& text) override;
    void notify(const std::string& text) override;
    // No operator answers: "no" repeats nothing and confirms nothing.
    bool ask(const std::string& question) override;
    // Shows the error, then hands it to onError.
    void error(std::exception_ptr error) override;
    bool start() override { return true; }
    void end() override {}

    // Called after each error is shown, on the thread that reported it.
    std::function<void(std::exception_ptr)> onError;

    // One console line "RX7100N <kind>: <text>"; the text is Windows-1250.
    void line(const std::string& kind, const std::string& text);

    // What one error means to the program without windows.
    struct Described {
        std::string text;    // "code text" for an FmException, else its text
        bool fatal = false;  // ends the program (another instance, a missing library, the terminate file)
        bool deviceStartFailed = false;  // the PPEKK's start script failed
        // The bill worker's failure branch for it leaves intake off: a blocking FmException or an error
        // of another kind.
        bool leavesIntakeOff = false;
    };
    static Described describe(std::exception_ptr error);

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace zelvo::app
