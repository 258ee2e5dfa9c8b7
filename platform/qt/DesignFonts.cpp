#include "platform/qt/DesignFonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace platform::qt {

void useDesignFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    // fonts-wine installs its Tahoma outside fontconfig's folders.
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QLatin1String(file))) QFontDatabase::addApplicationFont(QLatin1String(file));
    }
    const QString sans = QStringLiteral("Liberation Sans");
    const QString narrow = QStringLiteral("DejaVu Sans Condensed");
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {sans, narrow});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {sans, narrow});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {sans, narrow});
    QFont::insertSubstitutions(QStringLiteral("Calibri"),
                               {QStringLiteral("Carlito"), QStringLiteral("Lato"), narrow});
    // Nothing free shares Segoe UI's widths; Liberation Sans runs a little narrower, never wider.
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {sans, QStringLiteral("Lato"), narrow});
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
    // The class library's default form font, Tahoma at 11 pixels, for every form that names none.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    QApplication::setFont(tahoma);
}

}  // namespace platform::qt
