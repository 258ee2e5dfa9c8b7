// The one place where the programs' Windows-1250 text becomes a widget's QString and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform::qt {

QString toQString(std::string_view windows1250);
// '?' for characters Windows-1250 lacks.
std::string fromQString(const QString& text);

// A control's object name as the presenters spell it (plain ASCII).
inline QString controlName(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace platform::qt
