// The fit check of a window: walks its widgets (every card of its card panels and tab pages in turn)
// and lists what does not fit: a layout whose minimum size exceeds its widget's fixed size, a label or
// button whose text is wider or taller than the control, a control its layout squeezed below its minimum.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QWidget>

namespace test_support {

inline QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

inline QString sizeText(const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// What does not fit in the window as it stands now.
inline void fitProblemsNow(QWidget* window, QSet<QString>& problems) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) && w != window) continue;
        if (w != window && w->window() != window) continue;  // a dialog of its own
        const QString where = nameOf(window) + "/" + nameOf(w);
        if (QLayout* layout = w->layout()) {
            const QSize needed = layout->totalMinimumSize();
            const QSize fixed = w->maximumSize();
            if (w->minimumSize() == fixed &&
                (needed.width() > fixed.width() || needed.height() > fixed.height()))
                problems.insert(where + ": layout needs " + sizeText(needed) + " in fixed " +
                                sizeText(fixed));
        }
        // A control its layout gave less than its minimum (a squashed field).
        if (w != window && w->parentWidget() && w->parentWidget()->layout() &&
            w->parentWidget()->layout()->indexOf(w) >= 0) {
            const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
            if (w->height() < least.height() && w->sizePolicy().verticalPolicy() != QSizePolicy::Ignored)
                problems.insert(where + ": height " + QString::number(w->height()) + " under its minimum " +
                                QString::number(least.height()));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
                (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText))
                continue;
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            const QSize text = metrics.size(Qt::TextShowMnemonic, label->text());
            const int indent = label->indent() > 0 ? label->indent() : 0;
            if (text.width() + indent > room.width() + 1)
                problems.insert(where + ": text \"" + label->text() + "\" " + QString::number(text.width()) +
                                " px in " + QString::number(room.width()));
            // The font's full height: accents above capitals ("Š") reach over the cap height.
            else if (const int high =
                         std::max(metrics.height(), metrics.boundingRect(label->text()).height());
                     high > room.height())
                problems.insert(where + ": text \"" + label->text() + "\" " + QString::number(high) +
                                " px high in " + QString::number(room.height()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            const int needed = button->sizeHint().width();
            // A push button's hint holds a minimum width of the style's, not text.
            int textWidth = needed;
            if (qobject_cast<QPushButton*>(button)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                const QSize content = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
                textWidth = button->style()
                                ->sizeFromContents(QStyle::CT_PushButton, &option, content, button)
                                .width();
                // The styles' padding is a look, not a need: the text alone must fit with a pixel each side.
                textWidth = std::min(textWidth, content.width() + 4);
            }
            if (textWidth > button->width())
                problems.insert(where + ": text \"" + button->text() + "\" needs " +
                                QString::number(textWidth) + " px in " + QString::number(button->width()));
        }
    }
}

// A test name of a style's name: its letters and digits.
inline std::string styleTestName(const testing::TestParamInfo<QString>& info) {
    std::string name;
    for (const QChar c : info.param)
        if (c.isLetterOrNumber() && c.unicode() < 128) name += static_cast<char>(c.unicode());
    return name.empty() ? "style" + std::to_string(info.index) : name;
}

// Every card of the window's card panels and tab pages in turn; the first card is left current.
inline QStringList fitProblems(QWidget* window) {
    QSet<QString> problems;
    window->show();
    QApplication::processEvents();
    fitProblemsNow(window, problems);
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        if (!stack->isVisibleTo(window)) continue;
        const int was = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            stack->setCurrentIndex(i);
            QApplication::processEvents();
            fitProblemsNow(window, problems);
        }
        stack->setCurrentIndex(was);
    }
    QStringList list(problems.begin(), problems.end());
    list.sort();
    return list;
}

}  // namespace test_support
