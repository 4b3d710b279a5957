/*
 * These tests pin down where a filter list puts its sections and elements, and how points,
 * scrolling, resizing and colours follow from that. Rows are filled in first, then updateList lays
 * them out and draws them into a picture. Hit tests, the scroll range and the wheel work from that
 * layout, so a changed margin or gap shifts expected numbers in several tests at once. The later
 * tests build their own lists to cover a missing size, tall fonts, and the colours that lists
 * share through FilterSelectorGlobal.
 */
#include "ListTestSupport.h"

#include "controls/FilterSelectorGlobal.h"
#include "controls/FilterSelectorGraphics.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// With a line height of 16 the three sections lie at:
//   A: title 10, alpha 26, beta 42, gap to 68, separator 68 and 69
//   B: title 79 (no elements), gap to 105, separator 105 and 106
//   C (last): title 116, gamma 132, delta 148, long 164, gap to 190
// and the picture is 190 + 20 = 210 high.
constexpr int kLine = 16;
// The text is meant to be wider than the 200-pixel list, so that layout and hit tests also meet an
// element that is cut at the right margin.
const QString kLong = QStringLiteral("a very long element text that never fits the list");

// The final true marks the last section, which keeps its bottom gap but gets no separator. The
// section without elements shows that a title alone still takes a line, a gap and a separator.
std::vector<SectionSpec> ThreeSections()
{
    return {
        {QStringLiteral("A:"), {QStringLiteral("alpha"), QStringLiteral("beta")}},
        {QStringLiteral("B:"), {}},
        {QStringLiteral("C:"), {QStringLiteral("gamma"), QStringLiteral("delta"), kLong}, true},
    };
}

// The list is not shown: the tests call its methods directly and read back numbers, so no window
// or paint event is needed.
class FilterSelectorGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.resize(200, 100);
        list.setLineHeight(kLine);
        FillList(list, ThreeSections());
        // The scroll bar is attached before updateList, so that the layout pass can set its range
        // and page step from the new content height.
        list.theScroll(&scroll);
        list.updateList();
    }

    // Measuring in the list's own font keeps the expected widths right on machines with different
    // fonts.
    int textWidth(const QString& text) const { return QFontMetrics(list.listFont()).horizontalAdvance(text); }

    FilterSelector list;
    QScrollBar scroll{Qt::Vertical};
};

TEST_F(FilterSelectorGeometry, LaysOutSectionsAndElementsLineByLine)
{
    struct Row
    {
        const char* name;
        int top;
        int height;
    };
    const std::vector<std::pair<QString, Row>> elements = {
        {QStringLiteral("alpha"), {"alpha", 26, kLine}}, {QStringLiteral("beta"), {"beta", 42, kLine}},
        {QStringLiteral("gamma"), {"gamma", 132, kLine}}, {QStringLiteral("delta"), {"delta", 148, kLine}},
        {kLong, {"long", 164, kLine}},
    };
    for (const auto& [name, row] : elements) {
        const auto element = FindElement(list, name);
        ASSERT_TRUE(element) << row.name;
        EXPECT_EQ(element->getLastY(), row.top) << row.name;
        EXPECT_EQ(element->getHeight(), row.height) << row.name;
        // The width is the full advance of the text, even for the long element that the picture
        // cuts at the right margin.
        EXPECT_EQ(element->getWidth(), textWidth(name)) << row.name;
    }
    // Heights run from the title to the end of the bottom gap, plus one when a separator follows.
    // A has three lines: 3 * 16 + 10 + 1 = 59. C is last and has four: 4 * 16 + 10 = 74. The ten
    // pixels above a title are not counted, so B starts at 10 + 59 + 10 = 79.
    const std::vector<Row> sections = {{"A", 10, 59}, {"B", 79, 27}, {"C", 116, 74}};
    // The sizes must agree before the loop, which uses one index for both vectors.
    ASSERT_EQ(list.getSections().size(), sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(list.getSections()[i]->getLastY(), sections[i].top) << sections[i].name;
        EXPECT_EQ(list.getSections()[i]->getLastHeight(), sections[i].height) << sections[i].name;
    }
    EXPECT_EQ(list.contentHeight(), 210);
    EXPECT_EQ(list.picture().height(), 210);
    EXPECT_EQ(list.getBuffWidth(), 200);
}

