/*
 * Asks the operator through modal message boxes and file dialogs, or takes the answers from a
 * script when one is active. The named box functions pick a kind, look() turns it into icon and
 * buttons, and all of them end in the longer show(), which checks the thread, gets the answer and
 * traces it. Both file dialogs make the same choice between script and operator, with qtFileFilter
 * translating their filter. Script lines are consumed in order, so the sequence of questions in
 * the program must match the sequence of lines.
 */
#include "platform/qt/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/qt/UiAnswers.h"
#include "platform/qt/UiTrace.h"

namespace platform::qt {

namespace {

// Also throws when there is no application object yet, since the user-interface thread is taken to
// be the one that object lives in.
void requireUiThread() {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::logic_error("message boxes run on the user-interface thread only");
}

BoxAnswer fromButton(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return BoxAnswer::yes;
        case QMessageBox::No:
            return BoxAnswer::no;
        case QMessageBox::Cancel:
            return BoxAnswer::cancel;
        // Covers OK and every button without an answer of its own, so a caller's Look with another
        // escape button reports ok when closed.
        default:
            return BoxAnswer::ok;
    }
}

QString applicationName() { return QCoreApplication::applicationName(); }

// The box as the operator sees it.
std::unique_ptr<QMessageBox> makeBox(const MessageBoxes::Look& l, const QString& title, const QString& text,
                                     bool topmost, QWidget* owner) {
    // Only the box gets the shortened line ends; the trace in show() writes the caller's text
    // unchanged.
    auto box = std::make_unique<QMessageBox>(
        l.icon, title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), l.buttons, owner);
    // Texts come from files and devices: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(l.defaultButton);
    box->setEscapeButton(l.escapeButton);
    box->setWindowModality(Qt::ApplicationModal);
    // Set before the box is shown, because changing the flags of a visible window hides it.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    return box;
}

// The answer script's line for a box with these buttons; without a line (or with a line the box has no
// button for) the box gets the answer of closing it. A grab line first has the box's picture taken.
BoxAnswer scriptedAnswer(const MessageBoxes::Look& look, const std::function<void(const QString&)>& grab) {
    const BoxAnswer closed = fromButton(look.escapeButton);
    // A box with one button asks nothing, but can be pictured.
    const bool asks = look.buttons != QMessageBox::Ok && look.buttons != QMessageBox::Cancel;
    // Looks without consuming: a box that asks nothing must leave the line for the next question,
    // or all later answers would shift by one.
    const auto ahead = UiAnswers::peek();
    if (!ahead) return closed;
    QString word;
    // The fields are separated by tabs: "grab", the picture's file, the answer. With box.png and
    // yes in the last two, the picture goes to box.png and the answer is yes; a missing third
    // field gives an empty word and so the answer of closing.
    if (ahead->startsWith(u"grab\t")) {
        UiAnswers::next();
        const QStringList fields = ahead->split(u'\t');
        grab(fields.value(1));
        word = fields.value(2);
    } else {
        if (!asks) return closed;
        word = *UiAnswers::next();
    }
    // After a grab line a box with one button gets here too; its line is used up, but the word in
    // it is ignored.
    if (!asks) return closed;
    word = word.trimmed().toLower();
    // A word counts only if the box has that button. "cancel" for a Yes and No box falls through
    // to `closed`, which is no for a confirmation, and the line is consumed all the same.
    if (word == u"yes" && (look.buttons & QMessageBox::Yes)) return BoxAnswer::yes;
    if (word == u"no" && (look.buttons & QMessageBox::No)) return BoxAnswer::no;
    if (word == u"cancel" && (look.buttons & QMessageBox::Cancel)) return BoxAnswer::cancel;
    return closed;
}

}  // namespace

QString boxKindName(BoxKind kind) {
    switch (kind) {
        case BoxKind::notice:
            return QStringLiteral("notice");
        case BoxKind::question:
            return QStringLiteral("question");
        case BoxKind::error:
            return QStringLiteral("error");
        case BoxKind::information:
            return QStringLiteral("information");
        case BoxKind::confirmation:
            return QStringLiteral("confirmation");
        case BoxKind::message:
            return QStringLiteral("message");
        case BoxKind::exception:
            return QStringLiteral("exception");
        case BoxKind::errorCancel:
            return QStringLiteral("errorCancel");
    }
    return {};
}

QString boxAnswerName(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::ok:
            return QStringLiteral("ok");
        case BoxAnswer::yes:
            return QStringLiteral("yes");
        case BoxAnswer::no:
            return QStringLiteral("no");
        case BoxAnswer::cancel:
            return QStringLiteral("cancel");
    }
    return {};
}

MessageBoxes::Look MessageBoxes::look(BoxKind kind) {
    using M = QMessageBox;
    switch (kind) {
        case BoxKind::notice:
            return {M::Warning, M::Ok, M::Ok, M::Ok};
        case BoxKind::question:
            return {M::Warning, M::Yes | M::No | M::Cancel, M::Yes, M::Cancel};
        case BoxKind::error:
            return {M::Critical, M::Ok, M::Ok, M::Ok};
        case BoxKind::information:
            return {M::Information, M::Ok, M::Ok, M::Ok};
        case BoxKind::confirmation:
            // No is both default and escape button, so Enter and Escape both decline.
            return {M::Question, M::Yes | M::No, M::No, M::No};
        case BoxKind::message:
            return {M::NoIcon, M::Ok, M::Ok, M::Ok};
        case BoxKind::exception:
            return {M::Critical, M::Ok, M::Ok, M::Ok};
        case BoxKind::errorCancel:
            return {M::Critical, M::Cancel, M::Cancel, M::Cancel};
    }
    return {M::NoIcon, M::Ok, M::Ok, M::Ok};
}

