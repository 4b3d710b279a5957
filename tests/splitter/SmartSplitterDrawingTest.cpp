// The grip styles, pixel by pixel, drawn on a white picture.
#include "SplitterTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns a brightness from 0 to 1 into a grey of 0 to 255, rounded: 0.75 gives 191. The cap is
// needed because factors and lifts can push a shade past white, as 1.00 * 1.1 does in the large
// dimple. There is no lower cap.
int Level(double v)
{
    return qRound(std::min(v, 1.0) * 255.0);
}

// The expected picture: white, with the marks each case lists.
class Expected
{
public:
    explicit Expected(QSize size)
        : image(size, QImage::Format_ARGB32)
    {
        image.fill(Qt::white);
    }
    void Pixel(int x, int y, int grey) { image.setPixel(x, y, qRgb(grey, grey, grey)); }
    void VLine(int x, int y1, int y2, int grey)
    {
        for (int y = y1; y <= y2; ++y)
            Pixel(x, y, grey);
    }
    void HLine(int x1, int x2, int y, int grey)
    {
        for (int x = x1; x <= x2; ++x)
            Pixel(x, y, grey);
    }
    // A groove of a vertical bar: light line, medium line on its left, medium ends.
    void LargeBarV(int x, int y, int light, int medium)
    {
        // The ends are drawn last because they replace light pixels: LargeBarV(4, 390) covers
        // columns 3 and 4, rows 381 to 399, and leaves (4, 381) and (4, 399) medium.
        VLine(x, y - 9, y + 9, light);
        VLine(x - 1, y - 9, y + 9, medium);
        HLine(x - 1, x, y - 9, medium);
        HLine(x - 1, x, y + 9, medium);
    }
    void LargeBarH(int x, int y, int light, int medium)
    {
        HLine(x - 9, x + 9, y, light);
        HLine(x - 9, x + 9, y - 1, medium);
        VLine(x - 9, y - 1, y, medium);
        VLine(x + 9, y - 1, y, medium);
    }
    // Fills a 3 by 3 square with the base shade, then overwrites the middle cross, so the four
    // corners alone keep the base. Left and top are darker than right and bottom, and the centre
    // is darkest.
    void SmallDimple(int x, int y, double base, double lift)
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                Pixel(x + dx, y + dy, Level(base + lift));
        Pixel(x - 1, y, Level(0.44 + lift));
        Pixel(x, y - 1, Level(0.44 + lift));
        Pixel(x, y + 1, Level(0.6 + lift));
        Pixel(x + 1, y, Level(0.6 + lift));
        Pixel(x, y, Level(0.3 + lift));
    }
    // Puts the middle entry of the table on (x, y), so column 1 lands on x - 2 and column 5 on x +
    // 2. Entries of -1 are skipped and keep the white background. The factor applies before the
    // cap: at 1.1, 83 becomes 0.913, a grey of 233, while 96 becomes plain white.
    void LargeDimple(int x, int y, const int (&table)[5][5], double factor)
    {
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 5; ++c)
                if (table[r - 1][c - 1] >= 0)
                    Pixel(x - 3 + c, y - 3 + r, Level(table[r - 1][c - 1] / 100.0 * factor));
    }

    QImage image;
};

// One large dimple, rows top to bottom, in hundredths (written out here
// from the design, not taken from the code).
const int kDimple[5][5] = {
    {-1, 49, 9, 48, -1}, {48, 2, 22, 29, 56}, {11, 37, 64, 75, 65}, {57, 64, 100, 100, 83}, {-1, 75, 96, 84, -1},
};
const int kDimpleDisabled[5][5] = {
    {-1, 62, 42, 62, -1}, {61, 38, 48, 51, 65}, {44, 57, 71, 76, 72}, {67, 70, 88, 89, 80}, {-1, 77, 87, 81, -1},
};

const int kLight = Level(0.75), kMedium = Level(0.62), kDark = Level(0.55);
const int kDarkDisabled = Level(0.70), kLightDisabled = Level(0.87), kMediumDisabled = Level(0.82);

struct DrawCase {
    const char* name;
    QSize size;
    // Handed to the TestWindow. The rows with 9 expect dimples for the automatic type, and darker
    // small bars and small dimples than the rows with 0.
    int frame;
    // 0 lets the bar choose by its size and frame; 1 is small bars, 2 large bars, 3 small dimples,
    // 4 one large dimple. A value such as 7 gives no grip.
    int handleType;
    bool enabled;
    bool activeWindow;
    std::function<void(Expected&)> marks;
};

