/*
 * Draws a turning wheel of fading spokes. A timer that runs between showEvent and hideEvent
 * advances step_ and asks for a repaint, and paintEvent passes the step to the static Draw, which
 * keeps no state.
 */
#include "panels/ProgressWheel.h"

#include <QPainter>
#include <QPen>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps from 11 to 0, so a full turn takes 12 * 80 = 960 ms.
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::Draw(QPainter& g, const QRect& area, int step, const QColor& colour)
{
    g.save();
    g.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(area.width(), area.height());
    g.translate(QRectF(area).center());
    QPen pen(colour);
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int k = 0; k < kSpokes; ++k) {
        // The brightest spoke is `step`; those behind it fade.
        const int behind = (step - k + kSpokes) % kSpokes;
        QColor c = colour;
        // Opacity falls from 1.0 at the brightest spoke to 0.25 at the one 11 behind. With step 2,
        // spoke 1 gets about 0.93 and spoke 3 gets 0.25.
        c.setAlphaF(1.0 - 0.75 * behind / (kSpokes - 1));
        pen.setColor(c);
        g.setPen(pen);
        g.save();
        g.rotate(360.0 * k / kSpokes);
        g.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        g.restore();
    }
    g.restore();
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Draw(g, rect(), step_, palette().color(QPalette::WindowText));
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}
