/*
 * Shows the core's message boxes through the form layer's general box. QtPosBoxes::show translates
 * the request's icon, buttons, default button, owner and Windows-1250 texts into Qt terms, waits
 * for the box, and translates the answer back, so the core never handles Qt types.
 */
#include "pos/qt/QtPosForms.h"

#include "platform/Codec.h"
#include "platform/qt/MessageBoxes.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

namespace pos::qt {

namespace {

using LayerBoxes = platform::qt::MessageBoxes;

// Goes through UTF-16, the form QString holds; fromUtf16 copies, so the local string may go.
QString text(std::string_view bytes) {
    const std::u16string utf16 = platform::codec::windows1250ToUtf16(bytes);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

// Anything but cancel, yes and no counts as Ok.
QMessageBox::StandardButton qtButton(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::cancel:
            return QMessageBox::Cancel;
        case BoxAnswer::yes:
            return QMessageBox::Yes;
        case BoxAnswer::no:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

}  // namespace

BoxAnswer QtPosBoxes::show(const BoxRequest& box) {
    LayerBoxes::Look look{};
    switch (box.icon) {
        case BoxIcon::warning:
            look.icon = QMessageBox::Warning;
            break;
        case BoxIcon::error:
            look.icon = QMessageBox::Critical;
            break;
        case BoxIcon::information:
            look.icon = QMessageBox::Information;
            break;
        case BoxIcon::question:
            look.icon = QMessageBox::Question;
            break;
        default:
            look.icon = QMessageBox::NoIcon;
    }
    // Each set of buttons also fixes what Esc means: the answer that declines where there is one,
    // otherwise Ok.
    switch (box.buttons) {
        case BoxButtons::ok:
            look.buttons = QMessageBox::Ok;
            look.escapeButton = QMessageBox::Ok;
            break;
        case BoxButtons::okCancel:
            look.buttons = QMessageBox::Ok | QMessageBox::Cancel;
            look.escapeButton = QMessageBox::Cancel;
            break;
        case BoxButtons::yesNo:
            look.buttons = QMessageBox::Yes | QMessageBox::No;
            look.escapeButton = QMessageBox::No;
            break;
    }
    // Not compared with look.buttons here, so the request has to name a button the box shows.
    look.defaultButton = qtButton(box.defaultButton);
    // Without the main form as owner the box gets no parent window.
    QWidget* owner = box.owner == BoxOwner::mainForm ? mainForm_ : nullptr;
    switch (
        LayerBoxes::show(look, text(box.title), text(box.text), box.topmost, owner, QStringLiteral("pos"))) {
        case platform::qt::BoxAnswer::yes:
            return BoxAnswer::yes;
        case platform::qt::BoxAnswer::no:
            return BoxAnswer::no;
        case platform::qt::BoxAnswer::cancel:
            return BoxAnswer::cancel;
        // A box with a single button ends here too, answering ok.
        default:
            return BoxAnswer::ok;
    }
}

}  // namespace pos::qt
