// The visual styles of the programs: named style sheets over Fusion, in place of the class library's
// style manager. The names survive, not the exact look.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace platform::qt {

class StyleManager {
  public:
    // The look in force before any style was applied.
    static inline const QString kSystemStyle = QStringLiteral("Windows");

    // Applies the style of that name (matched without regard to case) to the whole application. For an
    // unknown name: with `showErrorDialog`, the error box "Style '<name>' not found" titled "Error";
    // false, and the look stays.
    static bool trySetStyle(const QString& name, bool showErrorDialog);
    // The active style's name as registered; kSystemStyle until a style is applied.
    static QString activeStyleName();
    // The system style first, then the carried styles.
    static QStringList styleNames();
    // A panel disabled only so that it takes no input (a window's status figures): its labels and
    // read-only fields stay as legible as enabled ones in every style.
    static void keepLegibleWhenDisabled(QWidget* panel);
    // The registered spelling of `name`, or an empty text when no style has it.
    static QString registeredName(const QString& name);
};

}  // namespace platform::qt
