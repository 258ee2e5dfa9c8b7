// Qt's own texts (standard buttons, file and print dialogs, context menus) in the program's language.
#pragma once

#include <QString>

namespace platform::qt {

// Installs Qt's translation of `language` (an ISO code such as "sk", any case) from Qt's translations
// folder in place of the one installed before; English, or a language Qt has no file for, leaves Qt's
// own English. True when a translation is installed.
bool useQtTranslations(const QString& language);

}  // namespace platform::qt
