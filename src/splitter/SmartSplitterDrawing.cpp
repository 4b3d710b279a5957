// The bar's look: its grip, the outline of a deferred drag, and its cursor.
// Every mark is a run of whole pixels, so the grip comes out the same on
// every screen and style, with no smoothing.
#include "splitter/SmartSplitter.h"

#include "splitter/SplitterGrey.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A one-pixel line that includes both of its end points.
void Line(QPainter& g, const QColor& color, int x1, int y1, int x2, int y2)
{
    // Straight lines take one fill. The ends are sorted because the rectangle needs its top left
    // corner first, and equal ends still paint one pixel.
    if (x1 == x2 || y1 == y2) {
        g.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
                   color);
        return;
    }
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        g.fillRect(x1, y1, 1, 1, color);
        if (x1 == x2 && y1 == y2)
            break;
        // The doubled error is taken once, before either step, so that both axes can advance in
        // the same round. From (0,1) to (1,0) it is 0, both tests pass, and the line is two
        // diagonal pixels.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// The outline of a rectangle, one pixel wide, inside it.
void Frame(QPainter& g, const QColor& color, const QRect& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    g.fillRect(r.left(), r.top(), r.width(), 1, color);
    g.fillRect(r.left(), r.bottom(), r.width(), 1, color);
    g.fillRect(r.left(), r.top(), 1, r.height(), color);
    g.fillRect(r.right(), r.top(), 1, r.height(), color);
}

}  // namespace

// Before initialization the bar counts as normal, so it is not drawn in the disabled colours.
bool SmartSplitter::normalColourState() const
{
    return (isActiveWindow() && isEnabled()) || !initializedSmartSplitter;
}

// Turns a type into the three values that drawHandle() reads: dimple or bar, large or small, and
// how many. Types 1 to 4 are fixed, and 0 chooses by the window's frame and the bar's present
// size, so a later change of size does not alter the choice by itself.
void SmartSplitter::setHandleType(int type)
{
    Guarded("SmartSplitter.setHandleType", [&] {
        initializeSmartSplitter();
        switch (type) {
        case 0: {
            const int barThickness = isVertical ? width() : height();
            const int length = isVertical ? height() : width();
            WindowControls& list = requireWindow();
            handleDimple = list.Frame() == WindowControls::kTexturedFrame && !isKind(list.Container(this), ControlKind::TabPanel);
            handleLarge = false;
            handleCount = 3;
            // A dimpled bar gets one large mark if it has room, otherwise three small ones. A
            // plain bar 8 thick gets two small lines, one 11 thick gets three, and one 13 thick
            // gets two large grooves only if it is longer than 120.
            if (handleDimple) {
                if (barThickness >= 6 && length > 20) {
                    handleLarge = true;
                    handleCount = 1;
                }
            } else if (barThickness >= 13 && length > 120) {
                handleLarge = true;
                handleCount = 2;
            } else if (barThickness < 10) {
                handleCount = 2;
            }
            break;
        }
        case 1:
            handleDimple = false;
            handleLarge = false;
            handleCount = 3;
            break;
        case 2:
            handleDimple = false;
            handleLarge = true;
            handleCount = 2;
            break;
        case 3:
            handleDimple = true;
            handleLarge = false;
            handleCount = 3;
            break;
        case 4:
            handleDimple = true;
            handleLarge = true;
            handleCount = 1;
            break;
        default:
            // A count of 0 means that the loop in drawHandle() never starts, so the shape flags
            // can keep their old values.
            handleCount = 0;
            break;
        }
        update();
    });
}

void SmartSplitter::paintEvent(QPaintEvent* event)
{
    (void)event;
    GuardedHandler("SmartSplitter.Paint", [&] {
        QPainter g(this);
        handlePaint(g);
    });
}

void SmartSplitter::handlePaint(QPainter& g)
{
    g.setRenderHint(QPainter::Antialiasing, false);
    drawHandle(g);
    // The owner draws over the grip; also on a concealed bar.
    emit Paint(g);
}

