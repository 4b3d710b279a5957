// Attaching and detaching controls: the rules derived from a control's side,
// kind and locks, the offsets it raises, embedded controls, neighbours.
#include "SplitterTestSupport.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// One row of the table of attach rules: a bar's direction and a control's kind, traits and locks,
// followed by the three values that attaching must derive from them. The rows put the control
// before the bar, so the offset they expect is the one at the low end.
struct SuggestionCase {
    const char* name;
    // True puts an upright bar to the right of the control, false a level bar below it. The same
    // kind can get different values in the two cases.
    bool vertical;
    ControlKind kind;
    ControlTraits traits;
    ControlLocks locks;
    int minSizeVisible;
    // The expected MinLimitOffset of a bar that has nothing else attached.
    int offset;
    bool shouldResize;
};

const ControlLocks kLeftTop = ControlLock::Left | ControlLock::Top;
const ControlLocks kLeftRight = ControlLock::Left | ControlLock::Right;
const ControlLocks kTopBottom = ControlLock::Top | ControlLock::Bottom;
const ControlTraits kPlain{};
// The traits are filled by position: multi-line, vertical scroll bar, horizontal scroll bar.
// Reordering the fields of ControlTraits would silently change what these constants mean.
const ControlTraits kVScroll{false, true, false};
const ControlTraits kHScroll{false, false, true};
const ControlTraits kMultiLine{true, false, false};
const ControlTraits kMultiLineHScroll{true, false, true};

// Direction, traits and locks all matter. A list box gives 86 beside an upright bar but 30 above a
// level one, and 66 there once it has a horizontal scroll bar. A label resizes at an upright bar
// only when locked left and right, and a text area at a level bar only when locked top and bottom.
// The pair 2 and 30 recurs for kinds as different as Canvas, PushButton and ScrollBar, so changing
// those values touches many rows.
const SuggestionCase kSuggestionCases[] = {
    {"listbox_vertical", true, ControlKind::Listbox, kPlain, kLeftTop, 20, 86, true},
    {"listbox_horizontal", false, ControlKind::Listbox, kPlain, kLeftTop, 20, 30, true},
    {"listbox_horizontal_with_scroll_bar", false, ControlKind::Listbox, kHScroll, kLeftTop, 20, 66, true},
    {"checkbox_vertical", true, ControlKind::CheckBox, kPlain, kLeftTop, 18, 60, false},
    {"radio_button_horizontal", false, ControlKind::RadioButton, kPlain, kLeftTop, 2, 30, false},
    {"edit_field_vertical_with_scroll_bar", true, ControlKind::EditField, kVScroll, kLeftTop, 20, 80, true},
    {"edit_field_vertical", true, ControlKind::EditField, kPlain, kLeftTop, 20, 60, true},
    {"edit_field_horizontal_multiline_scrolling", false, ControlKind::EditField, kMultiLineHScroll, kLeftTop, 2, 46,
     true},
    {"edit_field_horizontal_multiline", false, ControlKind::EditField, kMultiLine, kLeftTop, 2, 30, true},
    {"edit_field_horizontal_single_line", false, ControlKind::EditField, kPlain, kLeftTop, 2, 30, false},
    {"popup_vertical", true, ControlKind::PopupMenu, kPlain, kLeftTop, 18, 40, true},
    {"popup_horizontal", false, ControlKind::PopupMenu, kPlain, kLeftTop, 2, 30, false},
    {"static_text_vertical", true, ControlKind::StaticText, kPlain, kLeftTop, 2, 40, false},
    {"static_text_horizontal_multiline", false, ControlKind::StaticText, kMultiLine, kLeftTop, 2, 30, true},
    {"label_is_no_static_text", true, ControlKind::Label, kPlain, kLeftTop, 2, 30, false},
    {"label_locked_left_and_right", true, ControlKind::Label, kPlain, kLeftRight, 2, 30, true},
    {"text_field_vertical", true, ControlKind::TextField, kPlain, kLeftTop, 2, 30, false},
    {"text_area_vertical", true, ControlKind::TextArea, kMultiLine, kLeftTop, 2, 30, false},
    {"text_area_locked_top_and_bottom_horizontal", false, ControlKind::TextArea, kMultiLine, kTopBottom, 2, 30,
     true},
    {"text_area_locked_top_and_bottom_vertical", true, ControlKind::TextArea, kMultiLine, kTopBottom, 2, 30, false},
    {"group_box", true, ControlKind::GroupBox, kPlain, kLeftTop, 28, 100, true},
    {"page_panel", false, ControlKind::PagePanel, kPlain, kLeftTop, 28, 100, true},
    {"tab_panel", true, ControlKind::TabPanel, kPlain, kLeftTop, 28, 140, true},
    {"canvas", true, ControlKind::Canvas, kPlain, kLeftTop, 2, 30, true},
    {"separator", true, ControlKind::Separator, kPlain, kLeftTop, 2, 30, true},
    {"rectangle", false, ControlKind::Rectangle, kPlain, kLeftTop, 2, 30, true},
    {"placard", true, ControlKind::Placard, kPlain, kLeftTop, 2, 30, true},
    {"image_well", true, ControlKind::ImageWell, kPlain, kLeftTop, 2, 30, true},
    {"push_button", true, ControlKind::PushButton, kPlain, kLeftTop, 2, 30, false},
    {"scroll_bar", true, ControlKind::ScrollBar, kPlain, kLeftTop, 2, 30, false},
};

