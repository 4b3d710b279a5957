#include "controls/GlobalsGraphics.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Globals {

namespace {

QFont SmallSystemFont()
{
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    // Some desktop themes offer no small font and hand back a default that is
    // larger than the general one; a small font is never larger.
    if (small.pointSizeF() > 0 && general.pointSizeF() > 0 && small.pointSizeF() > general.pointSizeF())
        return general;
    return small;
}

} // namespace

QFont SystemFont(const QString& fontName, int size)
{
    QFont font;
    if (fontName.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0)
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    else if (fontName.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0)
        font = SmallSystemFont();
    else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (!fontName.isEmpty())
            font.setFamily(fontName);
    }
    if (size > 0)
        font.setPointSize(size);
    return font;
}

std::int32_t GetSystemStringHeight(const QString& fontName)
{
    return Guarded("Globals.GetSystemStringHeight", [&] {
        return std::int32_t(QFontMetrics(SystemFont(fontName)).height());
    });
}

std::int32_t GetSystemStringWidth(const QString& text, const QString& fontName)
{
    return Guarded("Globals.GetSystemStringWidth", [&] {
        // A fraction of a pixel counts as a whole one: a label sized from
        // this never cuts its last letter.
        const double width = QFontMetricsF(SystemFont(fontName)).horizontalAdvance(text);
        return std::int32_t(std::ceil(width));
    });
}

void DrawTiles(QPainter& g, const QImage& picture, int x, int y, int width, int height,
               int tileX, int tileY, int tileWidth, int tileHeight)
{
    Guarded("Globals.DrawTiles", [&] {
        if (picture.isNull())
            throw NilObjectException("no picture to tile");
        const int tw = tileWidth == -1 ? picture.width() : tileWidth;
        int th = tileHeight == -1 ? picture.height() : tileHeight;
        // A tile of no size would never cover anything (and doubling it
        // would never end).
        if (tw <= 0 || th <= 0 || width <= 0 || height <= 0)
            return;
        th = std::min(th, height);

        QImage work(width, height, QImage::Format_ARGB32_Premultiplied);
        work.fill(Qt::transparent);
        {
            QPainter p(&work);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), picture, QRect(tileX, tileY, tw, th));
            // Each copy reads only the part already filled.
            // Across: double the covered part, then fill what is left.
            int b = std::min(width, tw);
            while (2 * b < width) {
                p.drawImage(QPoint(b, 0), work.copy(0, 0, b, th));
                b *= 2;
            }
            if (width > b)
                p.drawImage(QPoint(b, 0), work.copy(0, 0, width - b, th));
            // Down, in the same way.
            while (2 * th < height) {
                p.drawImage(QPoint(0, th), work.copy(0, 0, width, th));
                th *= 2;
            }
            if (height > th)
                p.drawImage(QPoint(0, th), work.copy(0, 0, width, height - th));
        }
        g.drawImage(QPoint(x, y), work);
    });
}

} // namespace Globals
