// What the bill road needs of the operator's screen, and the stand-in used until a window exists.
#pragma once

#include <exception>
#include <string>

namespace zelvo::core {

class UserInterface {
  public:
    virtual void asyncNotify(const std::string& text) = 0;
    virtual void notify(const std::string& text) = 0;
    virtual bool ask(const std::string& question) = 0;
    // Called from inside a catch handler with std::current_exception().
    virtual void error(std::exception_ptr error) = 0;
    virtual bool start() = 0;
    virtual void end() = 0;

  protected:
    constexpr UserInterface() = default;
    ~UserInterface() = default;  // never deleted through the interface
};

class NullUserInterface final : public UserInterface {
  public:
    constexpr NullUserInterface() = default;
    void asyncNotify(const std::string&) override {}
    void notify(const std::string&) override {}
    bool ask(const std::string&) override { return true; }
    void error(std::exception_ptr) override {}
    bool start() override { return true; }
    void end() override {}
};

}  // namespace zelvo::core
