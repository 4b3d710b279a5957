/*
 * These tests drive a filter list through its mouse handling and check hover, press, selection,
 * cursor, help tags and repainting. Moving the mouse picks the hovered element, pressing asks that
 * element's listener, and the answer decides whether the element becomes pressed; releasing over a
 * pressed element selects it. Most tests call the mouse methods directly on a shown and updated
 * list, while one sends real Qt events through the same path. The fake listeners record calls and
 * can answer, throw or rebuild the list in the middle of a press. The tooltip setting is global,
 * so the fixture switches it off before and after each test.
 */
#include "ListTestSupport.h"
#include "PaintRecorder.h"

#include "controls/MyTooltip.h"
#include "errors/core/RuntimeException.h"
#include "prefs/core/GlobalsSettings.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>


namespace {

// The y positions below depend on this line height and on the order of the rows in Sections.
constexpr int kLine = 16;

// With a line height of 16: the title of A at 10, alpha 26..42, beta 42..58,
// "-quiet" (no help text) 58..74; the last section's title at 95 and gamma
// at 111; the content ends at 137 and the picture at 157.
std::vector<SectionSpec> Sections()
{
    return {
        {QStringLiteral("A:"), {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("-quiet")}},
        {QStringLiteral("C:"), {QStringLiteral("gamma")}, true},
    };
}

// Each position lies well inside its row, away from the edges, where the top pixel row of an
// element still counts for what is above it. Alpha answers for 27 to 42, beta for 43 to 58 and
// "-quiet" for 59 to 74.
constexpr int kAlphaY = 30;
constexpr int kBetaY = 50;
constexpr int kQuietY = 65;
constexpr int kTitleY = 15;

class FilterSelectorPress : public ::testing::Test
{
protected:
    // The window must be exposed before the painting tests can see paint events. Processing events
    // at the end delivers paints still pending from the setup, so that a recorder installed by a
    // test does not count them.
    void SetUp() override
    {
        Globals::MainWDShowTooltips = false;
        list.resize(200, 300);
        list.setLineHeight(kLine);
        listeners = FillList(list, Sections());
        list.show();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.updateList();
        QCoreApplication::processEvents();
    }
    // The setting outlives the fixture, and the help tag test leaves it switched on.
    void TearDown() override { Globals::MainWDShowTooltips = false; }

    // The lookup runs anew on each call, so after a rebuild it searches the new rows. Hold on to
    // the returned pointer when the old element is wanted.
    std::shared_ptr<FilterSelectorElement> element(const char* name)
    {
        return FindElement(list, QString::fromLatin1(name));
    }

