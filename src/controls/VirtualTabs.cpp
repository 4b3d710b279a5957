/*
 * Draws a row of named tabs from a picture cut into pieces and lets the user choose one with the
 * left mouse button. The first show measures the names into running right edges, which the size
 * hint, the painting and the hit test all share. Painting also sets the offsets that centre the
 * row, and the hit test subtracts those same offsets from mouse positions, so it answers for the
 * row as last painted. A press only marks a tab; the selection changes, and Change is emitted,
 * when the button is released while that tab is still marked.
 */
#include "controls/VirtualTabs.h"

#include <QRegularExpression>

#include "controls/FilterSelectorGlobal.h"
#include "controls/GlobalsGraphics.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTextMargin = 8;
constexpr int kTabExtra = 2 * kTextMargin;

// Open measures the names with this font and doPaint draws them with it; if the two differed,
// names would no longer fit their tabs.
QFont TabFont()
{
    return Globals::SystemFont(QStringLiteral("SmallSystem"), 0);
}

} // namespace

VirtualTabs::VirtualTabs(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Qt does not erase the background for such a widget, so each path through paintEvent has to
    // cover the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize VirtualTabs::sizeHint() const
{
    return QSize(tabWidthSum.empty() ? 200 : tabWidthSum.back(), 28);
}

// Runs its work once, so TabNames and the picture must be set before the first show. The flag goes
// up before the picture is checked, so a missing picture is reported once and not at each later
// show.
void VirtualTabs::Open()
{
    GuardedHandler("VirtualTabs.Open", [&] {
        if (opened)
            return;
        opened = true;
        if (pieces.isNull())
            throw NilObjectException("the tab picture is missing");
        // The picture is a grid of 5 columns and 4 rows. The rows are unselected and selected,
        // first enabled, then disabled; the columns are left end, body, joint, joint before the
        // selected tab, and right end.
        th = pieces.height() / 4;
        pw = pieces.width() / 5;
        // The names come joined by the engine's line end (CR); any line end
        // divides them.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        names = TabNames.split(lineEnd);
        clicked = -1;
        origClicked = -1;
        const QFontMetrics metrics(TabFont());
        tabWidthSum.assign(std::size_t(names.size()), 0);
        int total = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            total += kTabExtra + metrics.horizontalAdvance(names[i]);
            // Each entry is the right edge of its tab counted from the row's left end: names 44
            // and 54 pixels wide give 60 and 130.
            tabWidthSum[std::size_t(i)] = total;
        }
        // The size hint was a fixed 200 until now, so the layout has to ask again.
        updateGeometry();
    });
}

void VirtualTabs::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Open();
}

void VirtualTabs::Enable(bool enabled)
{
    Guarded("VirtualTabs.Enable", [&] {
        setEnabled(enabled);
        update();
    });
}

int VirtualTabs::tabWidth() const
{
    return tabWidthSum.empty() ? 0 : tabWidthSum.back();
}

int VirtualTabs::Value() const
{
    return selected;
}

// Change is emitted even when n is already selected, so a handler that calls this back
// unconditionally would recurse.
void VirtualTabs::setValue(int n)
{
    Guarded("VirtualTabs.Value(Integer)", [&] {
        selected = n;
        emit Change();
        if (!names.isEmpty())
            update();
    });
}

void VirtualTabs::drawPiece(QPainter& g, int column, int row, int x)
{
    g.drawImage(QPoint(xoffs + x, yoffs), pieces, QRect(column * pw, row * th, pw, th));
}

void VirtualTabs::doPaint(QPainter& g, const QSize& size)
{
    Guarded("VirtualTabs.doPaint", [&] {
        const int n = int(names.size()) - 1;
        if (names.isEmpty() || pieces.isNull() || size.width() < kTabExtra * n || size.height() < th)
            return;
        const QFont font = TabFont();
        g.setFont(font);
        const QFontMetrics metrics(font);

        const auto S = [&](int i) { return tabWidthSum[std::size_t(i)]; };
        xoffs = (size.width() - S(n)) / 2;
        yoffs = size.height() - th - 2;

        using namespace FilterSelectorGlobal;
        const bool enabled = isEnabled();
        const int unselectedRow = enabled ? 0 : 2;
        const int selectedRow = unselectedRow + 1;
        const Color textColor = enabled ? SystemTextColor() : colorAverage(SystemTextColor(), kListBackground);

        drawPiece(g, 0, selected == 0 ? selectedRow : unselectedRow, 0);
        // w is where the next piece starts, relative to xoffs. With edges 60 and 130 and pieces 10
        // wide, the first body fills 10 to 55, the joint 55 to 65, astride the edge, the last body
        // 65 to 120 and the right end 120 to 130.
        int w = pw;
        for (int i = 0; i <= n; ++i) {
            const int bodyRow = i == selected ? selectedRow : unselectedRow;
            if (i < n) {
                Globals::DrawTiles(g, pieces, xoffs + w, yoffs, S(i) - w - pw / 2, th, pw, bodyRow * th, pw, th);
                w = S(i) - pw / 2;
                if (i == selected)
                    drawPiece(g, 2, selectedRow, w);
                else if (i + 1 == selected)
                    drawPiece(g, 3, selectedRow, w);
                else
                    drawPiece(g, 2, unselectedRow, w);
                w += pw;
            } else {
                Globals::DrawTiles(g, pieces, xoffs + w, yoffs, S(i) - w - pw, th, pw, bodyRow * th, pw, th);
                w = S(i) - pw;
                drawPiece(g, 4, n == selected ? selectedRow : unselectedRow, w);
            }

            // Drawn before the name, so the name itself is not darkened.
            if (i == clicked) {
                int width = 0;
                int centreX = 0;
                if (i == 0) {
                    width = S(0) - 1;
                    centreX = xoffs + width / 2 + 1;
                } else if (i < n) {
                    width = S(i) - S(i - 1);
                    centreX = xoffs + S(i - 1) + width / 2;
                } else {
                    width = S(i) - S(i - 1) - 1;
                    centreX = xoffs + S(i - 1) + width / 2;
                }
                const int height = th - 3;
                const int centreY = yoffs + th / 2 - 1;
                // A press darkens the tab: black at 30 % over what is there.
                g.fillRect(QRect(centreX - width / 2, centreY - height / 2, width, height), QColor(0, 0, 0, 77));
            }

            g.setPen(ToQColor(textColor));
            const int left = xoffs + (i == 0 ? 0 : S(i - 1)) + kTextMargin;
            const int baseline = yoffs + (th - metrics.height()) / 2 + metrics.ascent();
            g.drawText(QPoint(left, baseline), names[i]);
        }
    });
}