QString MessageBoxes::withFullStop(const QString& text) {
    // Compares character codes: letters and digits sort above '.', so "Error 5" becomes "Error
    // 5.", and '?' or ':' at the end get one as well. '!', ')' and '.' itself do not sort above
    // it, so "Stop!" stays as it is.
    if (!text.isEmpty() && text.back() > QChar(u'.')) return text + u'.';
    return text;
}

BoxAnswer MessageBoxes::show(BoxKind kind, const QString& title, const QString& text) {
    return show(look(kind), title, text, true, nullptr, boxKindName(kind));
}

BoxAnswer MessageBoxes::show(const Look& l, const QString& title, const QString& text, bool topmost,
                             QWidget* owner, const QString& traceKind) {
    requireUiThread();
    BoxAnswer answer;
    if (UiAnswers::active()) {
        answer = scriptedAnswer(l, [&](const QString& file) {
            // Up just long enough for its picture.
            auto box = makeBox(l, title, text, topmost, owner);
            box->show();
            // grab() paints the widget straight into a pixmap, so no event loop runs and the
            // script is not held up by a modal box.
            box->grab().save(file, "PNG");
            box->hide();
        });
    } else {
        auto box = makeBox(l, title, text, topmost, owner);
        box->exec();
        QAbstractButton* clicked = box->clickedButton();
        // clickedButton() can be null when the box ended without a button; the escape button's
        // answer then stands, as in scriptedAnswer.
        answer = clicked ? fromButton(box->standardButton(clicked)) : fromButton(l.escapeButton);
    }
    // Written once the answer is known, so boxes appear in the trace in the order they were
    // closed.
    if (UiTrace::active())
        UiTrace::write({QStringLiteral("box"), traceKind, title, text, boxAnswerName(answer)});
    return answer;
}

void MessageBoxes::notice(const QString& title, const QString& text) { show(BoxKind::notice, title, text); }

bool MessageBoxes::question(const QString& title, const QString& text) {
    return show(BoxKind::question, title, text) == BoxAnswer::yes;
}

void MessageBoxes::error(const QString& title, const QString& text) { show(BoxKind::error, title, text); }

void MessageBoxes::information(const QString& title, const QString& text) {
    show(BoxKind::information, title, text);
}

bool MessageBoxes::confirmation(const QString& text) {
    return show(BoxKind::confirmation, QStringLiteral("Confirm"), text) == BoxAnswer::yes;
}

void MessageBoxes::message(const QString& text) { show(BoxKind::message, applicationName(), text); }

void MessageBoxes::exception(const QString& text) {
    show(BoxKind::exception, applicationName(), withFullStop(text));
}

void MessageBoxes::errorCancel(const QString& text) {
    show(BoxKind::errorCancel, QStringLiteral("Error"), text);
}

QString qtFileFilter(const QString& filter) {
    // Without this, split would return one empty part and the result would be a nameless entry "
    // (*)".
    if (filter.isEmpty()) return {};
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Takes description and patterns in pairs. "Images|*.png; *.jpg" gives "Images" with two
    // trimmed patterns and comes out as "Images (*.png *.jpg)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (QString p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
                p = p.trimmed();
                patterns.append(p == u"*.*" ? QStringLiteral("*") : p);  // "*.*" means every file there
            }
        }
        // Qt reads the patterns from the parentheses at the end of the description.
        if (description.endsWith(u')')) {
            // Cuts only the last parenthesis, since the patterns are appended again below: "Data
            // (old) (*.dat)" keeps "Data (old)".
            const qsizetype open = description.lastIndexOf(u'(');
            if (open >= 0) description = description.left(open).trimmed();
        }
        // A last description without patterns, such as "All" alone, matches every file.
        if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
        out.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> openFileDialog(const QString& title, const QString& folder, const QString& filter) {
    requireUiThread();
    if (UiAnswers::active()) {
        // Takes one line even when it is empty. The path is returned as written, without the check
        // for an existing file that the dialog makes.
        const auto line = UiAnswers::next();
        if (!line || line->isEmpty()) return std::nullopt;
        return *line;
    }
    QFileDialog dialog(nullptr, title, folder, qtFileFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The second test guards first(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> saveFileDialog(const QString& title, const QString& folder, const QString& filter,
                                      const QString& defaultSuffix) {
    requireUiThread();
    std::optional<QString> chosen;
    if (UiAnswers::active()) {
        const auto line = UiAnswers::next();
        if (!line || line->isEmpty()) return std::nullopt;
        chosen = *line;
    } else {
        QFileDialog dialog(nullptr, title, folder, qtFileFilter(filter));
        // Allows a name that does not exist yet, which ExistingFile would refuse.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        chosen = dialog.selectedFiles().first();
    }
    // Applies to scripted names as well. With "xml" as the default, "report" becomes "report.xml",
    // while "report.old" already has a suffix and is kept.
    if (!defaultSuffix.isEmpty() && QFileInfo(*chosen).suffix().isEmpty())
        *chosen += QLatin1Char('.') + defaultSuffix;
    return chosen;
}

}  // namespace platform::qt