// Measuring and drawing have to agree, because a section that draws more than it measured would
// push the following ones out of place. Here the ten pixels above the title are counted too: three
// elements give 4 * 10 for the lines, 20 for the gaps and 1 for the separator, which makes 61, or
// 60 for a last section.
TEST_F(FilterSelectorGeometry, SectionHeightIsWhatItDraws)
{
    const FilterSelectorGraphics g(nullptr, list.listFont(), 1, 10);
    struct Row
    {
        const char* name;
        int elements;
        bool isLast;
        int expected;
    };
    const Row rows[] = {
        {"empty_section", 0, false, 31},
        {"empty_last_section", 0, true, 30},
        {"three_elements", 3, false, 61},
        {"three_elements_last", 3, true, 60},
    };
    for (const auto& row : rows) {
        FilterSelectorSection section(QStringLiteral("T:"), row.isLast);
        for (int i = 0; i < row.elements; ++i)
            section.add(std::make_shared<FilterSelectorElement>(QStringLiteral("e"), QString()));
        // A new copy for each row keeps anything that measuring or drawing changes in it from
        // reaching the next row.
        auto measure = g;
        EXPECT_EQ(section.getHeight(measure), row.expected) << row.name;
        // Drawing advances by exactly the same amount.
        int y = 0;
        section.draw(measure, y);
        EXPECT_EQ(y, row.expected) << row.name;
    }
}

