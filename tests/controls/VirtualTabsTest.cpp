/*
 * Drives a VirtualTabs control through its public calls and checks its layout, hit tests, painting
 * and mouse handling. The fixture gives it a synthetic picture whose pieces have distinct colours,
 * so a pixel read back from a grab tells which piece was drawn there. SetUp works out the right
 * edge of each tab from the font, apart from the control, and the tests place their points by
 * those edges. A separate test holds the real tabs picture to the sizes this layout needs.
 */
#include "controls/FilterSelectorGlobal.h"
#include "controls/GlobalsGraphics.h"
#include "controls/VirtualTabs.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kPieceWidth = 10;
constexpr int kPieceHeight = 20;

// Every piece a solid colour that names its column and row.
QRgb PieceColour(int column, int row)
{
    // Columns 0 to 4 give red 20 to 180 and rows 0 to 3 give green 20 to 140, so the 20 colours
    // differ from one another. Blue stays at 200, apart from the 0xF2 background. Column 3, row 1
    // is (140, 60, 200).
    return qRgb(20 + 40 * column, 20 + 40 * row, 200);
}

QImage GridPicture()
{
    QImage picture(5 * kPieceWidth, 4 * kPieceHeight, QImage::Format_RGB32);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            for (int y = 0; y < kPieceHeight; ++y)
                for (int x = 0; x < kPieceWidth; ++x)
                    picture.setPixel(column * kPieceWidth + x, row * kPieceHeight + y, PieceColour(column, row));
    return picture;
}

// (column, row) of a sampled colour, or (-1, -1).
std::pair<int, int> PieceAt(QRgb colour)
{
    // The match is exact, so a blended or darkened pixel finds no piece and gives (-1, -1), which
    // no expected row contains.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            if (colour == PieceColour(column, row))
                return {column, row};
    return {-1, -1};
}

const QStringList kNames = {QStringLiteral("Modify"), QStringLiteral("Replace"), QStringLiteral("Macros")};

class VirtualTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tabs.resize(400, 28);
        tabs.TabNames = kNames.join(QLatin1Char('\n'));
        tabs.pieces = GridPicture();
        tabs.backgroundColor = QColor(0xF2, 0xF2, 0xF2);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        render();
        // The expected edges hold only while the control measures its names in this same font.
        // Text widths of 40, 50 and 45 would give S = 56, 122, 183: running sums of width plus 16,
        // counted from the strip's left.
        const QFontMetrics metrics(Globals::SystemFont(QStringLiteral("SmallSystem")));
        int total = 0;
        for (const QString& name : kNames) {
            total += 16 + metrics.horizontalAdvance(name);
            S.push_back(total);
        }
    }

    QImage render() { return tabs.grab().toImage(); }
    // A point on the strip: x and y relative to the strip's left and top.
    QPoint strip(int x, int y) const { return QPoint(tabs.stripLeft() + x, tabs.stripTop() + y); }

    VirtualTabs tabs;
    std::vector<int> S;
};

TEST_F(VirtualTabsTest, EachTabIsItsTextPlusSixteenPixelsCentredAboveTwoPixels)
{
    EXPECT_EQ(tabs.tabRightEdges(), S);
    EXPECT_EQ(tabs.tabWidth(), S.back());
    EXPECT_EQ(tabs.pieceWidth(), kPieceWidth);
    EXPECT_EQ(tabs.pieceHeight(), kPieceHeight);
    // Whole division leaves an odd spare pixel on the right: a strip 183 wide starts at 108 and
    // has 109 pixels after it.
    EXPECT_EQ(tabs.stripLeft(), (400 - S.back()) / 2);
    EXPECT_EQ(tabs.stripTop(), 28 - kPieceHeight - 2);
}

