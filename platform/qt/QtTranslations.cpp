#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace platform::qt {

namespace {

// Qt 6 asks for the standard buttons' texts under QPlatformTheme; translation files made for Qt 5 (the
// distribution's Slovak one among them) hold them under QDialogButtonBox, some with an accelerator.
class QtTextsTranslator final : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (!text.isEmpty() || qstrcmp(context, "QPlatformTheme") != 0) return text;
        text = QTranslator::translate("QDialogButtonBox", source, disambiguation, n);
        if (text.isEmpty() && source && source[0] != '&')
            text = QTranslator::translate("QDialogButtonBox", QByteArray("&") + source, disambiguation, n);
        return text;
    }
};

}  // namespace

bool useQtTranslations(const QString& language) {
    // User-interface thread only, like every change of the program's language.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString code = language.trimmed().toLower();
    if (code.isEmpty() || code == QLatin1String("en")) return false;
    auto translator = std::make_unique<QtTextsTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace platform::qt
