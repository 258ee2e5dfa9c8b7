// The progress window as its presenter sees it: its controls by object name, Windows-1250 texts.
#pragma once

#include <functional>
#include <string>

namespace zelvo::forms {

class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // labelName, labelState, labelCount or btnSuspend.
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setButtonEnabled(bool enabled) = 0;
    virtual void setBar(int minimum, int maximum, int position) = 0;
    virtual void stepBar() = 0;
    virtual void setAnimating(bool animating) = 0;
    virtual void bringToFront() = 0;
    // Centred on the screen, above every other window, without a modal loop.
    virtual void showCentredOnTop() = 0;
    virtual void focusButton() = 0;
    virtual void hideWindow() = 0;
    // Run on the user-interface thread when the operator presses btnSuspend.
    virtual void setSuspendHandler(std::function<void()> handler) = 0;
};

}  // namespace zelvo::forms
