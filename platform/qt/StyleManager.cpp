/*
 * Gives the application one of a fixed set of looks, each made of the Fusion style, a palette and
 * a style sheet. trySetStyle finds the registered name, makes sure that Fusion is in place, then
 * fills palette and sheet from the chosen scheme, or returns to the standard palette and a small
 * sheet for the system look. Because a sheet disturbs inherited fonts, an event filter on the
 * application and a pass over the existing windows hand them down again. The active name is kept
 * for the whole process, and everything here works on widgets, so it belongs on the user-interface
 * thread.
 */
#include "platform/qt/StyleManager.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <array>

#include "platform/qt/MessageBoxes.h"

namespace platform::qt {

namespace {

// A look as a name and six colours; the shades for disabled text and read-only fields are not
// stored but mixed from these, so a new scheme needs only one row in the table.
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

// Blends each channel in a straight line: share 0 gives a, share 1 gives b. In Glossy, the base
// #2a2a2a and the window #1e1e1e at 0.5 mix 42 and 30 to 36, which is the read-only shade #242424.
QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Colours and borders only: a font in the sheet would override the fonts the forms set, so none is named.
QString sheetFor(const Scheme& s) {
    const QColor window(QLatin1String(s.window)), text(QLatin1String(s.text)), base(QLatin1String(s.base));
    // A little nearer to the window than to the text, so it looks faded on dark and light schemes
    // alike.
    const QColor disabledText = mixed(text, window, 0.55);
    // A read-only field sits between the window and an edit; a disabled one takes the window's colour.
    const QColor readOnly = mixed(base, window, 0.5);
    // The order of the rules matters. A read-only rule and a disabled rule for the same control
    // weigh the same, so the later one wins and a disabled read-only field takes the window's
    // colour. The legibleWhenDisabled rules at the end name one attribute more and so outweigh the
    // plain disabled ones.
    QString sheet = QStringLiteral(
        "QWidget { background-color: %1; color: %2; }"
        "QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox, QAbstractItemView { "
        "background-color: %3; color: %2; border: 1px solid %4; border-radius: 3px; "
        "selection-background-color: %5; selection-color: %6; }"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, "
        "QAbstractItemView:focus { border-color: %5; }"
        "QLineEdit[readOnly=\"true\"], QTextEdit[readOnly=\"true\"], QPlainTextEdit[readOnly=\"true\"], "
        "QAbstractSpinBox[readOnly=\"true\"] { background-color: %8; }"
        "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, "
        "QComboBox:disabled, QAbstractItemView:disabled { background-color: %1; color: %7; border-style: "
        "dashed; }"
        "QComboBox QAbstractItemView { border-radius: 0; }"
        "QHeaderView::section { background-color: %4; color: %2; border: none; border-right: 1px solid %1; "
        "border-bottom: 1px solid %1; padding: 1px 3px; }"
        "QTableCornerButton::section { background-color: %4; border: none; }"
        "QPushButton, QToolButton { background-color: %4; color: %2; border: 1px solid %5; "
        "border-radius: 3px; padding: 3px 10px; }"
        "QPushButton:focus, QToolButton:focus { border-width: 2px; }"
        "QPushButton:checked, QToolButton:checked, QPushButton:pressed, QToolButton:pressed { "
        "background-color: %5; color: %6; }"
        "QPushButton:disabled, QToolButton:disabled { background-color: %1; color: %7; border-color: %7; }"
        "QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled, QGroupBox:disabled { color: %7; }"
        "QTabBar::tab { background-color: %4; color: %2; border: 1px solid %7; padding: 3px 8px; }"
        "QTabBar::tab:selected { background-color: %1; border-bottom-color: %1; }"
        "QTabBar::tab:disabled { color: %7; }"
        "QTabWidget::pane { border: 1px solid %7; }"
        "QMenu::item:selected, QMenuBar::item:selected { background-color: %5; color: %6; }"
        "QMenu::item:disabled { color: %7; }"
        // Fusion outlines the indicators a shade darker than the window: invisible on a dark one.
        "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px; "
        "background-color: %3; border: 1px solid gray; }"
        "QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: %5; }"
        "QCheckBox::indicator { border-radius: 2px; }"
        "QRadioButton::indicator { border-radius: 7px; }"
        "QCheckBox::indicator:checked { background-color: %5; border-color: %5; }"
        "QRadioButton::indicator:checked { border-color: %5; background-color: "
        "qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
        "stop: 0 %5, stop: 0.5 %5, stop: 0.6 %3, stop: 1 %3); }"
        "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background-color: %1; "
        "border-color: %7; }"
        "QCheckBox::indicator:checked:disabled { background-color: %7; }"
        // Left to Fusion under the sheet, a scroll bar's track is a checkerboard.
        "QScrollBar { background-color: %1; border: none; margin: 0; }"
        "QScrollBar:vertical { width: 12px; } QScrollBar:horizontal { height: 12px; }"
        "QScrollBar::handle { background-color: %4; border: 1px solid gray; border-radius: 3px; }"
        "QScrollBar::handle:vertical { min-height: 20px; }"
        "QScrollBar::handle:horizontal { min-width: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
        // Panels disabled only to take no input keep their figures legible, as read-only fields.
        "*[legibleWhenDisabled=\"true\"] QLabel:disabled { color: %2; }"
        "*[legibleWhenDisabled=\"true\"] QLineEdit:disabled { background-color: %8; color: %2; "
        "border-style: solid; }");
    // The arguments must keep the order of the places: %1 window, %2 text, %3 base, %4 button, %5
    // highlight, %6 highlighted text, %7 disabled text, %8 read-only field. One call with all
    // eight fills each place wherever it occurs.
    return sheet.arg(QLatin1String(s.window), QLatin1String(s.text), QLatin1String(s.base),
                     QLatin1String(s.button), QLatin1String(s.highlight), QLatin1String(s.highlightedText),
                     disabledText.name(), readOnly.name());
}

// Serves whatever is painted from palette colours rather than by the sheet, such as ToggleSwitch,
// which draws itself.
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
    const QColor disabledText = mixed(QColor(QLatin1String(s.text)), QColor(QLatin1String(s.window)), 0.55);
    // setColor without a group writes the disabled group as well, so these shades must be set
    // after the general colours or they would be lost.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

// The system look needs a sheet only for the panels that are disabled to take no input.
const QString kSystemSheet = QStringLiteral(
    "*[legibleWhenDisabled=\"true\"] QLabel:disabled { color: palette(window-text); }"
    "*[legibleWhenDisabled=\"true\"] QLineEdit:disabled { color: palette(text); "
    "background-color: palette(window); }");

// The single copy of the active name, handed out by reference: trySetStyle assigns through it,
// activeStyleName reads it.
QString& active() {
    static QString name = StyleManager::kSystemStyle;
    return name;
}

// Under a style sheet a control polished before its form's font was set keeps the application's font:
// the sheet makes the font it found its own. A control that set no font of its own takes its parent's
// again whenever a window shows or a container's font changes.
class FontInheritance : public QObject {
  public:
    using QObject::QObject;

