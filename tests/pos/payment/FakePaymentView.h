// The payment dialog's widgets as plain state. Moving the focus runs the presenter's leave and enter
// handlers in the order the operator's move runs them; a move asked for inside a leave handler wins.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pos/forms/PaymentPresenter.h"
#include "tests/pos/FakeSwitches.h"

// Keeps what the payment presenter writes to its dialog in maps keyed by widget name, where tests
// read it back or plant what an operator typed. focus() is the active part: it runs the
// presenter's exit handler and then its enter handler, so presenter and view call into each other.
// The form pointer must therefore be set before a move touches a field with handlers.
class FakePaymentView final : public SwitchSets<pos::forms::PaymentView> {
  public:
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    std::string text(std::string_view name) const override {
        const auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void setTextColour(std::string_view name, pos::forms::PaymentColour colour) override {
        colours[std::string(name)] = colour;
    }
    void setEditing(std::string_view name, bool on) override {
        if (on)
            editing.insert(std::string(name));
        else
            editing.erase(std::string(name));
    }
    void focus(std::string_view name) override {
        // Tested before the comparison with focused, so an exit handler can also send the focus
        // back to the field being left. If it asks for BitBtn_ok during a move to CB_platidlo,
        // CB_platidlo is never entered.
        if (moving) {
            pending = name;
            return;
        }
        if (name == focused) return;
        pending = name;
        moving = true;
        try {
            leave(focused);
        } catch (...) {  // a refused leave keeps the focus where it was
            // Without this reset later moves would only change pending and never happen.
            moving = false;
            throw;
        }
        // Cleared before enter(), so a move asked for by an enter handler runs as a complete move
        // of its own.
        moving = false;
        focused = pending;
        enter(focused);
    }
    void focusNext() override {
        static const std::vector<std::string> order = {"Edit_zlava_perc", "CB_platidlo", "Edit_hotovost",
                                                       "Memo_peta", "BitBtn_ok"};
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Wraps from BitBtn_ok to the discount field and does not skip disabled widgets.
            if (order[i] == focused) return focus(order[(i + 1) % order.size()]);
        }
        focus(order[0]);
    }
    void setItems(std::string_view name, const std::vector<std::string>& list) override {
        items[std::string(name)] = list;
    }
    int itemIndex(std::string_view name) const override {
        const auto it = index.find(std::string(name));
        return it == index.end() ? -1 : it->second;
    }
    void setItemIndex(std::string_view name, int i) override { index[std::string(name)] = i; }
    void setCaretAtEnd(std::string_view) override {}
    void selectAll(std::string_view name) override { selected = name; }
    int caretColumn(std::string_view) const override { return caret; }
    // Changes the text only; caret stays where the test put it.
    void appendEmptyLine(std::string_view name) override { texts[std::string(name)] += "\r\n"; }
    void close() override { ++closes; }

    // Not owned. Assigning a fresh view sets it back to null.
    pos::forms::PaymentPresenter* form = nullptr;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, int> index;
    std::map<std::string, pos::forms::PaymentColour> colours;
    std::set<std::string> editing;
    std::string focused, selected;
    int caret = 0;
    int closes = 0;

  private:
    void leave(const std::string& name) {
        if (name == "Edit_hotovost") form->Edit_hotovostExit();
        if (name == "Edit_zlava_perc") form->Edit_zlava_percExit();
        if (name == "CB_platidlo") form->CB_platidloExit();
    }
    void enter(const std::string& name) {
        if (name == "Edit_hotovost") form->Edit_hotovostEnter();
        if (name == "CB_platidlo") form->CB_platidloEnter();
    }

    bool moving = false;
    std::string pending;
};
