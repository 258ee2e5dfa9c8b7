// Every window and card of the bridge fits, in Slovak and English and every style: no layout needs more
// than its window's fixed size, no caption is wider than its control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <functional>
#include <memory>

#include "bridge/ui/CoinCountWindow.h"
#include "bridge/ui/DeviceInfoWindow.h"
#include "bridge/ui/LocationWindow.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/MoneyOperationsWindow.h"
#include "bridge/ui/ProgressWindow.h"
#include "bridge/ui/SettingsWindow.h"
#include "bridge/ui/SummaryOverviewWindow.h"
#include "platform/qt/Binder.h"
#include "platform/qt/StyleManager.h"
#include "tests/platform/qt/FitCheck.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using platform::qt::StyleManager;

// The shipped language file's captions by control name.
QMap<QString, QString> captions(const char* language) {
    // An unreadable file gives an empty map, which the test checks for. Sections are flattened
    // into one map, so a name that occurs twice keeps its last caption.
    QMap<QString, QString> out;
    QFile file(QStringLiteral(LANG_DIR "/%1.lang").arg(QLatin1String(language)));
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines without "=" (-1), lines with nothing before it (0) and section headings.
        if (eq <= 0 || line.startsWith('[')) continue;
        // The split is at the first "=", so later ones stay in the caption. trimmed() also removes
        // the CR left over from a CR LF line end.
        out.insert(QString::fromLatin1(line.left(eq)),
                   platform::qt::toQString(line.mid(eq + 1).trimmed().toStdString()));
    }
    return out;
}

// Each control named in the file shows its caption, as the windows' translation does.
void translate(QWidget* window, const QMap<QString, QString>& texts) {
    // The search covers children at every depth but not the window itself, so its title stays as
    // built. Controls that are neither label, button nor group box keep their text even when the
    // file names them.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const auto it = texts.find(w->objectName());
        if (it == texts.end()) continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(*it);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(*it);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            box->setTitle(*it);
    }
}

// A factory and not a finished window, so that each one is built after the style is set and no
// caption of one language is left over in the next.
struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// One style a test: each is short enough for a loaded machine.
class BridgeFitTest : public testing::TestWithParam<QString> {
  protected:
    // The style belongs to the whole application, so it is put back for the tests that follow,
    // also after a fatal failure.
    void TearDown() override { StyleManager::trySetStyle(StyleManager::kSystemStyle, false); }
    test_support::ScriptedUi ui;
};

TEST_P(BridgeFitTest, EveryWindowFitsInBothLanguages) {
    const Window windows[] = {
        {"main",
         [] {
             // Hiding the welcome panel gives the main page; the "welcome" entry below measures
             // the same window with the panel left as built.
             auto w = std::make_unique<zelvo::ui::MainWindow>();
             w->findChild<QWidget*>("panelWelcome")->hide();
             return w;
         }},
        {"welcome", [] { return std::make_unique<zelvo::ui::MainWindow>(); }},
        {"config", [] { return std::make_unique<zelvo::ui::SettingsWindow>(); }},
        {"config login",
         [] {
             auto w = std::make_unique<zelvo::ui::SettingsWindow>();
             w->findChild<QWidget*>("panelConfig")->hide();
             w->findChild<QWidget*>("panelLogin")->show();
             return w;
         }},
        {"info", [] { return std::make_unique<zelvo::ui::DeviceInfoWindow>(); }},
        {"location", [] { return std::make_unique<zelvo::ui::LocationWindow>(); }},
        {"mincovka", [] { return std::make_unique<zelvo::ui::CoinCountWindow>(); }},
        {"operations", [] { return std::make_unique<zelvo::ui::MoneyOperationsWindow>(); }},
        {"progress", [] { return std::make_unique<zelvo::ui::ProgressWindow>(); }},
        {"prehlad", [] { return std::make_unique<zelvo::ui::SummaryOverviewWindow>(); }},
    };
    QStringList problems;
    const QString style = GetParam();
    // Fatal, because otherwise the windows would be measured in whatever style was active before.
    ASSERT_TRUE(StyleManager::trySetStyle(style, false));
    for (const char* language : {"SK", "EN"}) {
        const auto texts = captions(language);
        // Without captions the windows would keep their built-in texts, and the check would say
        // nothing about this language.
        ASSERT_FALSE(texts.isEmpty()) << language;
        for (const Window& window : windows) {
            auto form = window.make();
            translate(form.get(), texts);
            // Misfits are collected and reported together at the end, so one run names all of them
            // for the style.
            for (const QString& p : test_support::fitProblems(form.get()))
                problems << style + " " + language + " " + window.name + ": " + p;
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " misfits:\n" << problems.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, BridgeFitTest, testing::ValuesIn(StyleManager::styleNames()),
                         test_support::styleTestName);

}  // namespace