    FilterSelector list;
    // Holding the listeners here lets a test read their call counts after the rows are gone.
    // Indexing with a name that was not filled in inserts a null pointer, so a misspelt name
    // crashes instead of failing an expectation.
    std::map<QString, std::shared_ptr<FakeListener>> listeners;
};

TEST_F(FilterSelectorPress, HoverFollowsTheMouse)
{
    struct Row
    {
        const char* name;
        int y;
        const char* hovered; // nullptr: none
        bool handCursor;
    };
    const Row rows[] = {
        {"onto_alpha", kAlphaY, "alpha", true},
        {"within_alpha", kAlphaY + 5, "alpha", true},
        {"onto_beta", kBetaY, "beta", true},
        {"onto_a_title", kTitleY, nullptr, false},
        {"back_onto_alpha", kAlphaY, "alpha", true},
    };
    // The rows form one mouse path: each move starts from the state the previous one left, so
    // their order matters.
    for (const auto& row : rows) {
        list.MouseMove(12, row.y);
        EXPECT_EQ(NameOf(list.hoveredElement()), row.hovered ? QString::fromLatin1(row.hovered) : "(none)") << row.name;
        // Both elements are checked after each move, which also shows that the one just left has
        // lost its hover look.
        for (const char* name : {"alpha", "beta"})
            EXPECT_EQ(element(name)->state, row.hovered && std::string(row.hovered) == name ? ElementState::Hovered : ElementState::Normal)
                << row.name << " " << name;
        EXPECT_EQ(list.cursor().shape() == Qt::PointingHandCursor, row.handCursor) << row.name;
    }
    list.MouseExit();
    EXPECT_EQ(list.hoveredElement(), nullptr);
    EXPECT_EQ(element("alpha")->state, ElementState::Normal);
}

// The listener runs on the press, not on the release, and its answer false lets the press go on.
// Until the release the list remembers which element was pressed, so dragging off it only suspends
// the press and dragging back restores it.
TEST_F(FilterSelectorPress, APressAnsweredFalseShowsPressedAndSelectsOnRelease)
{
    list.MouseMove(12, kAlphaY);
    EXPECT_TRUE(list.MouseDown(12, kAlphaY));
    EXPECT_EQ(listeners[QStringLiteral("alpha")]->calls, 1);
    EXPECT_EQ(element("alpha")->state, ElementState::Pressed);
    EXPECT_EQ(list.pressedElement(), element("alpha"));

    list.MouseDrag(12, kBetaY); // off the element
    EXPECT_EQ(element("alpha")->state, ElementState::Hovered);
    EXPECT_EQ(list.pressedElement(), nullptr);
    // During a drag that began on alpha, other elements do not take on the hover look.
    EXPECT_EQ(element("beta")->state, ElementState::Normal);

    list.MouseDrag(12, kAlphaY); // back onto it
    EXPECT_EQ(element("alpha")->state, ElementState::Pressed);

    list.MouseUp(12, kAlphaY);
    EXPECT_TRUE(element("alpha")->selected);
    EXPECT_EQ(element("alpha")->state, ElementState::Hovered);
    EXPECT_EQ(list.pressedElement(), nullptr);
}

// Letting go away from the pressed element cancels the selection, although the listener has
// already been called by then.
TEST_F(FilterSelectorPress, ReleasingElsewhereLeavesTheElementUnselected)
{
    list.MouseMove(12, kAlphaY);
    ASSERT_TRUE(list.MouseDown(12, kAlphaY));
    list.MouseDrag(12, kTitleY);
    list.MouseUp(12, kTitleY);
    EXPECT_FALSE(element("alpha")->selected);
    EXPECT_EQ(element("alpha")->state, ElementState::Normal);
    // Still named as hovered until the mouse moves again.
    EXPECT_EQ(list.hoveredElement(), element("alpha"));
}

// An answer of true ends the press at once: MouseDown returns false, no element is held as
// pressed, and the later release has nothing to select.
TEST_F(FilterSelectorPress, APressAnsweredTrueKeepsTheHoverLook)
{
    listeners[QStringLiteral("alpha")]->answer = true;
    list.MouseMove(12, kAlphaY);
    EXPECT_FALSE(list.MouseDown(12, kAlphaY));
    EXPECT_EQ(listeners[QStringLiteral("alpha")]->calls, 1);
    EXPECT_EQ(element("alpha")->state, ElementState::Hovered);
    EXPECT_EQ(list.pressedElement(), nullptr);
    list.MouseUp(12, kAlphaY);
    EXPECT_FALSE(element("alpha")->selected);
}

TEST_F(FilterSelectorPress, PressesOutsideAnElementDoNothing)
{
    struct Row
    {
        const char* name;
        int x;
        int y;
    };
    const Row rows[] = {
        {"title", 12, kTitleY},
        {"left_margin", 5, kAlphaY},
        {"right_of_the_text", 150, kAlphaY},
        {"below_the_content", 12, 290},
    };
    for (const auto& row : rows) {
        // The move comes first, as with a real mouse, so that the hover state matches the point
        // being pressed.
        list.MouseMove(row.x, row.y);
        EXPECT_FALSE(list.MouseDown(row.x, row.y)) << row.name;
    }
    for (const auto& [name, listener] : listeners)
        EXPECT_EQ(listener->calls, 0) << name.toStdString();
}

// The fake listener answers false by default, which would normally start a press. That MouseDown
// returns false here is therefore the effect of the exception, which must not leave MouseDown
// either.
TEST_F(FilterSelectorPress, AFailingListenerIsDroppedAndChangesNothing)
{
    // A failure the guard turns into the program's error: the list drops it.
    listeners[QStringLiteral("alpha")]->run = [] { throw OutOfBoundsException("filter failed"); };
    list.MouseMove(12, kAlphaY);
    EXPECT_FALSE(list.MouseDown(12, kAlphaY));
    EXPECT_EQ(element("alpha")->state, ElementState::Hovered);
    EXPECT_FALSE(element("alpha")->selected);
    EXPECT_EQ(list.pressedElement(), nullptr);
}

TEST_F(FilterSelectorPress, AListenerThatRebuildsTheListIsNeverTouchedAfterwards)
{
    // A weak pointer watches the element without keeping it alive, so the check at the end can
    // tell whether the list has let go of it.
    std::weak_ptr<FilterSelectorElement> pressed = element("alpha");
    // The rebuild happens while MouseDown is still running for alpha, so the list has to cope with
    // its rows being replaced beneath it. Afterwards hover, cursor and tooltip must be back at
    // rest and not refer to the old element.
    listeners[QStringLiteral("alpha")]->run = [this] {
        list.DeleteAllRows();
        FillList(list, {{QStringLiteral("New:"), {QStringLiteral("fresh")}, true}});
        list.updateList();
    };
    listeners[QStringLiteral("alpha")]->answer = true;
    list.MouseMove(12, kAlphaY);
    EXPECT_FALSE(list.MouseDown(12, kAlphaY));
    EXPECT_EQ(list.hoveredElement(), nullptr);
    EXPECT_EQ(list.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(list.getTooltip()->isShown());
    EXPECT_EQ(list.getTooltip()->timerMode(), 0);
    EXPECT_TRUE(pressed.expired()); // dropped with the old rows once the press ended
    EXPECT_TRUE(FindElement(list, QStringLiteral("fresh")));
}

// The hover remembered from before the rebuild still belongs to the old alpha. The press must
// search again at its own position, otherwise it would call a listener whose row no longer exists.
TEST_F(FilterSelectorPress, APressAfterARebuildActsOnTheElementUnderThePointer)
{
    list.MouseMove(12, kAlphaY);
    // Rebuilt from elsewhere while the pointer rests: no mouse move follows.
    list.DeleteAllRows();
    const auto fresh = FillList(list, {{QStringLiteral("New:"), {QStringLiteral("one"), QStringLiteral("two")}, true}});
    list.updateList();
    EXPECT_TRUE(list.MouseDown(12, kAlphaY)); // "one" lies where alpha was
    EXPECT_EQ(listeners[QStringLiteral("alpha")]->calls, 0);
    EXPECT_EQ(fresh.at(QStringLiteral("one"))->calls, 1);
    EXPECT_EQ(list.pressedElement(), FindElement(list, QStringLiteral("one")));
}

// MouseMove is called directly, so Qt's own blocking of input to disabled widgets plays no part:
// the list itself has to ignore the move.
TEST_F(FilterSelectorPress, ADisabledListIgnoresTheMouse)
{
    list.setEnabled(false);
    list.updateList();
    list.MouseMove(12, kAlphaY);
    EXPECT_EQ(list.hoveredElement(), nullptr);
    EXPECT_EQ(element("alpha")->state, ElementState::Normal);
}

// The rows are filled in but not laid out until updateList, so there is no position at which an
// element could be found, even in a shown window.
TEST_F(FilterSelectorPress, NothingHappensBeforeTheFirstUpdate)
{
    FilterSelector fresh;
    fresh.resize(200, 200);
    auto freshListeners = FillList(fresh, Sections());
    fresh.show();
    fresh.MouseMove(12, kAlphaY);
    EXPECT_EQ(fresh.hoveredElement(), nullptr);
    EXPECT_FALSE(fresh.MouseDown(12, kAlphaY));
    EXPECT_EQ(freshListeners[QStringLiteral("alpha")]->calls, 0);
}

// Deleting rows and redrawing are separate steps, which lets a caller refill the list without
// showing it empty in between. Until the update the old picture and hover stay, but hit tests
// already find nothing.
TEST_F(FilterSelectorPress, DeleteAllRowsKeepsTheOldPictureUntilUpdate)
{
    list.MouseMove(12, kAlphaY);
    const auto alpha = element("alpha");
    list.DeleteAllRows();
    EXPECT_EQ(list.hoveredElement(), alpha);
    EXPECT_FALSE(list.picture().isNull());
    EXPECT_EQ(list.overElement(12, kAlphaY), nullptr); // no sections to search
    list.updateList();
    // Without sections only the 20 pixels below the content remain.
    EXPECT_EQ(list.contentHeight(), 20);
}

// Selecting adds one use and deselecting takes one away, and the mark stays while the count is
// above zero. Two uses with one undone leave 1, still selected; the second undo reaches 0 and
// clears the mark. The rows build on one another and must keep their order.
TEST_F(FilterSelectorPress, SelectDeselectFollowsTheUseCount)
{
    const auto alpha = element("alpha");
    struct Row
    {
        const char* name;
        bool select;
        int count;
        bool selected;
    };
    const Row rows[] = {
        {"first_use", true, 1, true},
        {"second_use", true, 2, true},
        {"one_undone", false, 1, true},
        {"all_undone", false, 0, false},
    };
    for (const auto& row : rows) {
        list.selectDeselectElement(alpha, row.select);
        EXPECT_EQ(alpha->getClickedCount(), row.count) << row.name;
        EXPECT_EQ(alpha->selected, row.selected) << row.name;
        EXPECT_EQ(alpha->state, ElementState::Normal) << row.name;
    }
}

// The use count is separate from the mark, so clearing all marks leaves the count at 2.
TEST_F(FilterSelectorPress, DeselectAllClearsMarksAndLooksButNotCounts)
{
    const auto alpha = element("alpha");
    const auto beta = element("beta");
    alpha->selected = true;
    alpha->updateClickedCount(2);
    beta->state = ElementState::Hovered;
    list.deselectAllElements();
    EXPECT_FALSE(alpha->selected);
    EXPECT_EQ(beta->state, ElementState::Normal);
    EXPECT_EQ(alpha->getClickedCount(), 2);
}

TEST_F(FilterSelectorPress, AHoverRepaintsOnlyTheTwoRowsConcerned)
{
    PaintRecorder recorder;
    list.installEventFilter(&recorder);
    list.MouseMove(12, kAlphaY);
    list.MouseMove(12, kBetaY);
    // Qt queues repaint requests, so the paint events arrive only when events are processed. The
    // filter must stay installed until then.
    QCoreApplication::processEvents();
    list.removeEventFilter(&recorder);

    const auto alpha = element("alpha");
    const auto beta = element("beta");
    const int width = std::max(alpha->getWidth(), beta->getWidth()) + 1;
    // Alpha and beta are neighbours, so one rectangle two lines high covers both rows.
    const QRect rows(10, alpha->getLastY(), width, 2 * kLine);
    ASSERT_FALSE(recorder.painted.isEmpty());
    EXPECT_TRUE(QRegion(rows).contains(recorder.painted.boundingRect()))
        << "painted " << recorder.painted.boundingRect().x() << "," << recorder.painted.boundingRect().y() << " "
        << recorder.painted.boundingRect().width() << "x" << recorder.painted.boundingRect().height();
}

TEST_F(FilterSelectorPress, PaintingShowsTheBandAtTheScrollOffset)
{
    QScrollBar scroll(Qt::Vertical);
    list.resize(200, 60);
    list.theScroll(&scroll);
    list.updateList();
    // The range reaches 157 + 10 - 60 = 107, so 40 is accepted as it stands. Screen row y must
    // then show picture row y + 40.
    scroll.setValue(40);
    const QImage screen = list.grab().toImage();
    const QImage& picture = list.picture();
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 200; x += 13)
            ASSERT_EQ(screen.pixel(x, y), picture.pixel(x, y + 40)) << x << "," << y;
}

// The first picture is only 80 pixels wide and holds cut texts. Anything drawn from x = 100
// onwards can therefore only come from drawing again at the new width, which must happen without
// another updateList.
TEST_F(FilterSelectorPress, WideningDrawsCutTextsAndTitlesWhole)
{
    const QString longName = QStringLiteral("a long element that is cut in a narrow list");
    FilterSelector narrow;
    narrow.setLineHeight(kLine);
    narrow.resize(80, 200);
    FillList(narrow, {{QStringLiteral("A rather long title:"), {longName}, true}});
    narrow.show();
    narrow.updateList();
    narrow.resizeTo(400, 200);
    narrow.resize(400, 200);
    const auto element = FindElement(narrow, longName);
    const QImage& picture = narrow.picture();
    const QRgb background = 0xFF000000 | FilterSelectorGlobal::kListBackground;
    auto inkedRightOf = [&](int left, int top, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < picture.width(); ++x)
                if (picture.pixel(x, y) != background)
                    return true;
        return false;
    };
    EXPECT_EQ(narrow.getBuffWidth(), 400);
    EXPECT_TRUE(inkedRightOf(100, element->getLastY(), element->getHeight()));
    EXPECT_TRUE(inkedRightOf(100, narrow.getSections()[0]->getLastY(), kLine));
}

