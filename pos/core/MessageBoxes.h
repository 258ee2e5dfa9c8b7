// The message boxes the point-of-sale program shows, as a plain interface (Windows-1250 text).
#pragma once

#include <string>

namespace pos::core {

enum class BoxButtons { ok, okCancel, yesNo };
enum class BoxAnswer { ok, cancel, yes, no };
enum class BoxIcon { none, warning, error, information, question };
enum class BoxOwner { none, application, mainForm, form };  // form: the form that shows the box

struct BoxRequest {
    std::string text;
    std::string title;
    BoxButtons buttons = BoxButtons::ok;
    BoxAnswer defaultButton = BoxAnswer::ok;
    BoxIcon icon = BoxIcon::none;
    bool topmost = false;
    BoxOwner owner = BoxOwner::none;

    bool operator==(const BoxRequest&) const = default;
};

// Shows a box modally and returns the operator's answer.
class MessageBoxes {
  public:
    virtual BoxAnswer show(const BoxRequest& box) = 0;

  protected:
    ~MessageBoxes() = default;  // never deleted through the interface
};

}  // namespace pos::core