// A tab owns its right edge but not its left: with edges 60 and 130, x = 60 is tab 0 and x = 61 is
// tab 1.
bool VirtualTabs::isBetween(int x, int i) const
{
    if (i == 0)
        return x <= tabWidthSum[0];
    return tabWidthSum[std::size_t(i - 1)] < x && x <= tabWidthSum[std::size_t(i)];
}

int VirtualTabs::tabForPosition(int x, int y) const
{
    return Guarded("VirtualTabs.tabForPosition", [&] {
        if (tabWidthSum.empty())
            return -1;
        const int xs = x - xoffs;
        const int ys = y - yoffs;
        const int n = int(tabWidthSum.size()) - 1;
        // The outermost pixels of the row count as outside.
        if (!(1 <= xs && xs <= tabWidthSum.back() - 1 && 1 <= ys && ys < th - 2))
            return -1;
        int lo = 0;
        int hi = n;
        // A binary search works because every tab adds at least its margins, so the edges strictly
        // rise. With edges 60, 130 and 200, x = 131 tries tab 1, finds 130 below it and moves on
        // to tab 2.
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (isBetween(xs, mid))
                return mid;
            if (tabWidthSum[std::size_t(mid)] < xs)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    });
}

void VirtualTabs::paintEvent(QPaintEvent* event)
{
    (void)event;
    GuardedHandler("VirtualTabs.Paint", [&] {
        QPainter painter(this);
        if (clicked != -1) {
            // The pressed look is drawn straight onto the control while the
            // mouse is held; the cached rendering never holds it.
            painter.fillRect(rect(), backgroundColor);
            doPaint(painter, size());
            return;
        }
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = size() * ratio;
        // The rendering is kept in device pixels and redone only when the size, selection or
        // enabled state differs from when it was made.
        if (buff.isNull() || buff.size() != pixels || oldSelected != selected || oldEnabled != isEnabled()) {
            oldEnabled = isEnabled();
            oldSelected = selected;
            buff = QImage(pixels, QImage::Format_RGB32);
            buff.setDevicePixelRatio(ratio);
            buff.fill(backgroundColor);
            QPainter g(&buff);
            doPaint(g, size());
        }
        painter.drawImage(QPoint(0, 0), buff);
    });
}

bool VirtualTabs::MouseDown(int x, int y)
{
    return Guarded("VirtualTabs.MouseDown", [&] {
        const int t = tabForPosition(x, y);
        if (t == -1)
            return false;
        clicked = t;
        origClicked = t;
        update();
        return true;
    });
}

// origClicked remembers the pressed tab while clicked says whether it looks pressed now: leaving
// the tab clears clicked, coming back restores it, and other tabs never light up.
void VirtualTabs::MouseDrag(int x, int y)
{
    Guarded("VirtualTabs.MouseDrag", [&] {
        const int t = tabForPosition(x, y);
        if (t == origClicked && clicked == -1) {
            clicked = t;
            update();
        } else if (t != origClicked && clicked != -1) {
            clicked = -1;
            update();
        }
    });
}

void VirtualTabs::MouseUp(int x, int y)
{
    (void)x;
    (void)y;
    Guarded("VirtualTabs.MouseUp", [&] {
        // Released off the pressed tab: the selection stays. The last drag decided this, not the
        // release position.
        if (clicked == -1)
            return;
        // The new state is complete before Change goes out, so a handler reading Value gets the
        // new tab.
        selected = clicked;
        clicked = -1;
        origClicked = -1;
        emit Change();
        update();
    });
}

void VirtualTabs::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    tracking = GuardedHandler("VirtualTabs.MouseDown", [&] { return MouseDown(p.x(), p.y()); });
}

void VirtualTabs::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking)
        return;
    const QPoint p = event->position().toPoint();
    GuardedHandler("VirtualTabs.MouseDrag", [&] { MouseDrag(p.x(), p.y()); });
}

void VirtualTabs::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !tracking)
        return;
    // Cleared first, so the drag is over even if handling the release fails.
    tracking = false;
    const QPoint p = event->position().toPoint();
    GuardedHandler("VirtualTabs.MouseUp", [&] { MouseUp(p.x(), p.y()); });
}
