// The answer script of the form layer (ZELVO_UI_ANSWERS): questions and file dialogs take their
// answers from a file, one line each, and no box is shown. A box's line may instead read
// "grab<TAB><file.png><TAB><answer>": the box is then shown just long enough to be written to the file
// as a picture, and answered with <answer>; a box with one button takes such a line too (any answer).
#pragma once

#include <QString>
#include <optional>

namespace platform::qt {

inline constexpr const char* kAnswersVariable = "ZELVO_UI_ANSWERS";

class UiAnswers {
  public:
    // True when the variable (or setFile) names a file; boxes are then answered, never shown.
    static bool active();
    // The next unused line (without its line end), or nothing when every line has been used. The file
    // is read again at each call, so lines appended later count.
    static std::optional<QString> next();
    // The next unused line, left unused.
    static std::optional<QString> peek();
    // Re-targets the answers and starts again at the first line; an empty path switches them off.
    static void setFile(const QString& path);
};

}  // namespace platform::qt
