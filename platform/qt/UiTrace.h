// The test trace of the form layer (ZELVO_UI_TRACE): one UTF-8 line per event, tab-separated fields.
#pragma once

#include <QString>
#include <QStringList>

namespace platform::qt {

inline constexpr const char* kTraceVariable = "ZELVO_UI_TRACE";

class UiTrace {
  public:
    // True when the variable (or setFile) names a file.
    static bool active();
    // Appends one line with one write, so that lines of several threads or programs never mix.
    static void write(const QStringList& fields);
    // Re-targets the trace; an empty path switches it off. Tests use it in place of the variable.
    static void setFile(const QString& path);
    // Backslash, CR, LF and tab become \\, \r, \n and \t.
    static QString escape(const QString& field);
    static QStringList unescapeLine(const QString& line);
    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
};

}  // namespace platform::qt
