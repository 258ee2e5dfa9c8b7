// Every window and card of the point-of-sale program fits, with its design captions and with the shipped
// Slovak language file, in every style: no layout needs more than its window's fixed size, no caption is
// wider than its control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/StyleManager.h"
#include "pos/core/Tlang.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/ui/CashDocumentsWindow.h"
#include "pos/ui/PaymentWindow.h"
#include "pos/ui/PriceListImportWindow.h"
#include "pos/ui/QtTextTarget.h"
#include "pos/ui/SalesOverviewWindow.h"
#include "pos/ui/SalesScreenWindow.h"
#include "pos/ui/ServiceSettingsWindow.h"
#include "pos/ui/StockCardsWindow.h"
#include "pos/ui/TillMainWindow.h"
#include "tests/platform/qt/FitCheck.h"
#include "tests/pos/data/DataFixture.h"

namespace {

using platform::qt::StyleManager;

// The shipped .lng file as section -> key -> Windows-1250 text, quotes around a value taken off.
using LanguageFile = QMap<QString, QMap<QString, std::string>>;

LanguageFile readLanguageFile() {
    LanguageFile out;
    QFile file(QStringLiteral(KV_DESK_PROGRAM_DIR "/kv7100_sk.lng"));
    if (!file.open(QIODevice::ReadOnly)) return out;
    QString section;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromLatin1(line.mid(1, line.size() - 2));
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq <= 0 || line.startsWith(';')) continue;
        QByteArray value = line.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        out[section.toUpper()][QString::fromLatin1(line.left(eq)).toUpper()] = value.toStdString();
    }
    return out;
}

// The rows of the language file into the windows, as the program's start does.
class Texts final : public pos::core::TextTarget {
  public:
    explicit Texts(pos::ui::SalesScreenWindow* sales) : sales_(sales) {}
    void setText(std::string_view form, std::string_view object, pos::core::TextProperty property, int index,
                 std::string_view text) override {
        if (form == pos::forms::SalesScreenPresenter::kFormName) {
            if (sales_) pos::ui::SalesTextTarget(*sales_).setText(form, object, property, index, text);
        } else {
            others_.setText(form, object, property, index, text);
        }
    }

  private:
    pos::ui::SalesScreenWindow* sales_;
    pos::ui::QtTextTarget others_;
};

void applyLanguage(const LanguageFile& file, pos::ui::SalesScreenWindow* sales) {
    Texts target(sales);
    for (const pos::core::TextRow& row : pos::core::language_text_rows()) {
        const auto section = file.find(QString::fromLatin1(row.section).toUpper());
        if (section == file.end()) continue;
        const auto text = section->find(QString::fromLatin1(row.key).toUpper());
        if (text == section->end()) continue;
        try {
            target.setText(row.form, row.object, row.property, row.index, *text);
        } catch (const std::exception&) {
            // A control the window does not have: the program's run ends there too.
        }
    }
}

// One style a test: each is short enough for a loaded machine.
class PosFitTest : public DataFolderTest, public testing::WithParamInterface<QString> {
  protected:
    void TearDown() override { StyleManager::trySetStyle(StyleManager::kSystemStyle, false); }
};

TEST_P(PosFitTest, EveryWindowFitsWithDesignAndSlovakCaptions) {
    dm.DataModuleCreate();
    const LanguageFile slovak = readLanguageFile();
    ASSERT_FALSE(slovak.isEmpty());
    QStringList problems;
    const QString style = GetParam();
    ASSERT_TRUE(StyleManager::trySetStyle(style, false));
    for (const bool translated : {false, true}) {
        // All at once: the language rows find their forms among the top-level windows.
        auto main = std::make_unique<pos::ui::TillMainWindow>();
        auto sales = std::make_unique<pos::ui::SalesScreenWindow>(',');
        auto stock = std::make_unique<pos::ui::StockCardsWindow>(dm.Query_sklad);
        auto overview = std::make_unique<pos::ui::SalesOverviewForm>(dm);
        auto payment = std::make_unique<pos::ui::PaymentWindow>();
        auto money = std::make_unique<pos::ui::CashDocumentsWindow>();
        auto service = std::make_unique<pos::ui::ServiceSettingsWindow>();
        auto import = std::make_unique<pos::ui::PriceListImportWindow>();
        if (translated) applyLanguage(slovak, sales.get());
        // The tender names as the payment form shows them, the program's own first.
        const char* const tenders[] = {"Hotovosť:",         "Platobná karta:", "Stravné lístky:", "Šeky:",
                                       "Slovenská koruna:", "Poukážky:",       "Úver:",           "Zálohy:",
                                       "Darčekové karty:",  "Iné platidlá:"};
        for (int i = 0; i < 10; ++i) {
            if (auto* label = payment->findChild<QLabel*>(QStringLiteral("Label_P%1").arg(i + 1)))
                label->setText(QString::fromUtf8(tenders[i]));
        }
        const std::pair<const char*, QWidget*> windows[] = {
            {"main", main.get()},       {"sales", sales.get()},
            {"stock", stock.get()},     {"overview", &overview->window},
            {"payment", payment.get()}, {"money", money.get()},
            {"service", service.get()}, {"import", import.get()},
        };
        for (const auto& [name, window] : windows) {
            for (const QString& p : test_support::fitProblems(window))
                problems << style + (translated ? " SK " : " design ") + name + ": " + p;
            window->hide();
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " misfits:\n" << problems.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, PosFitTest, testing::ValuesIn(StyleManager::styleNames()),
                         test_support::styleTestName);

}  // namespace
