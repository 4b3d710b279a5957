/*
 * Paints a diagnostic overlay from an off-screen colour image and a matching mask, which createP
 * makes on demand and which are blended only when the widget paints. The mark methods draw through
 * drawBox, drawRect, drawLine and drawBoxedString, which take their colour from the shared
 * foreColor and write to both images. drawRect also widens the drawn box, and handlePaint copies
 * only that box to the screen. clearP has to come before any marking, since it gets the images
 * made and empties the box; until then markControl and markSplitter return without drawing.
 */
#include "splitter/CanvasSmartSplitterDebugger.h"

#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"
#include "splitter/SplitterGrey.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

CanvasSmartSplitterDebugger::CanvasSmartSplitterDebugger(QWidget* parent)
    : QWidget(parent)
{
    // A look at the layout must not change how the window answers the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

CanvasSmartSplitterDebugger::~CanvasSmartSplitterDebugger() = default;

void CanvasSmartSplitterDebugger::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event at every showing; the flag limits the set-up to the first one.
    if (!opened) {
        opened = true;
        handleOpen();
    }
}

void CanvasSmartSplitterDebugger::handleOpen()
{
    GuardedHandler("CanvasSmartSplitterDebugger.Open", [&] {
        WindowControls* list = WindowControls::Of(this);
        // The root's size is needed below, so a control list without a root counts as a failure
        // too.
        if (!list || !list->Root())
            throw NilObjectException();
        list->SetLocks(this, ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
        list->SetBounds(this, QRect(QPoint(0, 0), list->Root()->size()));
        // Label height in pixels. It is 0 until here, and a label drawn with height 0 leaves the
        // mask untouched and so does not show by itself.
        boxHeight = 11;
    });
}

QRect CanvasSmartSplitterDebugger::boundsOf(const QWidget* control) const
{
    WindowControls* list = WindowControls::Of(this);
    if (!list || !control)
        throw NilObjectException();
    return list->Bounds(control);
}

// Makes the two images if debug is on and there are none yet, and answers whether the picture is
// missing: true means the caller must not draw. With debug off and no picture it makes nothing and
// returns true.
bool CanvasSmartSplitterDebugger::createP()
{
    return Guarded("CanvasSmartSplitterDebugger.createP", [&] {
        if (debug && p.isNull()) {
            // As large as the screen, and never smaller than the window it covers.
            QSize size(0, 0);
            if (QScreen* screen = QGuiApplication::primaryScreen())
                size = screen->size();
            // Without a primary screen the size is still 0 by 0 and the widget's own size decides.
            // expandedTo takes the larger of each dimension: a 1920 by 1080 screen and a 2500 by
            // 900 widget give 2500 by 1080.
            size = size.expandedTo(this->size());
            p = QImage(size, QImage::Format_RGB32);
            mask = QImage(size, QImage::Format_Grayscale8);
            if (!p.isNull() && !mask.isNull()) {
                p.fill(Qt::white);
                mask.fill(Qt::white);
                font = QFont(QStringLiteral("Geneva"));
                font.setPixelSize(9);
                font.setBold(true);
            } else {
                // If either image failed, both are dropped, so that testing p alone tells whether
                // drawing is possible. A later call tries again, but the message is shown once per
                // overlay.
                p = QImage();
                mask = QImage();
                if (!alreadyWarned) {
                    alreadyWarned = true;
                    SmartSplitter::showMessage(this, QStringLiteral("CanvasSmartSplitterDebugger can not be "
                                                                    "initialized.   Not enough available memory."));
                }
            }
        }
        return p.isNull();
    });
}

void CanvasSmartSplitterDebugger::clearP()
{
    Guarded("CanvasSmartSplitterDebugger.clearP", [&] {
        if (createP())
            return;
        // Only the area the widget covers now is wiped, not the whole image.
        const QRect all(0, 0, width(), height());
        {
            QPainter g(&p);
            g.fillRect(all, Qt::white);
        }
        {
            QPainter g(&mask);
            g.fillRect(all, QColor(255, 255, 255));
        }
        // An inside-out box stands for nothing drawn. On an 800 by 600 widget it runs from 800,
        // 600 to 0, 0; a first rectangle of 100 by 50 at 10, 20 turns it into 10, 20 to 110, 70.
        minXdrawn = width();
        minYdrawn = height();
        maxXdrawn = 0;
        maxYdrawn = 0;
    });
}

void CanvasSmartSplitterDebugger::paintEvent(QPaintEvent* event)
{
    (void)event;
    GuardedHandler("CanvasSmartSplitterDebugger.Paint", [&] {
        QPainter g(this);
        handlePaint(g);
    });
}

void CanvasSmartSplitterDebugger::handlePaint(QPainter& g)
{
    if (debug && !p.isNull()) {
        // Right after a clear the drawn box is empty: there is nothing to show.
        const QRect box(minXdrawn, minYdrawn, maxXdrawn - minXdrawn, maxYdrawn - minYdrawn);
        // Marks may lie partly outside the image, so the box is cut to it before copying.
        const QRect source = box.intersected(p.rect());
        if (box.width() > 0 && box.height() > 0 && !source.isEmpty()) {
            QImage part = p.copy(source).convertToFormat(QImage::Format_ARGB32);
            QImage alpha = mask.copy(source);
            // The mask is white where the picture is transparent, but an alpha of 255 is opaque,
            // so the copy is inverted: an outline's 68 becomes 187, a label's 34 becomes 221 and
            // untouched white becomes 0.
            alpha.invertPixels();
            part.setAlphaChannel(alpha);
            g.drawImage(source.topLeft(), part);
        }
    }
    // A size change wipes the picture after this paint, so the old marks are shown once more. The
    // last size starts at 0, so the first paint of a non-empty widget clears too, which also makes
    // the images if debug is on.
    if (width() != lastWidth || height() != lastHeight)
        clearP();
    lastWidth = width();
    lastHeight = height();
}

// Leaves the drawn box as it is, so a line shows only where rectangles have stretched the box over
// it. The visible width comes from the mask's pen of 1, not from the colour pen of 2.
void CanvasSmartSplitterDebugger::drawLine(int x1, int y1, int x2, int y2)
{
    Guarded("CanvasSmartSplitterDebugger.drawLine", [&] {
        {
            QPainter g(&p);
            g.setPen(QPen(foreColor, 2));
            g.drawLine(x1, y1, x2, y2);
        }
        QPainter m(&mask);
        m.setPen(QPen(QColor(68, 68, 68), 1));
        m.drawLine(x1, y1, x2, y2);
    });
}

void CanvasSmartSplitterDebugger::drawRect(int x, int y, int w, int h)
{
    Guarded("CanvasSmartSplitterDebugger.drawRect", [&] {
        if (w > 0 && h > 0) {
            {
                QPainter g(&p);
                g.setPen(QPen(foreColor, 2));
                // An outline of width w - 1 touches w pixels: x 10 with w 5 runs from pixel 10 to
                // 14.
                g.drawRect(x, y, w - 1, h - 1);
            }
            QPainter m(&mask);
            m.setPen(QPen(QColor(68, 68, 68), 1));
            m.drawRect(x, y, w - 1, h - 1);
        }
        // The maximum is the first pixel past the rectangle, 15 in that case, so that handlePaint
        // gets the width as maximum minus minimum.
        minXdrawn = std::min(minXdrawn, x);
        minYdrawn = std::min(minYdrawn, y);
        maxXdrawn = std::max(maxXdrawn, x + w);
        maxYdrawn = std::max(maxYdrawn, y + h);
    });
}

void CanvasSmartSplitterDebugger::drawX(QWidget* control)
{
    Guarded("CanvasSmartSplitterDebugger.drawX", [&] {
        const QRect r = boundsOf(control);
        drawLine(r.left(), r.top(), r.left() + r.width() - 2, r.top() + r.height() - 2);
        drawLine(r.left(), r.top() + r.height() - 2, r.left() + r.width() - 2, r.top());
    });
}

void CanvasSmartSplitterDebugger::drawBox(QWidget* control)
{
    Guarded("CanvasSmartSplitterDebugger.drawBox", [&] {
        const QRect r = boundsOf(control);
        drawRect(r.left(), r.top(), r.width(), r.height());
        // isHidden asks about the control itself: one that is out of sight only because its
        // container is hidden gets no cross.
        if (control->isHidden())
            drawX(control);
    });
}

// x is the left edge of the label for align 0, its centre for 1 and its right edge for 2: with x
// 100 and a label 41 wide, the box starts at 100, 79 or 59.
void CanvasSmartSplitterDebugger::drawBoxedString(const QString& text, int x, int y, int align)
{
    Guarded("CanvasSmartSplitterDebugger.drawBoxedString", [&] {
        const int w = int(std::trunc(QFontMetricsF(font).horizontalAdvance(text) + 2));
        if (align == 1)
            x = int(std::trunc(x - w / 2.0));
        else if (align == 2)
            x = x - w;
        {
            QPainter g(&p);
            g.fillRect(x, y, w, boxHeight, foreColor);
            g.setFont(font);
            g.setPen(SplitterGrey(0.94));
            // drawText takes the baseline, so y + 9 sets the text near the bottom of the 11 pixel
            // box.
            g.drawText(x + 1, y + 9, text);
        }
        QPainter m(&mask);
        m.fillRect(x, y, w, boxHeight, QColor(34, 34, 34));
    });
}

void CanvasSmartSplitterDebugger::markControl(QWidget* control)
{
    Guarded("CanvasSmartSplitterDebugger.markControl", [&] {
        if (p.isNull())
            return;
        foreColor = QColor(200, 0, 0);
        drawBox(control);
    });
}

void CanvasSmartSplitterDebugger::markSplitter(SmartSplitter* splitter, int minLimit, int maxLimit, bool vertical)
{
    Guarded("CanvasSmartSplitterDebugger.markSplitter", [&] {
        if (p.isNull())
            return;
        // This throws for a null splitter, so it must stay ahead of the reads of its offsets.
        const QRect r = boundsOf(splitter);
        const int L = r.left();
        const int T = r.top();
        const int W = r.width();
        const int H = r.height();
        const int b = boxHeight;
        const QColor green(0, 150, 0);
        const QColor blue(0, 0, 150);
        foreColor = green;
        drawBox(splitter);
        foreColor = blue;
        const QString minOffsetLabel = QStringLiteral("minLOffset=") + QString::number(splitter->MinLimitOffset);
        const QString maxOffsetLabel = QStringLiteral("maxLOffset=") + QString::number(splitter->MaxLimitOffset);
        const QString minLabel = QStringLiteral("minLimit=") + QString::number(minLimit);
        const QString maxLabel = QStringLiteral("maxLimit=") + QString::number(maxLimit);
        // Offsets count inward from the limits: limits 100 and 500 with offsets 50 and 80 put the
        // lines at 150 and 420.
        const int m = minLimit + splitter->MinLimitOffset;
        const int n = maxLimit - splitter->MaxLimitOffset;
        if (vertical) {
            drawLine(m, T, m, T + H - 2);
            // This label ends at half the bar's length and the next one begins there, so the two
            // do not overlap even when m and n are close.
            drawBoxedString(minOffsetLabel, m, int(std::trunc(T + H / 2.0 - b)), 0);
            drawLine(n, T, n, T + H - 2);
            drawBoxedString(maxOffsetLabel, n, int(std::trunc(T + H / 2.0)), 2);
            foreColor = green;
            // The rectangle over the travel range also stretches the drawn box, which lets the
            // offset lines inside the range reach the screen.
            drawRect(minLimit, T, maxLimit - minLimit, H);
            drawLine(minLimit + 20, T, maxLimit - 22, T + H - 2);
            drawBoxedString(minLabel, minLimit, T, 0);
            drawBoxedString(maxLabel, maxLimit, T + H - b, 2);
        } else {
            drawLine(L, m, L + W - 2, m);
            drawBoxedString(minOffsetLabel, int(std::trunc(L + W / 2.0)), m, 1);
            drawLine(L, n, L + W - 2, n);
            drawBoxedString(maxOffsetLabel, int(std::trunc(L + W / 2.0)), n - b + 2, 1);
            foreColor = green;
            drawRect(L, minLimit, W, maxLimit - minLimit);
            drawLine(L + 20, minLimit, L + W - 22, maxLimit - 2);
            drawBoxedString(minLabel, L, minLimit, 0);
            drawBoxedString(maxLabel, L + W, maxLimit - b, 2);
        }
    });
}
