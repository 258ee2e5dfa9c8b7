/*
 * Draws a ring of fading dots that turns while a timer runs. The timer's active state doubles as
 * the animation flag. Each timeout moves the step on and asks for a repaint, which reads both.
 */
#include "platform/qt/ActivityIndicator.h"

#include <QPainter>
#include <QTimer>
#include <chrono>

namespace platform::qt {

namespace {
constexpr int kDots = 8;
}

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(std::chrono::milliseconds(100));
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kDots;
        update();
    });
}

void ActivityIndicator::setAnimating(bool animating) {
    if (animating)
        timer_->start();
    else
        timer_->stop();
    // Stopping needs a repaint too, to clear the dots still on the screen.
    update();
}

bool ActivityIndicator::isAnimating() const { return timer_->isActive(); }

void ActivityIndicator::paintEvent(QPaintEvent*) {
    // Idle, it shows nothing: a window at rest must not look busy.
    if (!isAnimating()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width(), height()) / 2.0;
    const qreal dot = radius / 4.0;
    QColor color = palette().color(QPalette::WindowText);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
        // The dot at the current step is darkest; the others fade behind it.
        const int age = (step_ - i + kDots) % kDots;
        // At step 2, dot 2 has age 0 and alpha 1, dot 1 has alpha 0.875, and dot 3, at age 7, has
        // 0.125.
        color.setAlphaF(1.0 - age / static_cast<qreal>(kDots));
        p.setBrush(color);
        p.save();
        p.rotate(360.0 * i / kDots);
        // In a 24 pixel square, dots of radius 3 sit 9 from the middle and just touch the edge.
        p.drawEllipse(QPointF(0, -(radius - dot)), dot, dot);
        p.restore();
    }
}

}  // namespace platform::qt
