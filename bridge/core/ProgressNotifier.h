// Progress display of a batch job, and the stand-in used until the progress window exists.
#pragma once

#include <string>

namespace zelvo::core {

class ProgressNotifier {
  public:
    virtual void start(const std::string& title, const std::string& state, int steps) = 0;
    virtual void progressMade(const std::string& state, int step) = 0;
    virtual void end(const std::string& text) = 0;
    // True once the operator asked to stop the job.
    virtual bool isSuspended() = 0;

  protected:
    constexpr ProgressNotifier() = default;
    ~ProgressNotifier() = default;  // never deleted through the interface
};

class NullProgressNotifier final : public ProgressNotifier {
  public:
    constexpr NullProgressNotifier() = default;
    void start(const std::string&, const std::string&, int) override {}
    void progressMade(const std::string&, int) override {}
    void end(const std::string&) override {}
    bool isSuspended() override { return false; }
};

}  // namespace zelvo::core