// The bar takes its direction from its shape, so 10 by 300 is upright and 300 by 10 is level. Both
// start 300 pixels from the origin, which leaves a 100 by 50 control at the origin before either
// of them.
SmartSplitter* AddBar(TestWindow& window, bool vertical)
{
    return window.AddSplitter(vertical ? QRect(300, 0, 10, 300) : QRect(0, 300, 300, 10));
}

TEST(SmartSplitterAttach, SuggestionsByKindSideAndLocks)
{
    for (const SuggestionCase& row : kSuggestionCases) {
        SCOPED_TRACE(row.name);
        // A fresh window and bar per row are needed because an offset keeps the largest suggestion
        // so far. On a shared bar, the 140 of a tab panel would hide the 30 of the canvas after
        // it.
        TestWindow window(QSize(1000, 1000));
        SmartSplitter* bar = AddBar(window, row.vertical);
        QWidget* control = window.Add(row.kind, QRect(0, 0, 100, 50), row.locks, nullptr, row.traits);
        bar->attach(control);
        const auto entries = SmartSplitterProbe::Attached(*bar);
        const auto* entry = SmartSplitterProbe::Find(entries, control);
        // Must stop the test on failure, since the next lines dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->behind);
        EXPECT_FALSE(entry->shouldMove);
        EXPECT_FALSE(entry->shouldCenter);
        EXPECT_EQ(entry->minSizeVisible, row.minSizeVisible);
        EXPECT_EQ(entry->shouldResize, row.shouldResize);
        EXPECT_EQ(bar->MinLimitOffset, row.offset);
        // A control before the bar must leave the offset of the far end alone.
        EXPECT_EQ(bar->MaxLimitOffset, 0);
    }
}

// Both nested bars are locked left and right, so the locks cannot explain the different results.
// What differs is the direction: a bar parallel to the outer one would change its thickness if
// resized, while one lying across it changes its length.
TEST(SmartSplitterAttach, NestedBars)
{
    struct Case {
        const char* name;
        QRect nested;  // across or along a vertical bar at x = 300
        bool shouldResize;
    };
    const Case cases[] = {
        {"parallel_bar_keeps_its_thickness_even_when_locked_both_sides", {100, 0, 10, 300}, false},
        {"bar_across_resizes", {0, 100, 290, 10}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(1000, 400));
        SmartSplitter* bar = AddBar(window, true);
        SmartSplitter* nested = window.AddSplitter(row.nested, {}, kLeftRight, nullptr, QStringLiteral("nested"));
        bar->attach(nested);
        const auto entries = SmartSplitterProbe::Attached(*bar);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].shouldResize, row.shouldResize);
        EXPECT_EQ(entries[0].minSizeVisible, 2);
    }
}

