/*
 * A two-state button painted as a sliding switch, with an optional caption to its right.
 * QAbstractButton keeps the state and turns mouse and keys into clicks; a click is passed on as
 * switchedByOperator, while setChecked from code is not. Read-only differs from disabled: input is
 * turned away, but the switch is still painted at full strength.
 */
#include "platform/qt/ToggleSwitch.h"

#include <QKeyEvent>
#include <QPainter>

namespace platform::qt {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // QAbstractButton emits clicked only for a click (of the operator, or click() standing for one),
    // never for setChecked.
    connect(this, &QAbstractButton::clicked, this, [this](bool on) { emit switchedByOperator(on); });
}

void ToggleSwitch::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (readOnly && hasFocus()) clearFocus();
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    // QAbstractButton takes a mouse press only where this says yes, so a read-only switch cannot
    // be pressed.
    return !readOnly_ && QAbstractButton::hitButton(pos);
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event) {
    if (readOnly_) {
        // Left unaccepted, the key goes on to the parent widget.
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize ToggleSwitch::sizeHint() const {
    const int h = fontMetrics().height() + 4;
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 8;
    return {2 * h + textWidth, h};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height() - 2;
    // At a height of 22, h is 20 and the track runs from x 1 to 41; the knob is 16 wide and starts
    // at 3 when off, at 23 when on.
    const QRectF track(1, 1, 2 * h, h);
    const QPalette& pal = palette();
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    // Stays in force to the end, so the caption fades with the switch.
    if (!isEnabled()) p.setOpacity(0.5);
    p.drawRoundedRect(track, h / 2.0, h / 2.0);
    const qreal knob = h - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(pal.color(QPalette::Base));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (!text().isEmpty()) {
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRectF(track.right() + 8, 0, width() - track.right() - 8, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

}  // namespace platform::qt
