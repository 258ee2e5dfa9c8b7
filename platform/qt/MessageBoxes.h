// The message boxes and the open-file dialog of the class library, on the user-interface thread only.
// Each box is application-modal and stays on top; with ZELVO_UI_ANSWERS set none is shown (but for a
// picture the script asks for) and each question takes its answer from the answer script. Every box is
// traced.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

namespace platform::qt {

enum class BoxKind { notice, question, error, information, confirmation, message, exception, errorCancel };
enum class BoxAnswer { ok, yes, no, cancel };

QString boxKindName(BoxKind kind);
QString boxAnswerName(BoxAnswer answer);

class MessageBoxes {
  public:
    // What a box of this kind looks like.
    struct Look {
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton escapeButton;  // the answer of a box closed without a button
    };
    static Look look(BoxKind kind);

    // Exclamation icon, OK.
    static void notice(const QString& title, const QString& text);
    // Exclamation icon, Yes, No and Cancel, Yes the default; true only for Yes.
    static bool question(const QString& title, const QString& text);
    // Error icon, OK.
    static void error(const QString& title, const QString& text);
    // Information icon, OK.
    static void information(const QString& title, const QString& text);
    // Question icon, Yes and No, No the default, titled "Confirm"; true only for Yes.
    static bool confirmation(const QString& text);
    // No icon, OK, titled with the application name.
    static void message(const QString& text);
    // Stop icon, OK, titled with the application name; the text gets a full stop (withFullStop).
    static void exception(const QString& text);
    // Error icon and a single Cancel button, titled "Error": the class library's error dialog.
    static void errorCancel(const QString& text);

    // Shows a box of `kind` and returns the answer.
    static BoxAnswer show(BoxKind kind, const QString& title, const QString& text);
    // A box of the caller's look, on top or not, owned by `owner` (or the application); traced and
    // answered from the answer script like the kinds, under the name `traceKind`.
    static BoxAnswer show(const Look& look, const QString& title, const QString& text, bool topmost,
                          QWidget* owner = nullptr, const QString& traceKind = QStringLiteral("box"));
    // A full stop is added when the last character sorts above '.'; an empty text stays empty.
    static QString withFullStop(const QString& text);
};

// The open-file dialog. `filter` is written as the class library writes it: pairs of description and
// patterns, all separated by '|' ("XML (*.xml)|*.xml|All (*.*)|*.*"). The chosen file, or nothing when
// the operator cancels. Answered from the answer script like a question (an empty line cancels).
std::optional<QString> openFileDialog(const QString& title, const QString& folder, const QString& filter);
// The save-file dialog, written and answered as the open-file dialog; the operator is asked before an
// existing file is replaced. A name without a suffix gets `defaultSuffix` (without its dot).
std::optional<QString> saveFileDialog(const QString& title, const QString& folder, const QString& filter,
                                      const QString& defaultSuffix = {});
// The class library's filter as Qt writes it ("XML (*.xml);;All (*)").
QString qtFileFilter(const QString& filter);

}  // namespace platform::qt