TEST(SmartSplitterAttach, SidesAndTheRecordedOutermostControls)
{
    TestWindow window(QSize(1000, 400));
    SmartSplitter* bar = AddBar(window, true);
    QWidget* left = window.Add(ControlKind::Canvas, QRect(50, 0, 100, 50));
    QWidget* farLeft = window.Add(ControlKind::Canvas, QRect(20, 60, 100, 50));
    QWidget* sameLeft = window.Add(ControlKind::Canvas, QRect(20, 120, 100, 50));
    QWidget* atBar = window.Add(ControlKind::Canvas, QRect(300, 0, 50, 50));  // Left equal to the bar's: after it
    QWidget* right = window.Add(ControlKind::Canvas, QRect(400, 0, 300, 50));
    QWidget* sameRight = window.Add(ControlKind::Canvas, QRect(500, 60, 200, 50));
    // The order of attaching decides the ties. The left edges come as 50, 20, 20, so farLeft
    // replaces left and sameLeft does not replace farLeft. The right edges come as 350, 700, 700,
    // so right replaces atBar and stays when sameRight arrives.
    for (QWidget* w : {left, farLeft, sameLeft, atBar, right, sameRight})
        bar->attach(w);
    const auto entries = SmartSplitterProbe::Attached(*bar);
    ASSERT_EQ(entries.size(), 6u);
    const auto* at = SmartSplitterProbe::Find(entries, atBar);
    EXPECT_FALSE(at->behind);
    EXPECT_TRUE(at->shouldMove);
    // Ties keep the control recorded first.
    EXPECT_EQ(SmartSplitterProbe::MinControl(*bar), farLeft);
    EXPECT_EQ(SmartSplitterProbe::MaxControl(*bar), right);
}

TEST(SmartSplitterAttach, IgnoresNilItselfLinesAndDuplicates)
{
    TestWindow window(QSize(1000, 400));
    SmartSplitter* bar = AddBar(window, true);
    QWidget* line = window.Add(ControlKind::Line, QRect(0, 0, 100, 1));
    QWidget* control = window.Add(ControlKind::Canvas, QRect(0, 10, 100, 50));
    bar->attach(nullptr);
    bar->attach(bar);
    bar->attach(line);
    // Checked before a usable control is attached, so that an entry for any of the three refused
    // arguments would show.
    EXPECT_TRUE(SmartSplitterProbe::Attached(*bar).empty());
    bar->attach(control);
    bar->attach(control);
    EXPECT_EQ(SmartSplitterProbe::Attached(*bar).size(), 1u);
}

TEST(SmartSplitterAttach, EmbeddedControlsOfAContainer)
{
    struct Case {
        const char* name;
        bool doNotAttachEmbedded;
        bool containerAfter;
        int attachedCount;
    };
    const Case cases[] = {
        {"container_before_brings_its_children", false, false, 3},
        {"container_after_brings_its_children", false, true, 3},
        {"setting_keeps_them_out", true, false, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(1000, 400));
        SmartSplitter* bar = AddBar(window, true);
        // The group box is 200 wide, so it spans 50 to 250 before the bar or 400 to 600 after it.
        const int x = row.containerAfter ? 400 : 50;
        QWidget* group = window.Add(ControlKind::GroupBox, QRect(x, 0, 200, 200));
        // Its far edge 4 pixels from the group box's, and 5 pixels.
        QWidget* near = window.Add(ControlKind::Canvas, QRect(x + 10, 10, 186, 20), kLeftTop, group);
        QWidget* far = window.Add(ControlKind::Canvas, QRect(x + 10, 40, 185, 20), kLeftTop, group);
        // The setting has to be made in the Open handler, because initialisation puts
        // doNotAttachEmbeddedControls back to false before it emits Open. A value given earlier
        // would be lost.
        QObject::connect(bar, &SmartSplitter::Open, bar, [&] {
            bar->doNotAttachEmbeddedControls = row.doNotAttachEmbedded;
            bar->attach(group);
        });
        // The first public call initialises the bar and so runs the handler above.
        bar->behave();
        const auto entries = SmartSplitterProbe::Attached(*bar);
        ASSERT_EQ(entries.size(), size_t(row.attachedCount));
        // The container comes first and its children follow in the order they were made. The
        // checks by index below rely on this.
        EXPECT_EQ(entries[0].control, group);
        if (row.attachedCount == 1)
            continue;
        EXPECT_EQ(entries[1].control, near);
        EXPECT_EQ(entries[2].control, far);
        // The children are Qt children of the group box and travel with it, so moving them as well
        // would shift them twice.
        for (const auto& child : {entries[1], entries[2]})
            EXPECT_FALSE(child.shouldMove);
        if (row.containerAfter) {
            EXPECT_FALSE(entries[1].shouldResize);
            EXPECT_FALSE(entries[2].shouldResize);
        } else {
            // Before the bar, a child grows with its container only if it reaches close enough to
            // the container's far edge. A gap of 4 pixels still counts and a gap of 5 does not.
            // After the bar neither child resizes.
            EXPECT_TRUE(entries[1].shouldResize);
            EXPECT_FALSE(entries[2].shouldResize);
        }
    }
}