// Positions follow from the halved size, rounded down. With c as half the thickness, three small
// bars sit at c - 2, c and c + 2, two small ones at c - 1 and c + 1, and two large ones at c - 1
// and c + 2. Rows one pixel apart pin the thresholds of the automatic choice: 9 or 10 thick, 120
// or 121 long, and 20 or 21 long with frame 9.
const DrawCase kDrawCases[] = {
    {"document_window_two_large_bars", {10, 780}, 0, 2, true, true,
     [](Expected& e) {
         e.LargeBarV(4, 390, kLight, kMedium);
         e.LargeBarV(7, 390, kLight, kMedium);
     }},
    {"automatic_ten_wide_three_small_bars", {10, 780}, 0, 0, true, true,
     [](Expected& e) {
         for (int x : {3, 5, 7})
             e.VLine(x, 385, 395, kDark);
     }},
    {"automatic_nine_wide_two_small_bars", {9, 500}, 0, 0, true, true,
     [](Expected& e) {
         for (int x : {3, 5})
             e.VLine(x, 245, 255, kDark);
     }},
    {"automatic_thirteen_by_121_two_large_bars", {13, 121}, 0, 0, true, true,
     [](Expected& e) {
         e.LargeBarV(5, 60, kLight, kMedium);
         e.LargeBarV(8, 60, kLight, kMedium);
     }},
    {"automatic_thirteen_by_120_three_small_bars", {13, 120}, 0, 0, true, true,
     [](Expected& e) {
         for (int x : {4, 6, 8})
             e.VLine(x, 55, 65, kDark);
     }},
    {"horizontal_three_small_bars", {780, 10}, 0, 1, true, true,
     [](Expected& e) {
         for (int y : {3, 5, 7})
             e.HLine(385, 395, y, kDark);
     }},
    {"horizontal_two_large_bars", {300, 16}, 0, 2, true, true,
     [](Expected& e) {
         e.LargeBarH(150, 7, kLight, kMedium);
         e.LargeBarH(150, 10, kLight, kMedium);
     }},
    {"metal_window_three_small_dimples", {6, 20}, 9, 0, true, true,
     [](Expected& e) {
         // The dimples lie 6 pixels apart around 20 / 2 = 10 and cover rows 3-5, 9-11 and 15-17.
         // They do not overlap, so the order of the loop is free.
         for (int y : {16, 10, 4})
             e.SmallDimple(3, y, 0.68, 0.0);
     }},
    {"metal_window_one_large_dimple", {6, 21}, 9, 0, true, true,
     [](Expected& e) { e.LargeDimple(3, 10, kDimple, 1.0); }},
    {"fixed_small_dimples_on_a_plain_window", {20, 100}, 0, 3, true, true,
     [](Expected& e) {
         for (int y : {56, 50, 44})
             e.SmallDimple(10, y, 0.8, 0.0);
     }},
    {"fixed_large_dimple_on_a_plain_window", {20, 100}, 0, 4, true, true,
     [](Expected& e) { e.LargeDimple(10, 50, kDimple, 1.1); }},
    {"metal_window_small_bars_darker", {10, 100}, 9, 1, true, true,
     [](Expected& e) {
         for (int x : {3, 5, 7})
             e.VLine(x, 45, 55, Level(0.42));
     }},
    {"disabled_small_bars", {10, 100}, 0, 1, false, true,
     [](Expected& e) {
         for (int x : {3, 5, 7})
             e.VLine(x, 45, 55, kDarkDisabled);
     }},
    {"disabled_large_bars", {16, 316}, 0, 2, false, true,
     [](Expected& e) {
         e.LargeBarV(7, 158, kLightDisabled, kMediumDisabled);
         e.LargeBarV(10, 158, kLightDisabled, kMediumDisabled);
     }},
    {"inactive_window_bars_disabled_shades", {10, 100}, 0, 1, true, false,
     [](Expected& e) {
         for (int x : {3, 5, 7})
             e.VLine(x, 45, 55, kDarkDisabled);
     }},
    {"inactive_window_small_dimples_lighter", {20, 100}, 0, 3, true, false,
     [](Expected& e) {
         // The lift of 0.2 brings the corners to 1.0, which is white, and the centre from 0.3 to
         // 0.5. What is left to see is a cross.
         for (int y : {56, 50, 44})
             e.SmallDimple(10, y, 0.8, 0.2);
     }},
    {"disabled_bar_small_dimples_not_lighter", {20, 100}, 0, 3, false, true,
     [](Expected& e) {
         // Bars take the same shades when disabled as in an inactive window, but small dimples
         // ignore the enabled state: the inactive window is what lifts them.
         for (int y : {56, 50, 44})
             e.SmallDimple(10, y, 0.8, 0.0);
     }},
    {"disabled_large_dimple", {20, 100}, 0, 4, false, true,
     [](Expected& e) { e.LargeDimple(10, 50, kDimpleDisabled, 1.1); }},
    {"odd_thickness_truncates_the_centre", {7, 100}, 0, 1, true, true,
     [](Expected& e) {
         for (int x : {1, 3, 5})
             e.VLine(x, 45, 55, kDark);
     }},
    {"style_outside_the_range_draws_nothing", {10, 100}, 0, 7, true, true, [](Expected&) {}},
};

