/*
 * Tests the credits picture, its fade mask and the timer that scrolls it, without ever showing a
 * window. MakeCanvas fixes size, font and colours, setCredits then builds the picture, the mask
 * and the line offsets, and the tests read those fields back directly. The size has to be set
 * before setCredits, because the pictures are made for the width the canvas has at that moment.
 * The timer is moved by calling Action by hand, so no test waits for real time.
 */
#include "about/CreditsCanvas.h"
#include "about/CreditsTimer.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct KindRow
{
    const char* name;
    QString line;
    CreditsCanvas::LineKind kind;
    QString text;
    bool bold;
    int x;
};

TEST(CreditsCanvas, OnlyTheFirstCharacterDecidesTheKind)
{
    using K = CreditsCanvas::LineKind;
    // A leading dash or tab is a marker and is taken off once, so a second tab stays in the text.
    // A blank in front of a dash makes the line plain. An empty line carries a single blank as its
    // text, so that there is something to measure and the line still gets a height.
    const KindRow rows[] = {
        {"heading", "-Engineering", K::Heading, "Engineering", true, 0},
        {"single_dash_is_empty_heading", "-", K::Heading, "", true, 0},
        {"blank_then_dash_is_plain", " -x", K::Plain, " -x", false, 0},
        {"indented", "\tAnna, Bo", K::Indented, "Anna, Bo", false, 20},
        {"second_tab_stays", "\t\tAnna", K::Indented, "\tAnna", false, 20},
        {"empty_measures_a_blank", "", K::Empty, " ", false, 0},
        {"plain", "Copyright", K::Plain, "Copyright", false, 0},
    };
    for (const KindRow& row : rows) {
        const CreditsCanvas::Line line = CreditsCanvas::ClassifyLine(row.line);
        EXPECT_EQ(line.kind, row.kind) << row.name;
        EXPECT_EQ(line.text, row.text) << row.name;
        EXPECT_EQ(line.bold, row.bold) << row.name;
        EXPECT_EQ(line.x, row.x) << row.name;
    }
}

// This format has no alpha channel, so the fade lies in the grey of the pixels alone.
QImage::Format kMaskFormat = QImage::Format_RGB32;

TEST(CreditsCanvas, MaskFadesAtBothEdges)
{
    const QImage mask = CreditsCanvas::MakeMask(QSize(10, 148));
    ASSERT_EQ(mask.size(), QSize(10, 148));
    ASSERT_EQ(mask.format(), kMaskFormat);
    struct Row
    {
        int row;
        int grey;
    };
    // Step i is grey 255 * (1 - i/25): row i at the top, row H - i at the bottom.
    const Row rows[] = {{0, 255}, {1, 245}, {12, 133}, {24, 10}, {25, 0}, {26, 0}, {74, 0},
                        {122, 0}, {123, 0}, {124, 10}, {136, 133}, {147, 245}};
    // For step 12 the grey is 255 * (1 - 12/25) = 132.6, rounded to 133, and it is found in row 12
    // and in row 148 - 12 = 136. The bottom edge ends at 245, not 255, since its step 0 would be
    // row 148, one past the last row.
    for (const Row& r : rows) {
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(qGray(mask.pixel(x, r.row)), r.grey) << "row " << r.row << " x " << x;
    }
}

// The caller owns the canvas. Black on white gives the pixel helpers the full contrast they count
// on, and a width of 0 is allowed for the test without pictures.
CreditsCanvas* MakeCanvas(int w, int h)
{
    auto* canvas = new CreditsCanvas();
    canvas->resize(w, h);
    canvas->TextFont = QStringLiteral("SmallSystem");
    canvas->TextColor = Qt::black;
    canvas->BackColor = Qt::white;
    return canvas;
}

// A pixel is ink when its grey is below 128, so the pale edges of smoothed letters don't count.
// qGray ignores alpha, which means a transparent pixel would count as black: pass only opaque
// pictures.
int InkedPixels(const QImage& image, int minX = 0)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = minX; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    return count;
}

