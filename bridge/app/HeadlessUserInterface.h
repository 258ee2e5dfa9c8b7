// The operator's screen of the bridge without windows: notices go to the console, questions get
// their safe answer (no), and fatal errors end the program.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "bridge/core/UserInterface.h"

class HeadlessUserInterface final : public UserInterface {
  public:
    // `out` receives one line per notice, question and error.
    explicit HeadlessUserInterface(std::ostream& out);

    void asyncNotify(const std::string& text) override;
    void notify(const std::string& text) override;
    // No operator answers: "no" repeats nothing and confirms nothing.
    bool ask(const std::string& question) override;
    void error(std::exception_ptr error) override;
    bool start() override { return true; }
    void end() override {}

    // Called for an error that ends the program (another instance, a missing library, the terminate file).
    std::function<void()> onFatal;
    // Called when the PPEKK's start script failed: intake goes off until an operator acts.
    std::function<void()> onDeviceStartFailed;

    // The text one error is shown with: "code text" for an FmException, else its text.
    static std::string describe(std::exception_ptr error, bool* fatal = nullptr, bool* batFailure = nullptr);

  private:
    void line(const std::string& kind, const std::string& text);

    std::mutex mutex_;
    std::ostream& out_;
};
