// The bundled styles: the form's font reaches every control, and enabled, read-only and disabled
// controls look different in every style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/qt/DesignFonts.h"
#include "platform/qt/StyleManager.h"
#include "tests/platform/qt/Contrast.h"

namespace {

using platform::qt::StyleManager;

class StyleLookTest : public testing::Test {
  protected:
    void SetUp() override { platform::qt::useDesignFonts(); }
    // The style belongs to the whole application, so it is put back after each test, a failed one
    // included.
    void TearDown() override { StyleManager::trySetStyle(StyleManager::kSystemStyle, false); }
};

TEST_F(StyleLookTest, TheFormsFontReachesEveryControl) {
    for (const QString& style : StyleManager::styleNames()) {
        ASSERT_TRUE(StyleManager::trySetStyle(style, false));
        // A new form for each style, made after the style is set, so nothing carries over from the
        // style before.
        QWidget form;
        QFont designed(QStringLiteral("Liberation Serif"));
        designed.setPixelSize(13);
        form.setFont(designed);
        auto* layout = new QVBoxLayout(&form);
        // Created without a parent; addWidget below gives them to the form, which deletes them at
        // the end of the round.
        const QList<QWidget*> controls{new QLabel(QStringLiteral("ID doklad")),
                                       new QLineEdit,
                                       new QComboBox,
                                       new QPushButton(QStringLiteral("OK")),
                                       new QCheckBox(QStringLiteral("x")),
                                       new QRadioButton(QStringLiteral("y")),
                                       new QSpinBox,
                                       new QTableWidget(2, 2),
                                       new QGroupBox(QStringLiteral("g")),
                                       new QPlainTextEdit};
        for (QWidget* c : controls) layout->addWidget(c);
        form.show();
        // A style gets its chance to change a control's font when the control is polished for
        // showing, so the fonts are read only after that.
        QApplication::processEvents();
        for (QWidget* c : controls) {
            EXPECT_EQ(c->font().family(), designed.family())
                << style.toStdString() << " " << c->metaObject()->className();
            // pixelSize() is -1 for a font set in points, so a style that replaces the size with a
            // point size fails here as well.
            EXPECT_EQ(c->font().pixelSize(), 13)
                << style.toStdString() << " " << c->metaObject()->className();
        }
    }
}

// One picture of a control per state; a state that looks like another is no state for the operator.
TEST_F(StyleLookTest, EnabledReadOnlyAndDisabledLookDifferent) {
    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
        // Whether the read-only picture is compared for this kind; the others are checked for
        // enabled against disabled only.
        bool readOnly;
    };
    const Kind kinds[] = {
        {"edit", [] { return new QLineEdit(QStringLiteral("12,50")); }, true},
        {"memo", [] { return new QPlainTextEdit(QStringLiteral("12,50")); }, true},
        {"spin", [] { return new QSpinBox; }, true},
        {"combo",
         [] {
             auto* c = new QComboBox;
             c->addItem(QStringLiteral("Hotovosť"));
             return c;
         },
         false},
        {"button", [] { return new QPushButton(QStringLiteral("Uložiť")); }, false},
        {"check", [] { return new QCheckBox(QStringLiteral("Tlač")); }, false},
        {"label", [] { return new QLabel(QStringLiteral("Suma")); }, false},
        {"list",
         [] {
             auto* t = new QTableWidget(1, 1);
             t->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Čaj")));
             return t;
         },
         false},
    };
    for (const QString& style : StyleManager::styleNames()) {
        ASSERT_TRUE(StyleManager::trySetStyle(style, false));
        for (const Kind& kind : kinds) {
            // Draws one state: 0 enabled, 1 read-only, 2 disabled. Each call builds the form and
            // control afresh with the same content, so two pictures can differ only through the
            // state and not through what an earlier one left behind.
            auto grabOf = [&](int state) {
                QWidget form;
                auto* layout = new QVBoxLayout(&form);
                QWidget* control = kind.make();
                layout->addWidget(control);
                // One size for all states: images of different sizes compare unequal, and a mere
                // change of size would pass for a different look.
                control->setFixedSize(120, 60);
                // Set by name, so one line serves every kind. On a control without such a
                // property, like the button, Qt just stores a dynamic one, and that picture is not
                // compared.
                if (state == 1) control->setProperty("readOnly", true);
                if (state == 2) control->setEnabled(false);
                form.show();
                QApplication::processEvents();
                return control->grab().toImage();
            };
            const QImage enabled = grabOf(0), readOnly = grabOf(1), disabled = grabOf(2);
            const std::string where = style.toStdString() + " " + kind.name;
            // Example: for "edit" all three pairs must differ, while for "combo" this is the only
            // check.
            EXPECT_NE(enabled, disabled) << where;
            if (kind.readOnly) {
                EXPECT_NE(enabled, readOnly) << where;
                EXPECT_NE(readOnly, disabled) << where;
            }
        }
    }
}

}  // namespace