TEST_F(FilterSelectorPress, HelpTagsFollowTheHoverWhenTheSettingIsOn)
{
    RecordedTags tags;
    MyTooltip* tooltip = list.getTooltip();

    Globals::MainWDShowTooltips = false;
    list.MouseMove(12, kAlphaY);
    EXPECT_EQ(tooltip->timerMode(), 0);
    // Leaving alpha first makes the next move onto it a new hover, which asks for a tag under the
    // changed setting.
    list.MouseMove(12, kTitleY);

    Globals::MainWDShowTooltips = true;
    list.MouseMove(12, kAlphaY);
    EXPECT_EQ(tooltip->timerMode(), 1);
    EXPECT_EQ(tooltip->timerPeriod(), 4000);
    EXPECT_FALSE(tooltip->isShown());
    // Calling Action by hand stands for the timer firing, so the test need not wait the 4000
    // milliseconds.
    tooltip->Action(); // the delay ran out
    ASSERT_EQ(tags.calls.size(), 1u);
    EXPECT_EQ(tags.calls[0].text, QStringLiteral("help alpha"));
    EXPECT_TRUE(tooltip->isShown());

    list.MouseMove(12, kBetaY); // another element while a tag is up: at once
    // The three calls are the tag for alpha, its hiding, and the tag for beta, which comes without
    // a new delay because a tag was already showing.
    ASSERT_EQ(tags.calls.size(), 3u);
    EXPECT_FALSE(tags.calls[1].show);
    EXPECT_EQ(tags.calls[2].text, QStringLiteral("help beta"));

    list.MouseMove(12, kQuietY); // no help text: hidden
    EXPECT_FALSE(tooltip->isShown());

    list.MouseMove(12, kAlphaY); // a tag waits for its delay ...
    EXPECT_EQ(tooltip->timerMode(), 1);
    list.MouseMove(12, kTitleY); // ... and never comes once the pointer left
    EXPECT_EQ(tooltip->timerMode(), 0);

    list.MouseMove(12, kAlphaY);
    EXPECT_EQ(tooltip->timerMode(), 1);
    ASSERT_TRUE(list.MouseDown(12, kAlphaY)); // pressed: hidden
    EXPECT_EQ(tooltip->timerMode(), 0);
    list.MouseUp(12, kAlphaY); // released over it: asked for again, with the delay
    EXPECT_EQ(tooltip->timerMode(), 1);
    EXPECT_EQ(tooltip->timerPeriod(), 4000);

    list.MouseExit();
    EXPECT_EQ(tooltip->timerMode(), 0);
    EXPECT_FALSE(tooltip->isShown());
}

// The single listener call at the end covers the whole click, so the release must not notify the
// listener a second time.
TEST_F(FilterSelectorPress, RealMouseEventsDriveTheSameMachine)
{
    QTest::mouseMove(&list, QPoint(12, kAlphaY));
    EXPECT_EQ(list.hoveredElement(), element("alpha"));
    QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(12, kAlphaY));
    EXPECT_EQ(element("alpha")->state, ElementState::Pressed);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(12, kAlphaY));
    EXPECT_TRUE(element("alpha")->selected);
    EXPECT_EQ(listeners[QStringLiteral("alpha")]->calls, 1);
}

} // namespace
