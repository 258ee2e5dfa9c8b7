// The settings dialog's one open-file dialog, shared by its file pickers: its title, folder, filter and
// file name stay as the last use left them, so the next use finds them so.
#pragma once

#include <string>

#include "bridge/forms/Services.h"

namespace zelvo::forms {

class OpenDialog {
  public:
    explicit OpenDialog(FileDialog& files) : files_(files) {}

    // Texts in Windows-1250; the filter as the class library writes it ("Xml (*.xml)|*.xml"), empty for
    // none set.
    std::string title;
    std::string initialDir;
    std::string filter;
    std::string fileName;

    // Opens it modally; true, with fileName the chosen file's full path, when the operator confirms.
    bool execute() {
        const auto chosen = files_.openFile(title, initialDir, filter);
        if (!chosen) return false;
        fileName = *chosen;
        return true;
    }

  private:
    FileDialog& files_;
};

}  // namespace zelvo::forms