// Vertically an element owns the rows from its top + 1 up to and including top + height, so alpha
// at 26 answers for 27 to 42, and 42 is still alpha although beta is drawn from there.
// Horizontally it owns the pixels from 10 to 10 + width - 1, with 190 as the limit for a text that
// is cut.
TEST_F(FilterSelectorGeometry, HitTestsFindTheElementUnderAPoint)
{
    const int alphaWidth = textWidth(QStringLiteral("alpha"));
    struct Row
    {
        const char* name;
        int x;
        int y;
        QString expected;
    };
    const QString none = QStringLiteral("(none)");
    const Row rows[] = {
        {"above_the_content_margin", 12, 5, none},
        {"title_of_first_section", 12, 20, none},
        {"top_row_of_first_element_belongs_to_title", 12, 26, none},
        {"first_row_inside_alpha", 12, 27, QStringLiteral("alpha")},
        {"top_row_of_beta_belongs_to_alpha", 12, 42, QStringLiteral("alpha")},
        {"second_row_of_beta", 12, 43, QStringLiteral("beta")},
        {"bottom_row_of_beta", 12, 58, QStringLiteral("beta")},
        {"gap_below_elements", 12, 60, none},
        {"separator", 12, 68, none},
        {"section_without_elements", 12, 90, none},
        {"gap_above_a_title", 12, 110, none},
        {"left_margin", 9, 30, none},
        {"last_pixel_of_the_text", 10 + alphaWidth - 1, 30, QStringLiteral("alpha")},
        {"right_of_the_text", 10 + alphaWidth, 30, none},
        {"element_of_the_last_section", 12, 140, QStringLiteral("gamma")},
        {"cut_element_left_of_the_right_margin", 190, 170, kLong},
        {"right_margin", 191, 170, none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NameOf(list.overElement(row.x, row.y)), row.expected) << row.name;
}

TEST_F(FilterSelectorGeometry, HitTestsFollowTheScrollOffset)
{
    // The content is 210 high in a list of 100: the scroll range ends 10
    // pixels below the content.
    EXPECT_EQ(scroll.maximum(), 120);
    EXPECT_EQ(scroll.pageStep(), 100);

    // From here a list position y stands for picture row y + 100. The long element starts at 164
    // and so owns 165 to 180: y = 80 still hits it and y = 81 does not.
    scroll.setValue(100);
    struct Row
    {
        const char* name;
        int y;
        QString expected;
    };
    const Row rows[] = {
        {"gamma_at_picture_140", 40, QStringLiteral("gamma")},
        {"delta_at_picture_150", 50, QStringLiteral("delta")},
        {"the_long_one_at_picture_180", 80, kLong},
        {"below_the_content_at_picture_181", 81, QStringLiteral("(none)")},
        {"beyond_the_picture", 111, QStringLiteral("(none)")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NameOf(list.overElement(12, row.y)), row.expected) << row.name;
}

// The maximum is the content height plus ten less the list height, and not below zero: 210 + 10 -
// 219 = 1, while 221 would give -1 and is held at 0.
TEST_F(FilterSelectorGeometry, ScrollRangeIsZeroWhenTheContentFits)
{
    struct Row
    {
        const char* name;
        int height;
        int maximum;
    };
    const Row rows[] = {
        {"content_and_ten_pixels_fit", 221, 0},
        {"one_pixel_short", 219, 1},
        {"smaller_list", 150, 70},
    };
    for (const auto& row : rows) {
        // No updateList follows, so the two resize calls alone have to bring the scroll range up
        // to date.
        list.resize(200, row.height);
        list.resizeTo(200, row.height);
        EXPECT_EQ(scroll.maximum(), row.maximum) << row.name;
    }
}

// The new value is the start plus twice deltaY, held between 0 and 120. Starting at 115, five
// steps would reach 125 and stop at 120; starting at 4, five steps up would reach -6 and stop at
// 0.
TEST_F(FilterSelectorGeometry, WheelMovesTwoPixelsPerStepWithinTheRange)
{
    struct Row
    {
        const char* name;
        int start;
        int deltaY;
        int expected;
    };
    const Row rows[] = {
        {"down_five_steps", 0, 5, 10},
        {"up_three_steps", 50, -3, 44},
        {"stops_at_the_end", 115, 5, 120},
        {"stops_at_the_top", 4, -5, 0},
    };
    for (const auto& row : rows) {
        scroll.setValue(row.start);
        EXPECT_TRUE(list.MouseWheel(0, 0, 0, row.deltaY)) << row.name;
        EXPECT_EQ(scroll.value(), row.expected) << row.name;
    }
    // Without a scroll bar the wheel is still claimed.
    FilterSelector bare;
    EXPECT_TRUE(bare.MouseWheel(0, 0, 0, 3));
}

// A width of zero leaves no picture to draw into, so the update leaves everything empty and a
// press finds nothing. The rows survive this: once the list has a width, the next updateList works
// without filling it again.
TEST(FilterSelectorPicture, UpdateWithoutASizeDoesNothing)
{
    FilterSelector list;
    list.resize(0, 100);
    FillList(list, {{QStringLiteral("A:"), {QStringLiteral("alpha")}, true}});
    list.updateList();
    EXPECT_TRUE(list.picture().isNull());
    EXPECT_EQ(list.getBuffWidth(), 0);
    EXPECT_FALSE(list.MouseDown(12, 30));
    list.resize(100, 100);
    list.updateList();
    EXPECT_EQ(list.getBuffWidth(), 100);
}

TEST(FilterSelectorPicture, LastElementsAreNeverCutWithTallFonts)
{
    // Seven sections as in the document window, at a line height well above
    // ten pixels: every element lies inside the picture, with text on it.
    FilterSelector list;
    list.resize(220, 100);
    list.setLineHeight(22);
    std::vector<SectionSpec> specs;
    for (int s = 0; s < 7; ++s) {
        SectionSpec spec{QStringLiteral("Section %1:").arg(s), {}, s == 6};
        for (int e = 0; e < 5; ++e)
            spec.elements.push_back(QStringLiteral("Element %1.%2").arg(s).arg(e));
        specs.push_back(spec);
    }
    FillList(list, specs);
    list.updateList();
    const auto last = FindElement(list, QStringLiteral("Element 6.4"));
    ASSERT_TRUE(last);
    // The last 20 pixels of the content height lie below the last section, so no element may reach
    // into them.
    EXPECT_LE(last->getLastY() + last->getHeight(), list.contentHeight() - 20);
    const QImage& picture = list.picture();
    bool inked = false;
    // QImage::pixel returns the alpha byte as well, so the plain colour needs opaque alpha before
    // the two can be compared.
    const QRgb background = 0xFF000000 | FilterSelectorGlobal::kListBackground;
    for (int y = last->getLastY(); y < last->getLastY() + last->getHeight() && !inked; ++y)
        for (int x = 10; x < 10 + last->getWidth() && !inked; ++x)
            inked = picture.pixel(x, y) != background;
    EXPECT_TRUE(inked);
}

// Each channel is halved on its own and rounded down. For 0x1D72C2 and white, red is (29 + 255) /
// 2 = 142, which is 0x8E. In the last row 255 / 2 gives 0x7F, and the dropped half must not spill
// into the channel below.
TEST(FilterSelectorGlobal, ColorAverageIsThePerChannelMean)
{
    using FilterSelectorGlobal::colorAverage;
    struct Row
    {
        const char* name;
        FilterSelectorGlobal::Color a;
        FilterSelectorGlobal::Color b;
        FilterSelectorGlobal::Color expected;
    };
    const Row rows[] = {
        {"black_towards_list_background", 0x000000, 0xF2F2F2, 0x797979},
        {"element_colour_towards_white", 0x5B5B5B, 0xFFFFFF, 0xADADAD},
        {"selected_colour_towards_white", 0x1D72C2, 0xFFFFFF, 0x8EB8E0},
        {"odd_sums_round_down", 0x010203, 0x000000, 0x000101},
        {"channels_stay_apart", 0xFF0000, 0x00FF00, 0x7F7F00},
    };
    for (const auto& row : rows)
        EXPECT_EQ(colorAverage(row.a, row.b), row.expected) << row.name;
}

// The colours live outside the list, so the values of the disabled list remain after this test
// until something sets them again. Tests that depend on a colour should therefore update their own
// list first.
TEST(FilterSelectorColours, EnabledAndDisabledListsSetTheSharedColours)
{
    FilterSelector list;
    list.resize(100, 100);
    FillList(list, {{QStringLiteral("A:"), {QStringLiteral("alpha")}, true}});
    list.updateList();
    EXPECT_EQ(FilterSelectorGlobal::elementColor, 0x5B5B5Bu);
    EXPECT_EQ(FilterSelectorGlobal::selectedElementColor, 0x1D72C2u);
    EXPECT_EQ(FilterSelectorGlobal::sectionColor, FilterSelectorGlobal::SystemTextColor());

    // Changing the enabled state is followed by updateList, the step after which the shared
    // colours are read. Each is then the mean of its normal value and the system fill colour.
    list.setEnabled(false);
    list.updateList();
    const auto fill = FilterSelectorGlobal::SystemFillColor();
    EXPECT_EQ(FilterSelectorGlobal::elementColor, FilterSelectorGlobal::colorAverage(0x5B5B5B, fill));
    EXPECT_EQ(FilterSelectorGlobal::selectedElementColor, FilterSelectorGlobal::colorAverage(0x1D72C2, fill));
    EXPECT_EQ(FilterSelectorGlobal::sectionColor,
              FilterSelectorGlobal::colorAverage(FilterSelectorGlobal::SystemTextColor(), fill));
}

} // namespace

namespace {

TEST(FilterSelectorCleaner, TheCleanerBuildsTheListWhenItsWindowOpens)
{
    // As the window opens its lists: filled, then drawn once.
    FilterSelector list;
    list.resize(200, 200);
    FillList(list, {{QStringLiteral("Fix:"), {QStringLiteral("Fix spaces")}, true}});
    list.updateList();
    EXPECT_FALSE(list.picture().isNull());
    // No line height is set here, so the first element lies one default text line below the title
    // at 10.
    EXPECT_EQ(FindElement(list, QStringLiteral("Fix spaces"))->getLastY(), 10 + list.textHeight());
}

} // namespace