    // findChildren lists a widget before its own descendants, so a font handed to a container
    // reaches the controls inside it in the same pass. Windows and controls with a font of their
    // own are left as they are, but their children are still compared with them.
    static void mend(QWidget* root) {
        for (QWidget* child : root->findChildren<QWidget*>()) {
            QWidget* parent = child->parentWidget();
            if (child->isWindow() || !parent || child->testAttribute(Qt::WA_SetFont)) continue;
            if (child->font() != parent->font()) {
                // Needed only where the fonts differ; setFont also marks the control as having its
                // own font, which the next line takes back.
                child->setFont(parent->font());
                child->setAttribute(Qt::WA_SetFont, false);  // still inherits when mended again
            }
        }
    }

  protected:
    // Installed on the application, so it sees the events of all its widgets, and returns false
    // throughout so that none is held back. The widget check comes first because the cast below
    // relies on it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (mending_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const bool shown = event->type() == QEvent::Show && widget->isWindow();
        // Widgets that merely inherit a font get this event too; only the one whose own font was
        // set starts a pass, and that pass covers everything beneath it.
        const bool changed = event->type() == QEvent::FontChange && widget->testAttribute(Qt::WA_SetFont);
        // Without a sheet Qt hands fonts down by itself.
        if ((shown || changed) && qApp->styleSheet().size() > 0) {
            // mend calls setFont, which sends FontChange back through this filter while the
            // control still bears WA_SetFont; without the flag each such control would start a
            // pass of its own.
            mending_ = true;
            mend(widget);
            mending_ = false;
        }
        return false;
    }

  private:
    bool mending_ = false;
};

// Once: a style sheet wraps the style, so the application's style cannot say what lies beneath.
void useFusion() {
    static bool done = false;
    if (done) return;
    // The application takes ownership of the style, and the filter is a child of qApp, so neither
    // is deleted here. Running this twice would install a second filter.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->installEventFilter(new FontInheritance(qApp));
    done = true;
}

}  // namespace

QStringList StyleManager::styleNames() {
    QStringList names{kSystemStyle};
    for (const auto& s : kSchemes) names.append(QLatin1String(s.name));
    return names;
}

// Turns "ruby graphite" into "Ruby Graphite". No registered name is empty, so an empty result can
// only mean an unknown one.
QString StyleManager::registeredName(const QString& name) {
    for (const QString& known : styleNames())
        if (known.compare(name, Qt::CaseInsensitive) == 0) return known;
    return {};
}

QString StyleManager::activeStyleName() { return active(); }

bool StyleManager::trySetStyle(const QString& name, bool showErrorDialog) {
    // Looked up before anything is touched, so an unknown name leaves palette, sheet and active
    // name alone. From here on the registered spelling is used, which makes the exact comparisons
    // below enough.
    const QString known = registeredName(name);
    if (known.isEmpty()) {
        if (showErrorDialog)
            MessageBoxes::error(QStringLiteral("Error"), QStringLiteral("Style '%1' not found").arg(name));
        return false;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there is nothing to style; this returns false with no error box, even
    // when one was asked for.
    if (!app) return false;
    useFusion();
    if (known == kSystemStyle) {
        app->setStyleSheet(kSystemSheet);
        // Fusion is in force by now, so this is Fusion's own palette, and it replaces the colours
        // an earlier scheme left behind.
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        // A known name other than the system style came from this same table, so one entry
        // matches.
        for (const auto& s : kSchemes) {
            if (known != QLatin1String(s.name)) continue;
            QApplication::setPalette(paletteFor(s));
            app->setStyleSheet(sheetFor(s));
        }
    }
    active() = known;
    // The filter acts only when a window shows or a font changes; windows already open are mended
    // here, after the new sheet has been applied to them.
    for (QWidget* window : QApplication::topLevelWidgets()) FontInheritance::mend(window);
    return true;
}

void StyleManager::keepLegibleWhenDisabled(QWidget* panel) {
    // The sheets select on this property. It stays with the panel, so styles applied later honour
    // it too.
    panel->setProperty("legibleWhenDisabled", true);
    // Changing a dynamic property does not restyle a widget that is already polished; polishing it
    // anew makes the sheet's rules be matched again.
    panel->style()->unpolish(panel);
    panel->style()->polish(panel);
}

}  // namespace platform::qt