// Whether attach may raise the offset depends on what the layout gave, not on the offset's present
// value. A layout value of 0 counts as unset.
TEST(SmartSplitterAttach, OffsetsGrowOnlyWhenTheLayoutLeftThemUnset)
{
    struct Case {
        const char* name;
        int layoutOffset;
        int expected;
    };
    const Case cases[] = {
        {"unset_grows_to_the_largest_suggestion", 0, 140},
        {"set_by_the_layout_stays", 337, 337},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(1000, 400));
        SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300),
                                                [&](SmartSplitter& s) { s.MinLimitOffset = row.layoutOffset; });
        bar->attach(window.Add(ControlKind::TabPanel, QRect(0, 0, 200, 200)));
        // The list box suggests 86, less than the tab panel's 140, so the second attach must not
        // lower the offset.
        bar->attach(window.Add(ControlKind::Listbox, QRect(0, 210, 200, 50)));
        EXPECT_EQ(bar->MinLimitOffset, row.expected);
        // Setting an offset later does not stop attach from raising it.
        bar->setMinLimitOffset(10);
        bar->attach(window.Add(ControlKind::Canvas, QRect(0, 270, 50, 20)));
        // The canvas suggests 30. With the offset left unset by the layout, the 10 set above grows
        // to 30. With 337 from the layout it stays at 10, although 337 itself has been replaced by
        // then.
        EXPECT_EQ(bar->MinLimitOffset, row.layoutOffset == 0 ? 30 : 10);
    }
}

TEST(SmartSplitterAttach, NearbyControls)
{
    struct Case {
        const char* name;
        QRect bounds;
        bool onAnotherPage;
        bool insideAContainer;
        bool attached;
    };
    // A vertical bar at (300, 100), 10 x 200, on page 0 of a page panel.
    const Case cases[] = {
        {"ends_four_pixels_before_the_bar", {196, 150, 100, 50}, false, false, true},
        {"ends_five_pixels_before_the_bar", {195, 150, 100, 50}, false, false, false},
        {"begins_four_pixels_after_the_bar", {314, 150, 100, 50}, false, false, true},
        {"begins_five_pixels_after_the_bar", {315, 150, 100, 50}, false, false, false},
        {"starts_just_inside_the_widened_extent", {200, 296, 100, 50}, false, false, true},
        {"starts_at_the_widened_extent", {200, 305, 100, 50}, false, false, false},
        {"ends_just_inside_the_widened_extent", {200, 46, 100, 50}, false, false, true},
        {"spans_the_bar", {200, 50, 100, 300}, false, false, true},
        {"on_another_page", {200, 150, 100, 50}, true, false, false},
        {"inside_a_container_beside_the_bar", {200, 150, 100, 50}, false, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(1000, 500));
        auto* pages = new QStackedWidget(window.root);
        window.controls->Add(pages, ControlKind::PagePanel);
        window.controls->SetBounds(pages, QRect(0, 0, 1000, 500));
        // Made without a parent, since addWidget gives the page to the stacked widget, which then
        // owns it.
        auto* page0 = new QWidget;
        auto* page1 = new QWidget;
        pages->addWidget(page0);
        pages->addWidget(page1);
        pages->setCurrentIndex(0);
        pages->resize(1000, 500);
        auto* bar = new SmartSplitter(page0);
        bar->setObjectName(QStringLiteral("theSplitter"));
        window.controls->Add(bar, ControlKind::Canvas);
        window.controls->SetBounds(bar, QRect(300, 100, 10, 200));
        // The control on page 1 has bounds that touch the bar, so only its different page can keep
        // it from being attached.
        QWidget* parent = row.onAnotherPage ? page1 : page0;
        QWidget* box = nullptr;
        if (row.insideAContainer) {
            box = new QWidget(page0);
            window.controls->Add(box, ControlKind::Canvas);
            // The box ends at 295, five pixels short of the bar, so it is not a neighbour itself
            // and cannot bring the control in as an embedded child. The control inside ends at
            // 300, right at the bar, and must still be passed over.
            window.controls->SetBounds(box, QRect(150, 0, 145, 500));
            parent = box;
        }
        auto* control = new QWidget(parent);
        window.controls->Add(control, ControlKind::Canvas);
        window.controls->SetBounds(control, row.bounds);
        // No Open handler is connected, so nothing has been attached by the owner and
        // initialisation looks for neighbours by itself.
        bar->behave();
        const auto entries = SmartSplitterProbe::Attached(*bar);
        EXPECT_EQ(SmartSplitterProbe::Find(entries, control) != nullptr, row.attached);
    }
}

