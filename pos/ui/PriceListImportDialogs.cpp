/*
 * Shows the price-list import's file chooser and its modal import dialog, and moves the focus to a
 * named widget of the owning form.
 */
#include "pos/ui/PriceListImportDialogs.h"

#include <QFile>

#include "platform/qt/Binder.h"
#include "platform/qt/MessageBoxes.h"
#include "pos/ui/PriceListImportWindow.h"

namespace pos::ui {

std::optional<std::string> PriceListImportDialogs::chooseImportFile(const FileChoice& choice) {
    // A folder path ending in a file name proposes that file.
    const std::string proposed = choice.folder + "/" + choice.file_name;
    // Paths are bytes in the file system's encoding, hence decodeName here and encodeName on the
    // way back.
    const auto chosen = platform::qt::openFileDialog(platform::qt::toQString(choice.title),
                                                     QFile::decodeName(proposed.c_str()),
                                                     platform::qt::toQString(choice.filter));
    if (!chosen) return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

void PriceListImportDialogs::runTextImport(const std::function<void(pos::forms::TextImport&)>& prepare) {
    PriceListImportWindow dialog(form_);
    dialog.run(prepare);
}

void PriceListImportDialogs::focus(std::string_view control) {
    // The QPointer turns null once the form is destroyed; then, as with an unknown name, nothing
    // happens.
    if (!form_) return;
    if (auto* target = form_->findChild<QWidget*>(platform::qt::controlName(control)))
        target->setFocus(Qt::OtherFocusReason);
}

}  // namespace pos::ui