TEST_F(VirtualTabsTest, HitTestsFollowTheTabEdges)
{
    struct Row
    {
        const char* name;
        int x;
        int y;
        int expected;
    };
    const int top = 1;
    // The outermost pixels do not count: x runs from 1 to S[2] - 1 and y from 1 to 17, two rows
    // short at the bottom. Between two tabs the edge pixel goes to the left one, so S[0] is tab 0
    // and S[0] + 1 is tab 1.
    const Row rows[] = {
        {"left_edge_of_the_strip", 0, 5, -1},
        {"first_column_inside", 1, 5, 0},
        {"boundary_belongs_to_the_left_tab", S[0], 5, 0},
        {"just_right_of_the_boundary", S[0] + 1, 5, 1},
        {"second_boundary", S[1], 5, 1},
        {"last_column_inside", S[2] - 1, 5, 2},
        {"right_edge_of_the_strip", S[2], 5, -1},
        {"top_row", 5, 0, -1},
        {"second_row", 5, top, 0},
        {"lowest_row_that_counts", 5, kPieceHeight - 3, 0},
        {"second_to_last_row", 5, kPieceHeight - 2, -1},
        {"last_row", 5, kPieceHeight - 1, -1},
        {"above_the_strip", 5, -3, -1},
    };
    for (const auto& row : rows) {
        const QPoint p = strip(row.x, row.y);
        EXPECT_EQ(tabs.tabForPosition(p.x(), p.y()), row.expected) << row.name;
    }
}

TEST_F(VirtualTabsTest, PiecesFollowTheSelectedTab)
{
    // Sampled on the strip's first row, clear of the texts.
    struct Sample
    {
        const char* part;
        int x;
    };
    // A divider lies centred on a tab's right edge, 5 pixels to either side with these 10-pixel
    // pieces. S - 7 is therefore clear of the divider yet inside the 8-pixel text margin, and the
    // last body sample steps back 12 to clear the right end.
    const Sample samples[] = {
        {"left_end", 2},
        {"body_0", S[0] - 7},
        {"divider_0", S[0]},
        {"body_1", S[1] - 7},
        {"divider_1", S[1]},
        {"body_2", S[2] - 12},
        {"right_end", S[2] - 2},
    };
    struct Row
    {
        const char* name;
        int value;
        bool enabled;
        std::vector<std::pair<int, int>> expected; // (column, row) per sample
    };
    // The picture's row is 0 for a plain tab and 1 for the selected one, plus 2 when the control
    // is disabled. A divider is column 2 in the row of the tab on its left, except before the
    // selected tab, where it is column 3 in that tab's row. A value of 5 matches no tab, so
    // nothing is drawn selected.
    const std::vector<Row> rows = {
        {"first_selected", 0, true, {{0, 1}, {1, 1}, {2, 1}, {1, 0}, {2, 0}, {1, 0}, {4, 0}}},
        {"middle_selected", 1, true, {{0, 0}, {1, 0}, {3, 1}, {1, 1}, {2, 1}, {1, 0}, {4, 0}}},
        {"last_selected", 2, true, {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {3, 1}, {1, 1}, {4, 1}}},
        {"none_selected", 5, true, {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {2, 0}, {1, 0}, {4, 0}}},
        {"disabled_middle_selected", 1, false, {{0, 2}, {1, 2}, {3, 3}, {1, 3}, {2, 3}, {1, 2}, {4, 2}}},
    };
    for (const auto& row : rows) {
        tabs.setValue(row.value);
        tabs.Enable(row.enabled);
        const QImage image = render();
        for (std::size_t i = 0; i < std::size(samples); ++i) {
            const QPoint p = strip(samples[i].x, 0);
            EXPECT_EQ(PieceAt(image.pixel(p)), row.expected[i]) << row.name << " " << samples[i].part;
        }
    }
}

TEST_F(VirtualTabsTest, ANarrowOrLowControlShowsOnlyItsBackground)
{
    struct Row
    {
        const char* name;
        QSize size;
    };
    const Row rows[] = {{"narrower_than_16_per_tab", QSize(31, 28)}, {"lower_than_a_piece", QSize(400, 19)}};
    for (const auto& row : rows) {
        tabs.resize(row.size);
        const QImage image = render();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), qRgb(0xF2, 0xF2, 0xF2)) << row.name << " " << x << "," << y;
    }
}

