// The three bars of the program in their windows: where a drag to either end
// leaves them, what the window's growth does, and that every control comes
// back to its place.
#include "SplitterDemo.h"
#include "SplitterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using Kind = SplitterDemoWindow::Kind;

// Drives the demo windows through drags and resizes and compares the bar's position and its
// neighbours' bounds with fixed numbers. A table gives the expected stops per window, and this
// helper takes a snapshot of the rectangular controls, keyed by object name, so that a whole
// layout can be compared in one step. Non-visual entries give a null RectControl and are left out;
// of two controls with the same name the later one stays.
std::map<std::string, QRect> Layout(const SplitterDemoWindow& w)
{
    std::map<std::string, QRect> out;
    for (int i = 0; i < w.controls->ControlCount(); ++i) {
        if (QWidget* c = w.controls->RectControl(i))
            out[c->objectName().toStdString()] = w.controls->Bounds(c);
    }
    return out;
}

// The rest position is a function because the document window's value depends on an offset read
// from the built bar. A null name means that no control is checked for hiding at that end.
struct DemoCase {
    const char* name;
    Kind kind;
    std::function<int(const SplitterDemoWindow&)> rest;
    int min;
    int max;
    const char* hiddenAtMin;
    const char* hiddenAtMax;
};

// The document bar rests at 706 while its offset is at most 229 (935 - 706); a larger offset, say
// 250, gives 685.
const DemoCase kDemoCases[] = {
    // Put at 706 once made, unless that lies inside the stop before the side panel.
    {"document", Kind::Document, [](const SplitterDemoWindow& w) { return std::min(706, 935 - w.bar->MaxLimitOffset); },
     -4 + 337, 935, nullptr, "CommandsFilterSelector"},
    {"command_preset_editor", Kind::CommandPresetEditor, [](const SplitterDemoWindow&) { return 219; }, 4, 464,
     "ActionsLST", "ActionsFilterSelector"},
    {"replace_preset_editor", Kind::ReplacePresetEditor, [](const SplitterDemoWindow&) { return 244; }, 100, 304,
     nullptr, nullptr},
};

TEST(SplitterDemo, DraggedToEachEndAndBack)
{
    for (const DemoCase& row : kDemoCases) {
        SCOPED_TRACE(row.name);
        SplitterDemoWindow w(row.kind);
        w.Show();
        const int rest = row.rest(w);
        ASSERT_EQ(w.bar->position(), rest);
        const auto atRest = Layout(w);

        w.DragTo(0);
        EXPECT_EQ(w.bar->position(), row.min);
        if (row.hiddenAtMin) {
            EXPECT_TRUE(w.Control(row.hiddenAtMin)->isHidden());
        }
        w.DragTo(w.root->width());
        EXPECT_EQ(w.bar->position(), row.max);
        if (row.hiddenAtMax) {
            EXPECT_TRUE(w.Control(row.hiddenAtMax)->isHidden());
        }

        // Both drags have moved the neighbours by now, so equal snapshots show that neither stop
        // lost a size or place.
        w.bar->setPosition(rest);
        EXPECT_EQ(w.bar->position(), rest);
        EXPECT_EQ(Layout(w), atRest);
    }
}

TEST(SplitterDemo, ReplaceEditorStopsLeaveRoomOnBothSides)
{
    SplitterDemoWindow w(Kind::ReplacePresetEditor);
    w.Show();
    w.DragTo(0);
    EXPECT_EQ(w.Bounds("ActionsLST").width(), 80);
    EXPECT_EQ(w.Bounds("text1").left(), 132);
    w.DragTo(w.root->width());
    EXPECT_EQ(w.Bounds("ReplaceFLD"), QRect(337, 78, 137, 22));
    EXPECT_EQ(w.Bounds("RegularExpressionCHK").width(), 137);
    EXPECT_EQ(w.Bounds("NewReplaceBTN"), QRect(373, 249, 100, 22));  // not attached
}

TEST(SplitterDemo, DocumentWindowGrowingKeepsTheSidePanelAndACollapsedSide)
{
    struct Case {
        const char* name;
        bool collapseFirst;
    };
    for (const Case& row : {Case{"open", false}, Case{"collapsed", true}}) {
        SCOPED_TRACE(row.name);
        SplitterDemoWindow w(Kind::Document);
        w.Show();
        if (row.collapseFirst)
            w.DragTo(w.root->width());
        // Taken after the optional collapse, so it is 935 in the second case.
        const int before = w.bar->position();
        const QRect panel = w.Bounds("RightPANEL");
        w.Resize(QSize(1200, 820));
        // The window widens from 960 to 1200, and the far stop moves by the same 240: 935 + 240 =
        // 1175.
        EXPECT_EQ(w.bar->MaxLimit, 1175);
        EXPECT_EQ(w.bar->position(), row.collapseFirst ? 1175 : before + 240);
        EXPECT_EQ(w.Bounds("RightPANEL").width(), panel.width());
        // The text area follows the bar: at position 1175 it is 1171 wide.
        EXPECT_EQ(w.Bounds("MainFLD").width(), w.bar->position() + 2 - 6);
        w.Resize(QSize(960, 780));
        EXPECT_EQ(w.bar->position(), before);
    }
}

}  // namespace