// Searches column by column, so the first hit is the leftmost one. A picture without ink gives -1,
// which fails the checks for x >= 20 instead of passing them.
int LeftmostInk(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

TEST(CreditsCanvas, WidthZeroKeepsTheOldPictures)
{
    std::unique_ptr<CreditsCanvas> canvas(MakeCanvas(0, 148));
    canvas->setCredits(QStringLiteral("-A\rB"));
    EXPECT_TRUE(canvas->creditsImage.isNull());
    EXPECT_TRUE(canvas->creditsMask.isNull());
    canvas->resize(248, 148);
    canvas->setCredits(QStringLiteral("-A\rB"));
    const QImage kept = canvas->creditsImage;
    // Back at width 0, new credits change the stored text but leave the last picture as it was.
    canvas->resize(0, 148);
    canvas->setCredits(QStringLiteral("other"));
    EXPECT_EQ(canvas->creditsImage, kept);
    EXPECT_EQ(canvas->credits(), QStringLiteral("other"));
}

TEST(CreditsCanvas, PictureHeightIsCanvasPlusLineHeights)
{
    std::unique_ptr<CreditsCanvas> canvas(MakeCanvas(248, 148));
    canvas->setCredits(QStringLiteral("-Sivlo 1.0\r\rNames"));
    ASSERT_EQ(canvas->lineOffsets.size(), 3u);
    // The first line starts one canvas height down, so at position 0 the text is still just below
    // the visible part.
    EXPECT_EQ(canvas->lineOffsets[0], 148);
    QFont bold = canvas->font();
    const int blank = canvas->lineOffsets[2] - canvas->lineOffsets[1];
    EXPECT_GT(blank, 0) << "an empty line adds one blank line";
    EXPECT_EQ(canvas->creditsImage.width(), 248);
    // No line follows the last one, so its height is what remains between its offset and the
    // bottom of the picture.
    const int lastHeight = canvas->creditsImage.height() - canvas->lineOffsets[2];
    EXPECT_EQ(lastHeight, blank) << "plain and empty lines are one line high";
    // The mask has the size of the canvas, not of the picture, because it stays in place while the
    // picture moves under it.
    EXPECT_EQ(canvas->creditsMask.size(), QSize(248, 148));
    // The blank band one canvas high is empty.
    EXPECT_EQ(InkedPixels(canvas->creditsImage.copy(0, 0, 248, 148 - 20)), 0);
}

TEST(CreditsCanvas, HeadingIsBoldAndIndentedLinesWrapAtTwenty)
{
    std::unique_ptr<CreditsCanvas> canvas(MakeCanvas(248, 148));
    canvas->setCredits(QStringLiteral("Engineering"));
    const int plainInk = InkedPixels(canvas->creditsImage);
    canvas->setCredits(QStringLiteral("-Engineering"));
    const int boldInk = InkedPixels(canvas->creditsImage);
    EXPECT_GT(boldInk, plainInk) << "the heading is bold, without its dash";

    canvas->setCredits(QStringLiteral("\tAnna"));
    // The height with one short name is the measure for the wrapped case below.
    const int oneLine = canvas->creditsImage.height();
    EXPECT_GE(LeftmostInk(canvas->creditsImage), 20);
    canvas->setCredits(QStringLiteral("\tAnna Aubry, Jonas Feld, Tavel Morun, Ilse Varga, Nadia Okoro, Piet Lindqvist"));
    EXPECT_GT(canvas->creditsImage.height(), oneLine) << "a long indented line wraps";
    EXPECT_GE(LeftmostInk(canvas->creditsImage), 20) << "continuation lines keep x = 20";
}

TEST(CreditsTimer, WithoutCanvasDoesNothing)
{
    CreditsTimer timer;
    timer.Action();
    timer.Action();
    EXPECT_EQ(timer.Ypos(), 0);
}

TEST(CreditsTimer, CycleIsPictureHeightPlusTwenty)
{
    std::unique_ptr<CreditsCanvas> canvas(MakeCanvas(50, 40));
    canvas->setCredits(QStringLiteral("x"));
    // setCredits has made the mask; the picture is now replaced by one of known height, so the
    // cycle doesn't depend on font metrics: 300 + 20 = 320 ticks, at positions 0 to -319.
    canvas->creditsImage = QImage(50, 300, QImage::Format_ARGB32_Premultiplied);
    canvas->creditsImage.fill(Qt::white);
    CreditsTimer timer;
    // The timer gets a plain pointer. It is declared after the canvas and so is destroyed before
    // it.
    timer.theCanvas = canvas.get();
    for (int tick = 0; tick < 319; ++tick) {
        ASSERT_EQ(timer.Ypos(), -tick);
        timer.Action();
    }
    EXPECT_EQ(timer.Ypos(), -319);
    timer.Action(); // draws at -319 and starts again
    EXPECT_EQ(timer.Ypos(), 0);
    timer.Action();
    EXPECT_EQ(timer.Ypos(), -1);
}

TEST(CreditsCanvas, ScrolledPictureShowsThroughTheMask)
{
    // A black picture under the fade: white where the mask is white, black
    // where it is black, grey in between; rows past the picture stay clear.
    const QSize size(8, 60);
    QImage picture(8, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    const QImage mask = CreditsCanvas::MakeMask(size);
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&shown);
        CreditsCanvas::DrawScrolled(p, size, Qt::white, picture, mask, 0);
    }
    EXPECT_EQ(qGray(shown.pixel(3, 0)), 255);
    // The mask for 60 rows has step 12 in row 12 and step 1 in row 59, and is black from row 25 to
    // row 35. The tolerance of 2 leaves room for rounding when the layers are blended.
    EXPECT_NEAR(qGray(shown.pixel(3, 12)), 133, 2);
    EXPECT_EQ(qGray(shown.pixel(3, 30)), 0);
    EXPECT_NEAR(qGray(shown.pixel(3, 59)), 245, 2);
    {
        QPainter p(&shown);
        CreditsCanvas::DrawScrolled(p, size, Qt::white, picture, mask, -70); // rows 70..129: 30 rows left
    }
    // At -70, canvas row 29 shows picture row 99, the last one. Rows 29 and 30 both lie where the
    // mask is black, so the white in row 30 can only be the background.
    EXPECT_EQ(qGray(shown.pixel(3, 29)), 0);
    EXPECT_EQ(qGray(shown.pixel(3, 30)), 255) << "past the picture's end the canvas is clear";
}

} // namespace