TEST_F(VirtualTabsTest, ChoosingATabWithTheMouse)
{
    // The spy adds up over the whole test, so the expected counts run on from step to step: 0, 0,
    // 1, 2, 3, 4.
    QSignalSpy changes(&tabs, &VirtualTabs::Change);
    const QPoint tab0 = strip(5, 5);
    const QPoint tab1 = strip(S[0] + 5, 5);
    const QPoint tab2 = strip(S[1] + 5, 5);
    const QPoint away = strip(5, -3);

    // Press, drag off, release: nothing.
    ASSERT_TRUE(tabs.MouseDown(tab1.x(), tab1.y()));
    tabs.MouseDrag(away.x(), away.y());
    tabs.MouseUp(away.x(), away.y());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(tabs.Value(), 0);

    // Press, drag onto another tab, release there: nothing.
    ASSERT_TRUE(tabs.MouseDown(tab1.x(), tab1.y()));
    tabs.MouseDrag(tab2.x(), tab2.y());
    tabs.MouseUp(tab2.x(), tab2.y());
    EXPECT_EQ(changes.count(), 0);

    // Press, drag off and back, release: chosen.
    ASSERT_TRUE(tabs.MouseDown(tab1.x(), tab1.y()));
    tabs.MouseDrag(away.x(), away.y());
    tabs.MouseDrag(tab1.x(), tab1.y());
    tabs.MouseUp(tab1.x(), tab1.y());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(tabs.Value(), 1);

    // The tab already chosen raises Change again, and so does the same Value.
    ASSERT_TRUE(tabs.MouseDown(tab1.x(), tab1.y()));
    tabs.MouseUp(tab1.x(), tab1.y());
    EXPECT_EQ(changes.count(), 2);
    tabs.setValue(1);
    EXPECT_EQ(changes.count(), 3);

    // A press beside the strip is not taken.
    EXPECT_FALSE(tabs.MouseDown(away.x(), away.y()));

    // Real events.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tab0);
    EXPECT_EQ(tabs.Value(), 0);
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(VirtualTabsTest, APressedTabIsDarkenedAcrossItsWholeWidth)
{
    const QImage before = render();
    auto darker = [&](const QImage& image, int x) {
        const QPoint p = strip(x, 2);
        return qGray(image.pixel(p)) < qGray(before.pixel(p));
    };
    struct Row
    {
        const char* name;
        int tab;
        int firstDark;
        int lastDark;
    };
    // The first and the last tab one pixel narrower, a middle tab exactly.
    const Row rows[] = {
        {"first_tab", 0, 1, S[0] - 1},
        {"middle_tab", 1, S[0], S[1] - 1},
        {"last_tab", 2, S[1], S[2] - 2},
    };
    for (const auto& row : rows) {
        const QPoint p = strip(row.tab == 0 ? 5 : S[std::size_t(row.tab - 1)] + 5, 5);
        ASSERT_TRUE(tabs.MouseDown(p.x(), p.y())) << row.name;
        const QImage pressed = render();
        // One pixel is probed on both sides of each end, so a darkened area shifted or resized by
        // a single pixel fails.
        EXPECT_FALSE(darker(pressed, row.firstDark - 1)) << row.name;
        EXPECT_TRUE(darker(pressed, row.firstDark)) << row.name;
        EXPECT_TRUE(darker(pressed, row.lastDark)) << row.name;
        EXPECT_FALSE(darker(pressed, row.lastDark + 1)) << row.name;
        // Releasing off the strip chooses no tab, so the selection stays as it was when the
        // reference picture was taken, and the next row can still be compared with it.
        tabs.MouseDrag(-100, -100);
        tabs.MouseUp(-100, -100);
    }
}

} // namespace

namespace {

TEST(TabsPicture, IsAGridOfFiveByFourPiecesThatFitsTheDocumentWindowsStrip)
{
    const QImage picture(QStringLiteral(SIVLO_TEST_DATA_DIR "/../../resources/tabs.png"));
    // A picture that failed to load has size 0, which would pass the checks below, so the test
    // stops here.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width() % 5, 0);
    EXPECT_EQ(picture.height() % 4, 0);
    // The document window's strip is 28 pixels high, with 2 below the pieces.
    EXPECT_LE(picture.height() / 4, 26);
    // Each tab's 8-pixel margins cover half a divider and more.
    EXPECT_LE(picture.width() / 5, 16);
}

} // namespace
