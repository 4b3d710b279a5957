/*
 * These tests check the tile drawing pixel by pixel and compare the string measures and system
 * fonts with what Qt reports. For tiles, a numbered source picture is painted onto a white canvas,
 * so each canvas pixel can be traced to a source pixel or shown to be untouched. The font tests
 * rely on relations between values, because real sizes differ between platforms.
 */
#include "controls/GlobalsGraphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A picture whose every pixel is different, so that a copy can be traced.
QImage NumberedPicture(int width, int height)
{
    // Red depends only on x and green only on y. Since 7 and 11 are odd, neither repeats within
    // 256 steps, so colours stay unique up to 256 by 256 pixels.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return picture;
}

TEST(DrawTiles, RepeatsTheTileFromTheTopLeftCornerAndCutsAtTheEdges)
{
    // At this size no source pixel is white, so a canvas pixel that was not drawn cannot pass for
    // a copied one.
    const QImage source = NumberedPicture(40, 30);
    struct Row
    {
        const char* name;
        QRect target;
        QRect tile; // width or height -1: the picture's own
    };
    const Row rows[] = {
        {"wide_strip_of_a_16_by_20_tile", QRect(3, 4, 100, 20), QRect(5, 6, 16, 20)},
        {"area_taller_than_the_tile", QRect(0, 0, 70, 65), QRect(2, 3, 9, 7)},
        {"area_lower_than_the_tile", QRect(1, 1, 33, 5), QRect(0, 0, 8, 12)},
        {"tile_is_the_whole_picture", QRect(0, 0, 90, 70), QRect(0, 0, -1, -1)},
        {"single_tile_cut", QRect(10, 10, 5, 5), QRect(20, 20, 10, 10)},
    };
    for (const auto& row : rows) {
        QImage canvas(120, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The painter lives in its own block so that painting has ended before the canvas is
            // read.
            QPainter painter(&canvas);
            Globals::DrawTiles(painter, source, row.target.x(), row.target.y(), row.target.width(),
                               row.target.height(), row.tile.x(), row.tile.y(), row.tile.width(), row.tile.height());
        }
        const int tw = row.tile.width() == -1 ? source.width() : row.tile.width();
        const int th = row.tile.height() == -1 ? source.height() : row.tile.height();
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                QRgb expected = qRgb(255, 255, 255);
                if (row.target.contains(x, y)) {
                    // The remainder gives the position inside the repeated tile. In the first row
                    // canvas x = 20 gives (20 - 3) % 16 = 1, so source column 5 + 1 = 6. The width
                    // of 100 holds six whole tiles and four columns of a seventh.
                    const int dx = (x - row.target.x()) % tw;
                    const int dy = (y - row.target.y()) % th;
                    expected = source.pixel(row.tile.x() + dx, row.tile.y() + dy);
                }
                ASSERT_EQ(canvas.pixel(x, y), expected) << row.name << " at " << x << "," << y;
            }
        }
    }
}

// A tile without width or height cannot advance across the area, so such calls must return without
// drawing. The negative width is -3 because -1 stands for the picture's full width.
TEST(DrawTiles, AnEmptyTileOrAreaDrawsNothing)
{
    const QImage source = NumberedPicture(10, 10);
    struct Row
    {
        const char* name;
        int width, height, tileWidth, tileHeight;
    };
    const Row rows[] = {
        {"zero_tile_width", 50, 50, 0, 5},
        {"zero_tile_height", 50, 50, 5, 0},
        {"negative_tile_width", 50, 50, -3, 5},
        {"zero_area_width", 0, 50, 5, 5},
        {"negative_area_height", 50, -4, 5, 5},
    };
    for (const auto& row : rows) {
        QImage canvas(60, 60, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            Globals::DrawTiles(painter, source, 0, 0, row.width, row.height, 0, 0, row.tileWidth, row.tileHeight);
        }
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(canvas.pixel(x, y), qRgb(255, 255, 255)) << row.name;
    }
}

TEST(SystemStringMeasure, MeasuresInTheNamedFontAtItsDefaultSize)
{
    const QFont font = Globals::SystemFont(QStringLiteral("System"));
    EXPECT_EQ(Globals::GetSystemStringHeight(QStringLiteral("System")), QFontMetrics(font).height());
    const QString text = QStringLiteral("Macros for text modifying:");
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    const int measured = Globals::GetSystemStringWidth(text, QStringLiteral("System"));
    // The integer width is the exact width rounded up, so text fits in the space measured for it:
    // 150.2 would give 151, while 150.0 stays 150.
    EXPECT_GE(measured, width);
    EXPECT_LT(measured, width + 1);
    EXPECT_EQ(Globals::GetSystemStringWidth(QString(), QStringLiteral("System")), 0);
}

TEST(SystemStringMeasure, SizeZeroIsThePlatformDefault)
{
    const QFont general = Globals::SystemFont(QStringLiteral("System"), 0);
    // Qt reports -1 for a font sized in pixels, so a positive value shows that the default is a
    // real point size.
    EXPECT_GT(general.pointSizeF(), 0);
    EXPECT_EQ(Globals::SystemFont(QStringLiteral("System"), 15).pointSize(), 15);
    // Another family with size 0 gets the same default size, so the default does not depend on the
    // name here.
    EXPECT_EQ(Globals::SystemFont(QStringLiteral("DejaVu Sans"), 0).pointSizeF(), general.pointSizeF());
    // The small font is never larger than the general one.
    EXPECT_LE(Globals::SystemFont(QStringLiteral("SmallSystem")).pointSizeF(), general.pointSizeF());
}

} // namespace
