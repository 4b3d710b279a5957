// The debug overlay: which canvas a bar takes, what it marks, and what
// reaches the screen.
#include "SplitterTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A 600 by 300 window with a bar at x = 300, ten pixels thick, a canvas control on either side of
// it and one or more debug canvases over the whole. The tests turn debug mode on through the bar,
// then read the canvas's picture and mask through the probe, or render the canvas to see what
// reaches the screen.
struct Overlay {
    TestWindow window{QSize(600, 300)};
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    SmartSplitter* bar = nullptr;
    CanvasSmartSplitterDebugger* canvas = nullptr;

    explicit Overlay(int canvases = 1)
    {
        left = window.Add(ControlKind::Canvas, QRect(0, 0, 300, 300));
        bar = window.AddSplitter(QRect(300, 0, 10, 300));
        right = window.Add(ControlKind::Canvas, QRect(310, 0, 290, 300));
        for (int i = 0; i < canvases; ++i) {
            auto* c = new CanvasSmartSplitterDebugger(window.root);
            window.controls->Add(c, ControlKind::Canvas);
            // Keeps the first canvas made, the one the bar is expected to take when there are two.
            if (!canvas)
                canvas = c;
        }
        // Comes last because showing initialises the bar, which then finds its neighbours and the
        // canvases in place.
        window.Show();
    }
    QImage Render() const
    {
        QImage image(canvas->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The empty flags leave out the window background and the child widgets that render()
        // draws by default, so on the transparent fill a visible pixel can come only from the
        // canvas's own painting.
        canvas->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    static bool AllTransparent(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return false;
        return true;
    }
};

TEST(CanvasSmartSplitterDebugger, CoversTheWindowFromItsOpening)
{
    Overlay o;
    EXPECT_EQ(o.window.Bounds(o.canvas), QRect(0, 0, 600, 300));
    // Mouse events must pass through the overlay, or it would keep them from the bar beneath it.
    EXPECT_TRUE(o.canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
    o.window.Resize(QSize(700, 350));
    EXPECT_EQ(o.window.Bounds(o.canvas), QRect(0, 0, 700, 350));
}

TEST(CanvasSmartSplitterDebugger, TheFirstCanvasOfTheWindowIsTaken)
{
    Overlay o(2);
    o.bar->setDebug(true);
    EXPECT_EQ(SmartSplitterProbe::DebugCanvas(*o.bar), o.canvas);
    EXPECT_TRUE(o.canvas->debug);
    EXPECT_TRUE(SmartSplitterProbe::Debug(*o.bar));
    EXPECT_FALSE(CanvasSmartSplitterDebuggerProbe::Picture(*o.canvas).isNull());
}

TEST(CanvasSmartSplitterDebugger, PaintingRightAfterAClearDrawsNothing)
{
    Overlay o;
    o.bar->setDebug(true);
    o.canvas->clearP();
    const QRect box = CanvasSmartSplitterDebuggerProbe::DrawnBox(*o.canvas);
    EXPECT_GT(box.left(), box.right());  // the drawn box is empty
    EXPECT_TRUE(Overlay::AllTransparent(o.Render()));
}

TEST(CanvasSmartSplitterDebugger, MarksShowOnlyInsideTheDrawnBox)
{
    Overlay o;
    o.bar->setDebug(true);
    // The bar's marks: its range from -10 to 600 over its own height.
    const QRect box = CanvasSmartSplitterDebuggerProbe::DrawnBox(*o.canvas);
    // The two-point constructor includes both corners, so this box is 611 wide and 301 high, and
    // it begins left of the window.
    EXPECT_EQ(box, QRect(QPoint(-10, 0), QPoint(600, 300)));
    const QImage shown = o.Render();
    EXPECT_FALSE(Overlay::AllTransparent(shown));
    // The green outline of the bar itself, partly opaque.
    const QRgb edge = shown.pixel(300, 50);
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_LT(qAlpha(edge), 255);
    EXPECT_GT(qGreen(edge), qRed(edge));
    // Far from every mark: clear.
    EXPECT_EQ(qAlpha(shown.pixel(150, 200)), 0);
}

TEST(CanvasSmartSplitterDebugger, HiddenControlsAreCrossed)
{
    struct Case {
        const char* name;
        bool hidden;
        bool crossed;
    };
    const Case cases[] = {{"visible", false, false}, {"hidden", true, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Overlay o;
        o.bar->setDebug(true);
        // Removes the marks that entering debug mode has already made, so that the pixels read
        // below come from markControl alone.
        o.canvas->clearP();
        o.left->setVisible(!row.hidden);
        o.canvas->markControl(o.left);
        const QImage& picture = CanvasSmartSplitterDebuggerProbe::Picture(*o.canvas);
        const QImage& mask = CanvasSmartSplitterDebuggerProbe::Mask(*o.canvas);
        // The box's edge is red; a point on the diagonal only when crossed.
        EXPECT_EQ(picture.pixel(0, 150), qRgb(200, 0, 0));
        EXPECT_EQ(qGray(mask.pixel(0, 150)), 68);
        // Comparing with the flag checks both directions: the diagonal is red when the control is
        // hidden and not red when it is visible.
        EXPECT_EQ(picture.pixel(149, 149) == qRgb(200, 0, 0), row.crossed);
        EXPECT_EQ(qGray(mask.pixel(149, 149)) == 68, row.crossed);
    }
}

TEST(CanvasSmartSplitterDebugger, LimitLabelsAreBoxesOfTheirText)
{
    Overlay o;
    o.bar->setDebug(true);
    const QImage& mask = CanvasSmartSplitterDebuggerProbe::Mask(*o.canvas);
    // "maxLimit=600" ends at the max limit and sits on the bar's bottom edge,
    // 11 pixels high: its box is opaque grey 34 in the mask.
    EXPECT_EQ(qGray(mask.pixel(599, 289)), 34);
    EXPECT_EQ(qGray(mask.pixel(595, 299)), 34);
    // Eleven rows up from the bottom edge at 300 are rows 289 to 299. Row 288 is the first one
    // above the label and must still be 255.
    EXPECT_EQ(qGray(mask.pixel(595, 288)), 255);
}

TEST(CanvasSmartSplitterDebugger, LeavingDebugModeShowsNothing)
{
    Overlay o;
    o.bar->setDebug(true);
    o.bar->setDebug(false);
    EXPECT_FALSE(o.canvas->debug);
    EXPECT_EQ(SmartSplitterProbe::DebugCanvas(*o.bar), nullptr);
    EXPECT_TRUE(Overlay::AllTransparent(o.Render()));
}

TEST(CanvasSmartSplitterDebugger, DragsMarkTheControlsTheyLayOut)
{
    Overlay o;
    o.bar->setDebug(true);
    SendMouse(*o.bar, QEvent::MouseButtonPress, QPoint(5, 5));
    // Positions are relative to the bar: from 5 to 45 is 40 pixels, which takes the bar from 300
    // to 340 and its far edge to 350.
    SendMouse(*o.bar, QEvent::MouseMove, QPoint(45, 5));
    const QImage& picture = CanvasSmartSplitterDebuggerProbe::Picture(*o.canvas);
    // The right-hand control now starts at 350: its red box is there.
    EXPECT_EQ(picture.pixel(350, 150), qRgb(200, 0, 0));
    // The bar has followed the mouse, so 5 now means window x = 345, the same place as the last
    // move.
    SendMouse(*o.bar, QEvent::MouseButtonRelease, QPoint(5, 5));
}

}  // namespace