void SmartSplitter::drawHandle(QPainter& g)
{
    Guarded("SmartSplitter.drawHandle", [&] {
        if (conceal)
            return;
        const int cx = width() / 2;
        const int cy = height() / 2;
        if (DisableLiveDrag && mouseDownTriggered) {
            // If the bar begins above the window's top, the outline is extended upwards by that
            // amount. At -5 its top edge falls outside the widget, while its bottom edge stays on
            // the last row.
            const int top = requireWindow().Bounds(this).top();
            const int t = top < 0 ? top : 0;
            g.fillRect(QRect(1, t + 1, width() - 2, height() - t - 2), palette().color(backgroundRole()));
            Frame(g, colorMedium, QRect(0, t, width(), height() - t));
        }
        const double h = handleDimple ? (handleLarge ? 5.0 : 3.0) : (handleLarge ? 1.5 : 1.0);
        // h is half the distance between marks, so the run is centred on the bar. Three small
        // dimples have h = 3 and come at -6, 0 and 6; two large grooves have h = 1.5 and, after
        // truncation, come at -1 and 2.
        for (double k = std::trunc(h * (1 - handleCount)); k <= h * handleCount; k = std::trunc(k + 2 * h)) {
            const int offset = int(k);
            if (handleDimple) {
                if (isVertical)
                    drawDimple(g, cx, cy - offset);
                else
                    drawDimple(g, cx - offset, cy);
            } else {
                if (isVertical)
                    drawBar(g, cx + offset, cy);
                else
                    drawBar(g, cx, cy + offset);
            }
        }
    });
}

void SmartSplitter::drawBar(QPainter& g, int x, int y)
{
    Guarded("SmartSplitter.drawBar", [&] {
        const bool normal = normalColourState();
        const QColor& light = normal ? colorLight : colorLightDisabled;
        const QColor& medium = normal ? colorMedium : colorMediumDisabled;
        const QColor& dark = normal ? colorDark : colorDarkDisabled;
        // This is the reach on either side of the centre, so the marks are 19 or 11 pixels long.
        const int w = handleLarge ? 9 : 5;
        if (isVertical) {
            if (!handleLarge) {
                Line(g, dark, x, y - w, x, y + w);
                return;
            }
            // A groove: a light line with a medium one on its left and medium ends.
            Line(g, light, x, y - w, x, y + w);
            Line(g, medium, x - 1, y - w, x - 1, y + w);
            // The end pieces are drawn last because they cover the two end pixels of the light
            // line.
            Line(g, medium, x - 1, y - w, x, y - w);
            Line(g, medium, x - 1, y + w, x, y + w);
        } else {
            if (!handleLarge) {
                Line(g, dark, x - w, y, x + w, y);
                return;
            }
            Line(g, light, x - w, y, x + w, y);
            // The same groove turned on its side, with the medium line above the light one.
            Line(g, medium, x - w, y - 1, x + w, y - 1);
            Line(g, medium, x - w, y - 1, x - w, y);
            Line(g, medium, x + w, y - 1, x + w, y);
        }
    });
}

void SmartSplitter::drawDimple(QPainter& g, int x, int y)
{
    Guarded("SmartSplitter.drawDimple", [&] {
        g.setRenderHint(QPainter::Antialiasing, false);
        if (handleLarge) {
            // The table is indexed by column first. Its 5 by 5 cells are centred on the point,
            // from x - 2 to x + 2, and a negative value leaves the pixel beneath untouched.
            const auto& table = normalColourState() ? dimplePixelValue : dimplePixelValueDisabled;
            for (int r = 1; r <= 5; ++r) {
                for (int c = 1; c <= 5; ++c) {
                    const double v = table[c - 1][r - 1];
                    if (v >= 0)
                        g.fillRect(x - 3 + c, y - 3 + r, 1, 1, SplitterGrey(v));
                }
            }
            return;
        }
        // An enabled bar in an inactive window gets the lighter dimple.
        const double d = (!isActiveWindow() && isEnabled()) || !initializedSmartSplitter ? 0.2 : 0.0;
        // The base square goes first and the other marks are painted over it: a darker pair at the
        // upper left, a lighter pair at the lower right and the darkest pixel in the centre. Only
        // two corners keep the base grey.
        g.fillRect(x - 1, y - 1, 3, 3, SplitterGrey((backgroundDark ? 0.68 : 0.8) + d));
        Line(g, SplitterGrey(0.44 + d), x - 1, y, x, y - 1);
        Line(g, SplitterGrey(0.6 + d), x, y + 1, x + 1, y);
        g.fillRect(x, y, 1, 1, SplitterGrey(0.3 + d));
    });
}

// A vertical bar moves sideways and so gets the horizontal split cursor. A concealed or disabled
// bar gives up its own cursor, and the one of its parent shows instead.
void SmartSplitter::assignCursor()
{
    Guarded("SmartSplitter.assignCursor", [&] {
        if (conceal || !isEnabled())
            unsetCursor();
        else
            setCursor(isVertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    });
}
