// Tlang: loads the message file into msg_table and applies the language file's texts to the forms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/TSLM7100.h"

namespace pos::core {

enum class TextProperty { caption, text, hint, item };

// Finds a control by its form's and its own object name (empty: the form itself) and sets one text.
// May throw when the control cannot take it; apply_texts then ends its run.
class TextTarget {
  public:
    virtual void setText(std::string_view form, std::string_view object, TextProperty property, int index,
                         std::string_view text) = 0;

  protected:
    ~TextTarget() = default;
};

// One assignment of the language file: a key of a section into a control's property.
struct TextRow {
    bool main_group;  // the main form's rows; all others belong to the translated forms
    const char* form;
    const char* object;
    TextProperty property;
    int index;  // the item of a status bar or grid; -1 for the others
    const char* section;
    const char* key;
};

// The assignments in the order they are applied; each form adds its own rows.
const std::vector<TextRow>& language_text_rows();

// The .msg file's bytes into the table, unchanged: see load_messages.
void scan_messages(std::string_view bytes, MessageTable& table);

class Tlang {
  public:
    Tlang(TSLM7100& main, MessageBoxes& boxes, TextTarget& target,
          const std::vector<TextRow>& rows = language_text_rows())
        : main_(main), boxes_(boxes), target_(target), rows_(rows) {}

    // Presets msg_table and loads the chosen slot's .msg file. 1 once the file was opened, 0 (after the
    // missing-file box) when it could not be.
    int load_messages();
    // Applies the .lng file's texts to the main form (main = 1) and the other forms (forms = 1); a
    // missing file, section or key gives the key itself. Always 1.
    int apply_texts(std::uint8_t main, std::uint8_t forms);

  private:
    // The chosen slot; a number outside 0..9 counts as slot 0.
    int slot() const;

    TSLM7100& main_;
    MessageBoxes& boxes_;
    TextTarget& target_;
    const std::vector<TextRow>& rows_;
};

}  // namespace pos::core
