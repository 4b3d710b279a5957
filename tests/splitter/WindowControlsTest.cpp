// The window's control list: order, kinds, containers, pages, window
// coordinates and edge locks.
#include "SplitterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Pins down what the bar relies on in the window's control list: how kinds are classified, the
// order of entries, which container and page a control belongs to, and how edge locks move
// controls. Most tests register widgets with Add, place them with SetBounds in window coordinates,
// then compare Bounds, the list's own record, with expected numbers. Where that record and the Qt
// geometry differ, by parent offset or by a size below zero, both are checked. Adding comes before
// placing, and resizing the root moves controls only once the window is shown.
TEST(WindowControls, KindsSpecialiseOthers)
{
    struct Case {
        ControlKind kind;
        ControlKind base;
        bool isA;
    };
    // The relation runs one way: a tab panel passes for a page panel but not the reverse. A kind
    // also counts as itself.
    const Case cases[] = {
        {ControlKind::TabPanel, ControlKind::PagePanel, true},
        {ControlKind::PagePanel, ControlKind::TabPanel, false},
        {ControlKind::StaticText, ControlKind::Label, true},
        {ControlKind::Label, ControlKind::StaticText, false},
        {ControlKind::TextField, ControlKind::TextEdit, true},
        {ControlKind::TextArea, ControlKind::TextEdit, true},
        {ControlKind::TextArea, ControlKind::EditField, false},
        {ControlKind::Canvas, ControlKind::Canvas, true},
        {ControlKind::Line, ControlKind::Separator, false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(IsA(row.kind, row.base), row.isA) << int(row.kind) << " is a " << int(row.base);
    EXPECT_FALSE(IsRectControl(ControlKind::NonVisual));
    EXPECT_TRUE(IsRectControl(ControlKind::Other));
}

TEST(WindowControls, KindsFollowTheQtClass)
{
    QWidget root;
    // Declared after root so that these are destroyed first and leave their parent's child list;
    // in the other order root would delete them and the pointers would delete them again.
    auto plainLine = std::make_unique<QFrame>(&root);
    plainLine->setFrameShape(QFrame::HLine);
    auto wrapped = std::make_unique<QLabel>(&root);
    wrapped->setWordWrap(true);
    auto list = std::make_unique<QListWidget>(&root);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    struct Case {
        const char* name;
        // A QObject rather than a QWidget, because the timer is no widget and has to come out as
        // NonVisual.
        QObject* object;
        ControlKind kind;
    };
    QTimer timer;
    QPlainTextEdit area;
    QLineEdit field;
    QComboBox combo;
    QCheckBox check;
    QPushButton push;
    QScrollBar scroll;
    QGroupBox group;
    QTabWidget tabs;
    QStackedWidget stack;
    QWidget plain;
    SmartSplitter splitter;
    CanvasSmartSplitterDebugger overlay;
    // Labels, lists, plain text areas and stacked widgets also derive from QFrame, so inference
    // must not take each QFrame for a separator; here the frame with a line shape is the one that
    // counts.
    const Case cases[] = {
        {"timer", &timer, ControlKind::NonVisual},
        {"list", list.get(), ControlKind::Listbox},
        {"text_area", &area, ControlKind::TextArea},
        {"text_field", &field, ControlKind::TextField},
        {"label", wrapped.get(), ControlKind::Label},
        {"combo_box", &combo, ControlKind::PopupMenu},
        {"check_box", &check, ControlKind::CheckBox},
        {"push_button", &push, ControlKind::PushButton},
        {"scroll_bar", &scroll, ControlKind::ScrollBar},
        {"group_box", &group, ControlKind::GroupBox},
        {"tab_widget", &tabs, ControlKind::TabPanel},
        {"stacked_widget", &stack, ControlKind::PagePanel},
        {"line", plainLine.get(), ControlKind::Separator},
        {"plain_widget", &plain, ControlKind::Other},
        {"splitter", &splitter, ControlKind::Canvas},
        {"overlay", &overlay, ControlKind::Canvas},
    };
    for (const Case& row : cases)
        EXPECT_EQ(WindowControls::InferKind(row.object), row.kind) << row.name;
    // Traits come from the widget's settings: word wrap makes the label multi-line, and the list
    // loses its horizontal scroll bar because its policy was set to always off above.
    EXPECT_TRUE(WindowControls::InferTraits(wrapped.get()).multiLine);
    EXPECT_TRUE(WindowControls::InferTraits(&area).multiLine);
    EXPECT_TRUE(WindowControls::InferTraits(&area).scrollBarVertical);
    EXPECT_FALSE(WindowControls::InferTraits(list.get()).scrollBarHorizontal);
}

TEST(WindowControls, OrderedListLosesDestroyedControls)
{
    TestWindow window;
    QWidget* a = window.Add(ControlKind::Canvas, QRect(0, 0, 10, 10));
    auto* timer = new QTimer(window.root);
    window.controls->Add(timer, ControlKind::NonVisual);
    QWidget* b = window.Add(ControlKind::Canvas, QRect(20, 0, 10, 10));
    window.controls->Add(a, ControlKind::Listbox);  // a second add keeps the place
    ASSERT_EQ(window.controls->ControlCount(), 3);
    EXPECT_EQ(window.controls->Control(0), a);
    EXPECT_EQ(window.controls->Kind(a), ControlKind::Listbox);
    EXPECT_EQ(window.controls->Control(1), timer);
    // Indexes count non-visual entries too, so the timer's place gives null here instead of being
    // skipped. Loops over RectControl have to test for null.
    EXPECT_EQ(window.controls->RectControl(1), nullptr);
    EXPECT_EQ(window.controls->RectControl(2), b);
    EXPECT_EQ(window.controls->Control(3), nullptr);
    // Deleting the widget is enough to take it off the list. Later entries move up, the timer from
    // 1 to 0, so an index must not be kept across a deletion.
    delete a;
    ASSERT_EQ(window.controls->ControlCount(), 2);
    EXPECT_EQ(window.controls->Control(0), timer);
    EXPECT_EQ(WindowControls::Of(b), window.controls);
    // A widget of its own, outside the listed window, so looking up its list gives null.
    QWidget stranger;
    EXPECT_EQ(WindowControls::Of(&stranger), nullptr);
}

TEST(WindowControls, ContainersPagesAndWindowCoordinates)
{
    TestWindow window(QSize(800, 600));
    QWidget* panel = window.Add(ControlKind::Canvas, QRect(400, 0, 400, 600));
    auto* pages = new QStackedWidget(panel);
    window.controls->Add(pages, ControlKind::PagePanel);
    window.controls->SetBounds(pages, QRect(400, 40, 400, 560));
    // Created without a parent; addWidget hands both pages to the stack. They are never added to
    // the control list themselves.
    auto* page0 = new QWidget;
    auto* page1 = new QWidget;
    pages->addWidget(page0);
    pages->addWidget(page1);
    auto* onPage1 = new QWidget(page1);
    window.controls->Add(onPage1, ControlKind::Canvas);
    window.controls->SetBounds(onPage1, QRect(410, 50, 100, 20));
    auto* unlisted = new QWidget(panel);
    auto* insideUnlisted = new QWidget(unlisted);
    window.controls->Add(insideUnlisted, ControlKind::Canvas);

    EXPECT_EQ(window.controls->Container(panel), nullptr);
    EXPECT_EQ(window.controls->Container(pages), panel);
    // The search climbs past parents that are not listed: page1 is passed over in favour of the
    // stack, and below, the unlisted widget in favour of the panel.
    EXPECT_EQ(window.controls->Container(onPage1), pages);
    EXPECT_EQ(window.controls->Container(insideUnlisted), panel);
    // Found although page 0 is the current one. A control that lies on no page gives -1.
    EXPECT_EQ(window.controls->PanelIndex(onPage1), 1);
    EXPECT_EQ(window.controls->PanelIndex(panel), -1);
    EXPECT_EQ(window.controls->Bounds(onPage1), QRect(410, 50, 100, 20));
    // Qt's geometry is relative to the page, whose origin is the stack's (400, 40): 410 - 400 = 10
    // and 50 - 40 = 10.
    EXPECT_EQ(onPage1->geometry(), QRect(10, 10, 100, 20));
}

TEST(WindowControls, LocksWhenTheWindowOrAContainerChangesSize)
{
    struct Case {
        const char* name;
        ControlLocks locks;
        QRect after;  // the control at (100, 100, 50, 20) in a container (50, 50, 300, 200) that grows by (40, 30)
    };
    // Right alone moves the control by the 40 gained, from 100 to 140; left and right together
    // stretch it, from 50 to 90. With no lock it stays put, as with left and top.
    const Case cases[] = {
        {"left_top", ControlLock::Left | ControlLock::Top, {100, 100, 50, 20}},
        {"none", {}, {100, 100, 50, 20}},
        {"right", ControlLock::Right, {140, 100, 50, 20}},
        {"left_right", ControlLock::Left | ControlLock::Right, {100, 100, 90, 20}},
        {"bottom", ControlLock::Bottom, {100, 130, 50, 20}},
        {"all", ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom, {100, 100, 90, 50}},
    };
    // Qt holds back the resize events of hidden widgets, so the hidden run passes only if
    // SetBounds applies the locks without waiting for them.
    for (bool shown : {true, false}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(testing::Message() << row.name << (shown ? " shown" : " hidden"));
            TestWindow window(QSize(800, 600));
            QWidget* box = window.Add(ControlKind::GroupBox, QRect(50, 50, 300, 200));
            QWidget* control = window.Add(ControlKind::Canvas, QRect(100, 100, 50, 20), row.locks, box);
            if (shown)
                window.Show();
            window.controls->SetBounds(box, QRect(50, 50, 340, 230));
            EXPECT_EQ(window.Bounds(control), row.after);
        }
    }
}

TEST(WindowControls, TheWindowResizingMovesItsControls)
{
    TestWindow window(QSize(800, 600));
    QWidget* panel = window.Add(ControlKind::Canvas, QRect(500, 0, 300, 600), ControlLock::Top | ControlLock::Right);
    // Its lock refers to the panel, not to the window. The panel moves right by 100 but stays 300
    // wide, so the button keeps its distance from the panel's edge and goes from 700 to 800.
    QWidget* button = window.Add(ControlKind::PushButton, QRect(700, 550, 80, 20), ControlLock::Right, panel);
    QWidget* text = window.Add(ControlKind::TextArea, QRect(0, 0, 500, 600),
                               ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
    // Shown first, so that the resize event reaches the root at once.
    window.Show();
    window.Resize(QSize(900, 650));
    EXPECT_EQ(window.Bounds(panel), QRect(600, 0, 300, 600));
    EXPECT_EQ(window.Bounds(button), QRect(800, 550, 80, 20));
    EXPECT_EQ(window.Bounds(text), QRect(0, 0, 600, 650));
}

TEST(WindowControls, ARootSizedWhileHiddenDoesNotMoveControlsAddedAfterwards)
{
    QWidget frame;
    auto* root = new QWidget(&frame);  // a child: its resize events wait for the showing
    auto* list = new WindowControls(root);
    root->setGeometry(0, 0, 500, 400);
    auto* right = new QWidget(root);
    list->Add(right, ControlKind::Canvas, ControlLock::Right | ControlLock::Bottom);
    list->SetBounds(right, QRect(400, 300, 50, 50));
    frame.resize(500, 400);
    // Showing delivers the held-back resize event. The control was placed when the root already
    // measured 500 by 400, so treating that event as growth would push it away from (400, 300).
    frame.show();
    EXPECT_EQ(list->Bounds(right), QRect(400, 300, 50, 50));
    // Sized again while shown: now it follows.
    root->resize(600, 450);
    // Growth of 100 by 50 is added to the place of a control locked right and bottom: 400 + 100
    // and 300 + 50.
    EXPECT_EQ(list->Bounds(right), QRect(500, 350, 50, 50));
}

TEST(WindowControls, SizesBelowNothingAreKeptAndComeBack)
{
    TestWindow window(QSize(800, 600));
    QWidget* box = window.Add(ControlKind::Canvas, QRect(100, 0, 100, 100));
    QWidget* stretched = window.Add(ControlKind::Canvas, QRect(110, 10, 80, 20),
                                    ControlLock::Left | ControlLock::Right, box);
    QWidget* right = window.Add(ControlKind::Canvas, QRect(150, 40, 40, 20), ControlLock::Right, box);
    window.Show();
    // The box goes from 100 to -30 wide, a change of -130: the stretched control ends at 80 - 130
    // = -50 and the right-locked one at 150 - 130 = 20. Qt cannot hold a negative width, so the
    // widget shows 0 while the list keeps -30.
    window.controls->SetBounds(box, QRect(100, 0, -30, 100));
    EXPECT_EQ(box->width(), 0);
    EXPECT_EQ(window.Bounds(box).width(), -30);
    EXPECT_EQ(window.Bounds(stretched).width(), -50);
    EXPECT_EQ(window.Bounds(right).left(), 20);
    // The way back adds 130 to the recorded widths: -50 + 130 = 80. Had the list cut -50 to 0, the
    // control would come back 130 wide.
    window.controls->SetBounds(box, QRect(100, 0, 100, 100));
    EXPECT_EQ(window.Bounds(stretched), QRect(110, 10, 80, 20));
    EXPECT_EQ(stretched->geometry(), QRect(10, 10, 80, 20));
    EXPECT_EQ(window.Bounds(right), QRect(150, 40, 40, 20));
}

TEST(WindowControls, ChangesByOtherCodeAreTakenOver)
{
    TestWindow window(QSize(800, 600));
    QWidget* control = window.Add(ControlKind::Canvas, QRect(100, 0, 100, 100));
    // The list records -20 while the widget itself is 0 wide.
    window.controls->SetBounds(control, QRect(100, 0, -20, 100));
    control->setGeometry(150, 0, 30, 100);  // someone else moves and widens it
    // The new left edge is taken as it is, but the width is taken as a change: the widget grew
    // from 0 to 30, and -20 + 30 = 10.
    EXPECT_EQ(window.Bounds(control), QRect(150, 0, 10, 100));
}

}  // namespace