// The neighbour ends exactly at the bar and would be found by the search. One attach during Open
// is enough to turn the search off, even for a control 290 pixels away from the bar.
TEST(SmartSplitterAttach, AnOwnerThatAttachesOneControlGetsNoNeighbours)
{
    TestWindow window(QSize(1000, 400));
    QWidget* neighbour = window.Add(ControlKind::Canvas, QRect(0, 0, 300, 300));
    QWidget* chosen = window.Add(ControlKind::Canvas, QRect(600, 0, 300, 300));
    SmartSplitter* bar = AddBar(window, true);
    QObject::connect(bar, &SmartSplitter::Open, bar, [&] { bar->attach(chosen); });
    bar->behave();
    const auto entries = SmartSplitterProbe::Attached(*bar);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].control, chosen);
    EXPECT_EQ(SmartSplitterProbe::Find(entries, neighbour), nullptr);
}

TEST(SmartSplitterAttach, UnAttachAContainerTakesItsChildrenSilently)
{
    TestWindow window(QSize(1000, 400));
    SmartSplitter* bar = AddBar(window, true);
    QWidget* group = window.Add(ControlKind::GroupBox, QRect(50, 0, 200, 200));
    window.Add(ControlKind::Canvas, QRect(60, 10, 100, 20), kLeftTop, group);
    QWidget* other = window.Add(ControlKind::Canvas, QRect(400, 0, 100, 20));
    bar->attach(group);
    bar->attach(other);
    // The group box, the child it brought along and the control on the other side.
    ASSERT_EQ(SmartSplitterProbe::Attached(*bar).size(), 3u);
    MessageCapture capture;
    // Set after the attaching, because the first call on the bar initialises it and turns the
    // warnings off.
    bar->showWarningsDialogs = true;
    // With false as the second argument, a control that is not attached would give a message. The
    // child goes together with its group box and must not cause one.
    bar->unAttach(group, false);
    const auto entries = SmartSplitterProbe::Attached(*bar);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].control, other);
    EXPECT_TRUE(capture.messages.isEmpty());
    // The outermost control stays recorded after it is detached.
    EXPECT_EQ(SmartSplitterProbe::MinControl(*bar), group);
}

TEST(SmartSplitterAttach, UnAttachAllControlsForgetsTheOutermostControls)
{
    TestWindow window(QSize(1000, 400));
    SmartSplitter* bar = AddBar(window, true);
    bar->attach(window.Add(ControlKind::Canvas, QRect(0, 0, 100, 20)));
    bar->attach(window.Add(ControlKind::Canvas, QRect(400, 0, 100, 20)));
    bar->unAttachAllControls();
    EXPECT_TRUE(SmartSplitterProbe::Attached(*bar).empty());
    // Unlike unAttach, detaching everything also clears the two recorded controls.
    EXPECT_EQ(SmartSplitterProbe::MinControl(*bar), nullptr);
    EXPECT_EQ(SmartSplitterProbe::MaxControl(*bar), nullptr);
    const int before = bar->position();
    bar->setPosition(before + 50);  // nothing attached: ignored
    EXPECT_EQ(bar->position(), before);
}

}  // namespace
