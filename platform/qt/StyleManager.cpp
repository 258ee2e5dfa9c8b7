#include "platform/qt/StyleManager.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <array>

#include "platform/qt/MessageBoxes.h"

namespace platform::qt {

namespace {

struct Scheme {
    const char* name;
    const char* window;     // window and panels
    const char* text;       // text on windows
    const char* base;       // edits and lists
    const char* button;     // buttons
    const char* highlight;  // selection, focus and the checked switch
    const char* highlightedText;
};

// The carried styles, each a small colour scheme.
constexpr std::array<Scheme, 8> kSchemes{{
    {"Aqua Light Slate", "#e4e9ee", "#1f2a33", "#ffffff", "#d3dce4", "#4a7fa8", "#ffffff"},
    {"Cyan Dusk", "#2c3e44", "#e6f4f5", "#22343a", "#36505a", "#1fb6c5", "#0c1c20"},
    {"Glossy", "#1e1e1e", "#f0f0f0", "#2a2a2a", "#3b3b3b", "#e08a1e", "#000000"},
    {"Lavender Classico", "#e6e1ef", "#2b2438", "#ffffff", "#d4cce3", "#7b62a8", "#ffffff"},
    {"Metropolis UI Blue", "#1f3a5f", "#ffffff", "#27476f", "#2d5689", "#00a2ed", "#ffffff"},
    {"Onyx Blue", "#1b1f26", "#d8dee9", "#232832", "#2e3440", "#3d7ab8", "#ffffff"},
    {"Ruby Graphite", "#2f2f33", "#ececec", "#3a3a3f", "#45454b", "#b3243b", "#ffffff"},
    {"Sky", "#e8f2fb", "#1a2b3c", "#ffffff", "#cfe3f5", "#3d8fd6", "#ffffff"},
}};

QString sheetFor(const Scheme& s) {
    return QStringLiteral(
               "QWidget { background-color: %1; color: %2; }"
               "QLineEdit, QTextEdit, QPlainTextEdit, QListView, QTreeView, QTableView, QComboBox, "
               "QSpinBox { background-color: %3; color: %2; border: 1px solid %4; border-radius: 3px; }"
               "QPushButton, QToolButton { background-color: %4; color: %2; border: 1px solid %5; "
               "border-radius: 3px; padding: 3px 10px; }"
               "QPushButton:checked, QToolButton:checked { background-color: %5; color: %6; }"
               "QPushButton:disabled, QToolButton:disabled, QLabel:disabled { color: gray; }"
               "QMenu::item:selected, QListView::item:selected { background-color: %5; color: %6; }"
               // Fusion outlines the indicators a shade darker than the window: invisible on a dark one.
               "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px; "
               "background-color: %3; border: 1px solid gray; }"
               "QCheckBox::indicator { border-radius: 2px; }"
               "QRadioButton::indicator { border-radius: 7px; }"
               "QCheckBox::indicator:checked { background-color: %5; border-color: %5; }"
               "QRadioButton::indicator:checked { border-color: %5; background-color: "
               "qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
               "stop: 0 %5, stop: 0.5 %5, stop: 0.6 %3, stop: 1 %3); }"
               "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %4; }"
               // Left to Fusion under the sheet, a scroll bar's track is a checkerboard.
               "QScrollBar { background-color: %1; border: none; margin: 0; }"
               "QScrollBar:vertical { width: 12px; } QScrollBar:horizontal { height: 12px; }"
               "QScrollBar::handle { background-color: %4; border: 1px solid gray; border-radius: 3px; }"
               "QScrollBar::handle:vertical { min-height: 20px; }"
               "QScrollBar::handle:horizontal { min-width: 20px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(QLatin1String(s.window), QLatin1String(s.text), QLatin1String(s.base), QLatin1String(s.button),
             QLatin1String(s.highlight), QLatin1String(s.highlightedText));
}

QPalette paletteFor(const Scheme& s) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(QLatin1String(s.window)));
    p.setColor(QPalette::WindowText, QColor(QLatin1String(s.text)));
    p.setColor(QPalette::Base, QColor(QLatin1String(s.base)));
    p.setColor(QPalette::Text, QColor(QLatin1String(s.text)));
    p.setColor(QPalette::Button, QColor(QLatin1String(s.button)));
    p.setColor(QPalette::ButtonText, QColor(QLatin1String(s.text)));
    p.setColor(QPalette::Highlight, QColor(QLatin1String(s.highlight)));
    p.setColor(QPalette::HighlightedText, QColor(QLatin1String(s.highlightedText)));
    return p;
}

QString& active() {
    static QString name = StyleManager::kSystemStyle;
    return name;
}

// Once: a style sheet wraps the style, so the application's style cannot say what lies beneath.
void useFusion() {
    static bool done = false;
    if (done) return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    done = true;
}

}  // namespace

QStringList StyleManager::styleNames() {
    QStringList names{kSystemStyle};
    for (const auto& s : kSchemes) names.append(QLatin1String(s.name));
    return names;
}

QString StyleManager::registeredName(const QString& name) {
    for (const QString& known : styleNames())
        if (known.compare(name, Qt::CaseInsensitive) == 0) return known;
    return {};
}

QString StyleManager::activeStyleName() { return active(); }

bool StyleManager::trySetStyle(const QString& name, bool showErrorDialog) {
    const QString known = registeredName(name);
    if (known.isEmpty()) {
        if (showErrorDialog)
            MessageBoxes::error(QStringLiteral("Error"), QStringLiteral("Style '%1' not found").arg(name));
        return false;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    useFusion();
    if (known == kSystemStyle) {
        app->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        for (const auto& s : kSchemes) {
            if (known != QLatin1String(s.name)) continue;
            QApplication::setPalette(paletteFor(s));
            app->setStyleSheet(sheetFor(s));
        }
    }
    active() = known;
    return true;
}

}  // namespace platform::qt
