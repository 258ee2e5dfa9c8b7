// Qt's own texts follow the program's language: Slovak when it is Slovak, Qt's English otherwise.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/qt/QtTranslations.h"

namespace {

// The texts of a box's Yes, No and Cancel buttons, accelerators taken off.
QString buttonTexts() {
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    QStringList texts;
    for (auto which : {QDialogButtonBox::Yes, QDialogButtonBox::No, QDialogButtonBox::Cancel})
        texts << box.button(which)->text().remove(QLatin1Char('&'));
    return texts.join(QLatin1Char('/'));
}

TEST(QtTranslationsTest, StandardButtonsSpeakTheProgramsLanguage) {
    struct Case {
        const char* language;
        bool installed;
        const char* buttons;
    };
    const Case cases[] = {
        {"SK", true, "Áno/Nie/Zrušiť"},
        {"en", false, "Yes/No/Cancel"},
        {"sk", true, "Áno/Nie/Zrušiť"},
        {"xx", false, "Yes/No/Cancel"},  // no file: Qt's English, not the language before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(platform::qt::useQtTranslations(QString::fromLatin1(c.language)), c.installed);
        EXPECT_EQ(buttonTexts(), QString::fromUtf8(c.buttons));
    }
}

}  // namespace
