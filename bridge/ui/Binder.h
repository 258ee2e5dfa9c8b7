// The one place where the bridge's Windows-1250 text becomes a widget's QString and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace zelvo::ui {

QString toQString(std::string_view windows1250);
// '?' for characters Windows-1250 lacks.
std::string fromQString(const QString& text);

}  // namespace zelvo::ui