// Shows a bar in its own window (made the active one when asked) and draws
// it onto a white picture.
struct Drawn {
    // Declared before bar because the constructor asks the window for the bar. The window is 100
    // pixels larger each way, which leaves 50 around the bar.
    TestWindow window;
    SmartSplitter* bar = nullptr;

    Drawn(QSize size, int frame, bool active)
        : window(QSize(size.width() + 100, size.height() + 100), frame)
    {
        bar = window.AddSplitter(QRect(QPoint(50, 50), size));
        // Without this branch the window is not shown here, which is how the inactive cases come
        // about. The outcome of the wait is dropped; GripStyles checks isActiveWindow() itself
        // before it compares shades.
        if (active) {
            window.Show();
            window.holder->activateWindow();
            (void)QTest::qWaitForWindowActive(window.holder.get());
        }
    }
    QImage Render() const
    {
        QImage image(bar->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Empty flags leave out the window background and the child widgets, which render() draws
        // by default, so pixels the bar itself does not paint stay white.
        bar->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

// The first pixel where two pictures differ, for a readable failure.
testing::AssertionResult SamePicture(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is "
                       << QColor(actual.pixel(x, y)).name().toStdString() << ", expected "
                       << QColor(expected.pixel(x, y)).name().toStdString();
    return testing::AssertionSuccess();
}

// A window that failed to become active would give other shades and a misleading difference, so
// that state is an ASSERT and ends the test, while a wrong picture is reported and the remaining
// rows still run.
TEST(SmartSplitterDrawing, GripStyles)
{
    for (const DrawCase& row : kDrawCases) {
        SCOPED_TRACE(row.name);
        Drawn drawn(row.size, row.frame, row.activeWindow);
        drawn.bar->setHandleType(row.handleType);
        drawn.bar->setEnabled(row.enabled);
        ASSERT_EQ(drawn.bar->isActiveWindow(), row.activeWindow);
        Expected expected(row.size);
        row.marks(expected);
        EXPECT_TRUE(SamePicture(drawn.Render(), expected.image));
    }
}

TEST(SmartSplitterDrawing, AutomaticChoice)
{
    struct Case {
        const char* name;
        QSize size;
        int frame;
        bool dimple;
        bool large;
        int count;
    };
    // Large marks need both sides: 13 by 121 is enough, while 13 by 120 and 12 by 500 are not.
    // With frame 9 a size of 6 by 21 will do. The last row swaps the sides, since thickness is
    // measured across the bar.
    const Case cases[] = {
        {"thick_and_long", {13, 121}, 0, false, true, 2},
        {"thick_and_short", {13, 120}, 0, false, false, 3},
        {"medium", {12, 500}, 0, false, false, 3},
        {"thin", {9, 500}, 0, false, false, 2},
        {"metal_long_enough", {6, 21}, 9, true, true, 1},
        {"metal_short", {6, 20}, 9, true, false, 3},
        {"metal_thin", {5, 500}, 9, true, false, 3},
        {"horizontal_thick_and_long", {121, 13}, 0, false, true, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(800, 800), row.frame);
        SmartSplitter* bar = window.AddSplitter(QRect(QPoint(10, 10), row.size));
        bar->setHandleType(0);
        EXPECT_EQ(bar->handleDimple, row.dimple);
        EXPECT_EQ(bar->handleLarge, row.large);
        EXPECT_EQ(bar->handleCount, row.count);
    }
}

// Type 4 sets both flags, and 12 leaves them as they were. The zero count is what tells that no
// marks are to be drawn.
TEST(SmartSplitterDrawing, StyleOutsideTheRangeKeepsTheShape)
{
    TestWindow window;
    SmartSplitter* bar = window.AddSplitter(QRect(10, 10, 10, 300));
    bar->setHandleType(4);
    bar->setHandleType(12);
    EXPECT_TRUE(bar->handleDimple);
    EXPECT_TRUE(bar->handleLarge);
    EXPECT_EQ(bar->handleCount, 0);
}

TEST(SmartSplitterDrawing, ConcealedBarDrawsNothingButTheOwnerStillPaints)
{
    Drawn drawn(QSize(10, 100), 0, true);
    drawn.bar->setHandleType(1);
    drawn.bar->setConceal(true);
    // The document window draws a line in its own background colour at x = 1.
    QObject::connect(drawn.bar, &SmartSplitter::Paint, drawn.bar,
                     [&](QPainter& g) { g.fillRect(1, 0, 1, drawn.bar->height(), QColor(0xF2, 0xF2, 0xF2)); });
    Expected expected(QSize(10, 100));
    expected.VLine(1, 0, 99, 0xF2);
    EXPECT_TRUE(SamePicture(drawn.Render(), expected.image));
}

// Pixel (3, 50) lies inside the first small bar, so black there proves that Paint is emitted after
// the grip is drawn.
TEST(SmartSplitterDrawing, OwnerPaintsOverTheGrip)
{
    Drawn drawn(QSize(10, 100), 0, true);
    drawn.bar->setHandleType(1);
    QObject::connect(drawn.bar, &SmartSplitter::Paint, drawn.bar,
                     [](QPainter& g) { g.fillRect(3, 50, 1, 1, Qt::black); });
    Expected expected(QSize(10, 100));
    for (int x : {3, 5, 7})
        expected.VLine(x, 45, 55, kDark);
    expected.Pixel(3, 50, 0);
    EXPECT_TRUE(SamePicture(drawn.Render(), expected.image));
}

// With live dragging disabled, a press alone turns the bar into a filled rectangle with a one
// pixel frame, and the release brings the plain picture back. Type 7 shows that the outline does
// not depend on a grip.
TEST(SmartSplitterDrawing, DeferredDragShowsAnOutline)
{
    for (int type : {1, 7}) {
        SCOPED_TRACE(type);
        Drawn drawn(QSize(10, 100), 0, true);
        drawn.bar->DisableLiveDrag = true;
        drawn.bar->setHandleType(type);
        QPalette palette = drawn.bar->palette();
        // A fill colour other than white, so that the filled inside can be told from unpainted
        // pixels.
        palette.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
        drawn.bar->setPalette(palette);
        drawn.bar->attach(drawn.window.Add(ControlKind::Canvas, QRect(0, 0, 50, 100)));
        SendMouse(*drawn.bar, QEvent::MouseButtonPress, QPoint(5, 5));
        Expected expected(QSize(10, 100));
        // Fill, frame, then grip: the inside is columns 1 to 8 and rows 1 to 98, and the marks lie
        // on top of it.
        for (int y = 1; y <= 98; ++y)
            expected.HLine(1, 8, y, 0xF2);
        expected.HLine(0, 9, 0, kMedium);
        expected.HLine(0, 9, 99, kMedium);
        expected.VLine(0, 0, 99, kMedium);
        expected.VLine(9, 0, 99, kMedium);
        if (type == 1) {
            for (int x : {3, 5, 7})
                expected.VLine(x, 45, 55, kDark);
        }
        EXPECT_TRUE(SamePicture(drawn.Render(), expected.image));
        SendMouse(*drawn.bar, QEvent::MouseButtonRelease, QPoint(5, 5));
        Expected after(QSize(10, 100));
        if (type == 1) {
            for (int x : {3, 5, 7})
                after.VLine(x, 45, 55, kDark);
        }
        EXPECT_TRUE(SamePicture(drawn.Render(), after.image));
    }
}

}  // namespace
