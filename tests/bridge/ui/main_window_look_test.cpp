// The main window's status figures stay legible although their panel is disabled: at least 4.5:1
// between text and background, measured on the rendered pixels, in every style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "bridge/ui/MainWindow.h"
#include "platform/qt/StyleManager.h"
#include "tests/platform/qt/Contrast.h"

namespace {

using platform::qt::StyleManager;

TEST(MainWindowLookTest, StatusFiguresAreLegibleInEveryStyle) {
    for (const QString& style : StyleManager::styleNames()) {
        ASSERT_TRUE(StyleManager::trySetStyle(style, false));
        zelvo::ui::MainWindow window;
        window.findChild<QWidget*>("panelWelcome")->hide();
        for (QLineEdit* edit : window.findChild<QWidget*>("panelMain")->findChildren<QLineEdit*>())
            edit->setText(QStringLiteral("1234,50"));
        window.findChild<QLabel*>("labelProcess")->setText(QStringLiteral("Spracovanie"));
        window.show();
        QApplication::processEvents();
        ASSERT_FALSE(window.findChild<QWidget*>("panelMain")->isEnabled());
        for (QWidget* figure : window.findChild<QWidget*>("panelMain")->findChildren<QWidget*>()) {
            if (!qobject_cast<QLabel*>(figure) && !qobject_cast<QLineEdit*>(figure)) continue;
            // An edit's frame is no text.
            const int frame = qobject_cast<QLineEdit*>(figure) ? 2 : 0;
            EXPECT_GE(test_support::renderedContrast(figure, frame), 4.5)
                << style.toStdString() << " " << figure->objectName().toStdString();
        }
    }
    StyleManager::trySetStyle(StyleManager::kSystemStyle, false);
}

}  // namespace
