/*
 * Builds and runs three stacked find-and-replace groups on page 1 of the side panel. The first
 * group comes in through the constructor; populateChangeTab makes the other two, places them below
 * it and chains the focus. The groups live in one vector, and the index into it is what the signal
 * handlers, the accessors and the layout code share. A layout pass starts with group 0, because
 * the others copy its shortened caption. Apply hands the whole text to ReplaceOnWorker and shows
 * an alert for outcomes the user has to hear about.
 */
#include "document/QuickReplacePanel.h"

#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/GlobalsGraphics.h"
#include "controls/HideSelectionWhenUnfocused.h"
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "document/BusyCursor.h"
#include "document/Caption.h"
#include "document/ReplaceOnWorker.h"
#include "document/WindowHooks.h"
#include "document/core/QuickReplace.h"
#include "errors/GuardedHandler.h"
#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

namespace {

constexpr int kGroupGap = 5;
// The button's right end stays this far from the content area's right edge, and the two fields end
// kFieldsBeyondApply past the button.
constexpr int kApplyFromRight = 31;
constexpr int kFieldsBeyondApply = 2;

const ControlLocks kNone;
const ControlLocks kL = ControlLock::Left;
const ControlLocks kR = ControlLock::Right;
const ControlLocks kLR = ControlLock::Left | ControlLock::Right;

// What the groups stand on: the surface inside the page's scroll area.
QWidget* Groups(const QStackedWidget& pages)
{
    // The cast is unchecked: page 1 has to be the scroll area from MakePage, already in the stack,
    // before a group is made or populateChangeTab runs.
    return static_cast<QScrollArea*>(pages.widget(1))->widget();
}

} // namespace

QWidget* QuickReplacePanel::MakePage()
{
    auto* page = new QScrollArea;
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields and buttons take the keys; the page scrolls to the one
    // that gets them.
    page->setFocusPolicy(Qt::NoFocus);
    // The surface follows the viewport's size but goes no lower than its minimum height.
    // populateChangeTab sets that minimum, and the vertical scrolling depends on it.
    page->setWidgetResizable(true);
    auto* groups = new QWidget;
    groups->setObjectName(QStringLiteral("ChangeGroups"));
    // setWidget takes ownership of the surface and turns its background filling on, so the call
    // that turns it off has to come afterwards.
    page->setWidget(groups);
    // The side panel's grey shows through.
    groups->setAutoFillBackground(false);
    page->viewport()->setAutoFillBackground(false);
    return page;
}

QuickReplacePanel::ChangeGroup QuickReplacePanel::MakeChangeGroup(WindowControls& controls, QStackedWidget& pages,
                                                                 int index, bool withSeparator)
{
    ChangeGroup g;
    const QFont system = Globals::SystemFont(QStringLiteral("System"));
    const QFont system12 = Globals::SystemFont(QStringLiteral("System"), 12);
    auto* group = new QWidget(Groups(pages));
    group->setObjectName(QStringLiteral("ChangeGROUP"));
    g.group = group;
    controls.Add(group, ControlKind::Canvas, kLR);
    // Every group starts at this same place, whatever its index; populateChangeTab moves the later
    // ones down. The children's rectangles are in the same coordinates as the group's, not counted
    // from its corner: the find field at 642, 46 lies inside a group that spans 550 to 937 and 39
    // to 228.
    controls.SetBounds(group, QRect(550, 39, 387, 189));

    auto field = [&](const char* name, QRect bounds, ControlLocks locks) {
        // The name and the group's index together tell this field from its namesakes in the other
        // groups.
        auto* f = new AutoSaveEditField(QString::fromLatin1(name), index, group);
        f->setFont(system12);
        f->setFrameShape(QFrame::StyledPanel);
        f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab has to leave the field instead of typing a tab character, or the focus chain built
        // in populateChangeTab would stop here.
        f->setTabChangesFocus(true);
        f->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        controls.Add(f, ControlKind::TextArea, locks, {true, false, false});
        controls.SetBounds(f, bounds);
        new SpellChecker(f);
        new HideSelectionWhenUnfocused(f);
        // The pointer over a field shows the text cursor: the fields' own.
        f->viewport()->setCursor(Qt::IBeamCursor);
        return f;
    };
    auto label = [&](const char* name, const std::string& caption, QRect bounds) {
        auto* l = new QLabel(Caption(caption), group);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(system);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls.Add(l, ControlKind::Label, kNone);
        controls.SetBounds(l, bounds);
        return l;
    };
    auto check = [&](const char* name, const std::string& caption, QRect bounds) {
        auto* c = new AutoSavePropertyCheckBox(QString::fromLatin1(name), index, Caption(caption), group);
        c->setFont(system);
        controls.Add(c, ControlKind::CheckBox, kL);
        controls.SetBounds(c, bounds);
        return c;
    };

    g.from = field("ChangeFromFLD", QRect(642, 46, 140, 34), kL);
    g.with = label("WithTEXT", Locales::kMainWDWithTEXT(), QRect(561, 91, 74, 21));
    g.to = field("ChangeToFLD", QRect(642, 91, 140, 34), kNone);
    g.wholeWords = check("WholeWordsOnlyCHECK", Locales::kMainWDWholeWordsOnlyCHECK(), QRect(561, 134, 184, 20));
    g.regExp = check("RegExpCHECK", Locales::kMainWDRegExpCHECK(), QRect(561, 173, 184, 20));
    g.matchCase = check("MatchCaseCHECK", Locales::kMainWDMatchCaseCHECK(), QRect(561, 154, 155, 20));
    // Without a separator the member stays null, so code that uses it has to test it first.
    if (withSeparator) {
        auto* line = new QFrame(group);
        line->setObjectName(QStringLiteral("ChangeSEPARATOR"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        controls.Add(line, ControlKind::Separator, kLR);
        controls.SetBounds(line, QRect(558, 223, 370, 4));
        g.separator = line;
    }
    auto* apply = new QPushButton(Caption(Locales::kMainWDReplaceApplyBTN()), group);
    apply->setObjectName(QStringLiteral("ChangeApplyBTN"));
    apply->setFont(system);
    // Starts disabled because nothing has looked at the find field yet; CheckApplyChangeEnabled
    // turns it on once there is text to find.
    apply->setEnabled(false);
    apply->setAutoDefault(false);
    controls.Add(apply, ControlKind::PushButton, kR);
    controls.SetBounds(apply, QRect(849, 194, 72, 20));
    g.apply = apply;
    g.replace = label("ReplaceTEXT", Locales::kMainWDReplaceTEXT(), QRect(561, 46, 74, 21));
    return g;
}

QuickReplacePanel::QuickReplacePanel(const Surroundings& around, const ChangeGroup& first, QObject* parent)
    : QObject(parent), around_(around)
{
    // The group has to be in the vector before Wire, which looks it up by index.
    groups_.push_back(first);
    Wire(0);
}

// The group's events reach the panel from the moment the group exists.
void QuickReplacePanel::Wire(int index)
{
    const ChangeGroup& g = groups_[std::size_t(index)];
    // The lambdas capture the index and not `g`: a later push_back may move the groups in memory
    // and leave a reference dangling. With `this` as the context, the connections end with the
    // panel.
    connect(g.from, &SelectAllTextArea::TextChange, this, [this, index] { ChangeFromFLD_TextChange(index); });
    connect(g.regExp, &QCheckBox::toggled, this, [this, index] { RegExpCHECK_Action(index); });
    connect(g.apply, &QPushButton::clicked, this, [this, index] { ChangeApplyBTN_Action(index); });
}

// One member of the quick-replace group `index`, or null past the groups.
template <class T>
T* QuickReplacePanel::groupMember(int index, T* ChangeGroup::*member) const
{
    // Both ends are checked, so -1 gives null, and so do 1 and 2 until populateChangeTab has added
    // those groups.
    return index >= 0 && index < int(groups_.size()) ? groups_[std::size_t(index)].*member : nullptr;
}

QWidget* QuickReplacePanel::ChangeGROUP(int index) const { return groupMember(index, &ChangeGroup::group); }
AutoSaveEditField* QuickReplacePanel::ChangeFromFLD(int index) const { return groupMember(index, &ChangeGroup::from); }
QLabel* QuickReplacePanel::WithTEXT(int index) const { return groupMember(index, &ChangeGroup::with); }
AutoSaveEditField* QuickReplacePanel::ChangeToFLD(int index) const { return groupMember(index, &ChangeGroup::to); }
AutoSavePropertyCheckBox* QuickReplacePanel::WholeWordsOnlyCHECK(int index) const { return groupMember(index, &ChangeGroup::wholeWords); }
AutoSavePropertyCheckBox* QuickReplacePanel::RegExpCHECK(int index) const { return groupMember(index, &ChangeGroup::regExp); }
AutoSavePropertyCheckBox* QuickReplacePanel::MatchCaseCHECK(int index) const { return groupMember(index, &ChangeGroup::matchCase); }
// Null for the last group as well, which is made without a line.
QFrame* QuickReplacePanel::ChangeSEPARATOR(int index) const { return groupMember(index, &ChangeGroup::separator); }
QPushButton* QuickReplacePanel::ChangeApplyBTN(int index) const { return groupMember(index, &ChangeGroup::apply); }
QLabel* QuickReplacePanel::ReplaceTEXT(int index) const { return groupMember(index, &ChangeGroup::replace); }

// Expects the vector to hold just the first group, since each new one is pushed at the back but
// addressed as i + 1. A second call would break that match.
void QuickReplacePanel::populateChangeTab()
{
    GuardedHandler("MainWindow.populateChangeTab", [this] {
        WindowControls& controls = around_.controls;
        for (int i = 0; i < 2; ++i) {
            // Each turn lays out a group that exists and then makes the next one, so group 2 is
            // still to be laid out and checked after the loop.
            resizeChangeGroup(i);
            groups_.push_back(MakeChangeGroup(controls, around_.pages, i + 1, i == 0));
            Wire(i + 1);
            CheckApplyChangeEnabled(i);
            const QRect above = controls.Bounds(ChangeGROUP(i));
            QRect group = controls.Bounds(ChangeGROUP(i + 1));
            // With the first group at 39 and 189 high, the second starts at 39 + 189 + 5 = 233 and
            // the third at 427.
            group.moveTop(above.top() + above.height() + kGroupGap);
            controls.SetBounds(ChangeGROUP(i + 1), group);
        }
        const QRect last = controls.Bounds(ChangeGROUP(2));
        // Top plus height is used because QRect::bottom() is one less. In the example above the
        // minimum is 427 + 189 = 616.
        around_.root.setMinimumHeight(last.top() + last.height());
        // A window held shorter than that (a small screen) scrolls the groups.
        Groups(around_.pages)->setMinimumHeight(ChangeGROUP(2)->geometry().bottom() + 1);
        resizeChangeGroup(2);
        CheckApplyChangeEnabled(2);
        // The focus goes from the text through each group as it is shown,
        // the fields, then the boxes, then Apply, and on to the next group.
        // Each step puts the next control right after the one before, so the
        // chain holds as a whole, whatever was made in between.
        QWidget* previous = &around_.field;
        for (const ChangeGroup& g : groups_) {
            // This is the order from top to bottom on the page. MakeChangeGroup creates the
            // pattern box before the case box, so creation order would not give it.
            for (QWidget* next : {static_cast<QWidget*>(g.from), static_cast<QWidget*>(g.to),
                                  static_cast<QWidget*>(g.wholeWords), static_cast<QWidget*>(g.matchCase),
                                  static_cast<QWidget*>(g.regExp), static_cast<QWidget*>(g.apply)}) {
                QWidget::setTabOrder(previous, next);
                previous = next;
            }
        }
        // A box restored ticked from the saved values is no click: its rule
        // is applied here, once every group holds its values.
        for (int i = 0; i < int(groups_.size()); ++i)
            RegExpCHECK_Action(i);
    });
}

void QuickReplacePanel::CheckApplyChangeEnabled(int index)
{
    try {
        // Only the length counts, so a single space is enough to enable the button.
        if (QPushButton* apply = ChangeApplyBTN(index))
            apply->setEnabled(ChangeFromFLD(index)->TextLength() != 0);
    } catch (...) {
        // A group still being made has no button yet: nothing to do.
    }
}

void QuickReplacePanel::ChangeFromFLD_TextChange(int index)
{
    GuardedHandler("MainWindow.ChangeFromFLD().TextChange", [&] { CheckApplyChangeEnabled(index); });
}

void QuickReplacePanel::RegExpCHECK_Action(int index)
{
    GuardedHandler("MainWindow.RegExpCHECK().Action", [&] {
        // Whole words cannot be chosen while the find text is a pattern. Only the enabled state
        // changes: a tick in the box stays and can be used again once the pattern box is cleared.
        if (WholeWordsOnlyCHECK(index) && RegExpCHECK(index))
            WholeWordsOnlyCHECK(index)->setEnabled(!RegExpCHECK(index)->isChecked());
    });
}

QString QuickReplacePanel::FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width)
{
    const QString dots = QStringLiteral("...");
    const int full = width(caption);
    // A caption exactly as wide as the room counts as fitting. A negative room, with the button
    // left of the box, also gives the whole caption.
    if (!(room < full && room >= 0))
        return caption;
    const int dotsWidth = width(dots);
    int n = int(caption.size());
    // A first guess that spares measuring every length; the two loops below correct it either way.
    // With 10 characters of 7 pixels, dots of 21 and a room of 50, the guess is 10 - 20 / 21 = 10.
    // The first loop goes down to 4, as 28 + 21 = 49 is below 50, and the second stops at once
    // because 5 would need 56.
    if (dotsWidth != 0)
        n = int(caption.size()) - (full - room) / dotsWidth;
    // The guess can fall below zero when the dots are narrow: 70 pixels of text, no room and dots
    // of 3 give 10 - 23 = -13.
    n = std::clamp(n, 0, int(caption.size()));
    // Stops at no character at all: "..." alone is the shortest caption.
    while (n > 0 && width(caption.left(n)) + dotsWidth >= room)
        --n;
    while (n < int(caption.size()) && width(caption.left(n + 1)) + dotsWidth < room)
        ++n;
    return caption.left(n) + dots;
}

void QuickReplacePanel::resizeChangeGroup(int index)
{
    GuardedHandler("MainWindow.resizeChangeGroup", [&] {
        if (!ChangeGROUP(index))
            return;
        WindowControls& controls = around_.controls;
        QScrollBar& commandsScroll = around_.commandsScroll;
        QScrollBar& presetsScroll = around_.presetsScroll;
        const int page = around_.pages.currentIndex();
        const int W = around_.root.width();
        const QRect bar = controls.Bounds(&around_.splitter);
        // The side panel's width: what remains to the right of the splitter's bar.
        const int P = W - around_.splitter.position() - bar.width();
        QPushButton* apply = ChangeApplyBTN(index);
        // The first group's button sets the width for all groups, so they hide and show at the
        // same point.
        const int B = controls.Bounds(ChangeApplyBTN(0)).width();
        QRect applyBounds = controls.Bounds(apply);
        // A panel narrower than the button hides it, the line and both lists' bars. `applyBounds`
        // then keeps the button's last place, and the fields below are still sized from it.
        if (P < B) {
            apply->hide();
            if (QFrame* line = ChangeSEPARATOR(index))
                line->hide();
            commandsScroll.hide();
            presetsScroll.hide();
        } else {
            // A list's bar returns only when its own page is in front and there is something to
            // scroll.
            if (page == 0 && commandsScroll.maximum() > 0)
                commandsScroll.show();
            if (page == 2 && presetsScroll.maximum() > 0)
                presetsScroll.show();
            // In a content area 952 wide with a button of 72, the left edge is 952 - 72 - 31 =
            // 849.
            applyBounds.moveLeft(W - B - kApplyFromRight);
            controls.SetBounds(apply, applyBounds);
            apply->show();
            if (QFrame* line = ChangeSEPARATOR(index))
                line->show();
        }
        for (QWidget* field : {static_cast<QWidget*>(ChangeFromFLD(index)), static_cast<QWidget*>(ChangeToFLD(index))}) {
            QRect r = controls.Bounds(field);
            // Only the right end moves. With the button at 849 and a field starting at 642, the
            // width is 849 + 72 + 2 - 642 = 281.
            r.setWidth(applyBounds.left() + applyBounds.width() + kFieldsBeyondApply - r.left());
            controls.SetBounds(field, r);
        }
        AutoSavePropertyCheckBox* box = MatchCaseCHECK(index);
        // Only group 0 measures the caption and the others copy its text, so group 0 has to be
        // laid out before them.
        if (index == 0) {
            const QString full = Caption(Locales::kMainWDMatchCaseCHECK());
            // Has to name the same font that MakeChangeGroup gives the box, or the measured widths
            // would not match what is drawn.
            const QString fontName = QStringLiteral("System");
            // Read after the button has been moved, so it is the room at the new width: 849 - 561
            // = 288 in the example above.
            const int room = controls.Bounds(apply).left() - controls.Bounds(box).left();
            const QString caption = FitCaption(full, room, [&fontName](const QString& s) {
                return int(Globals::GetSystemStringWidth(s, fontName));
            });
            if (box->text() != caption)
                box->setText(caption);
        } else if (box->text() != MatchCaseCHECK(0)->text()) {
            box->setText(MatchCaseCHECK(0)->text());
        }
    });
}

void QuickReplacePanel::ChangeApplyBTN_Action(int index)
{
    GuardedHandler("MainWindow.ChangeApplyBTN().Action", [&] {
        if (!ChangeApplyBTN(index))
            return;
        UndoableTextArea& field = around_.field;
        // Request keeps only views of these two strings, so they must be named locals that outlive
        // the call to Run.
        const std::string find = ChangeFromFLD(index)->Text();
        const std::string replace = ChangeToFLD(index)->Text();
        // The values fill Request by position: find, replace, ignoreCase, isRegEx, wholeWords. The
        // last three are all bool, so a swapped pair would still compile.
        const ReplaceOnWorker::Request request{find, replace, MatchCaseCHECK(index)->isChecked(),
                                               RegExpCHECK(index)->isChecked(),
                                               WholeWordsOnlyCHECK(index)->isChecked()};
        // The window, and this panel with it, may be gone once the replace
        // returns (a quit while a long one ran).
        const QPointer<QWidget> window(&around_.window);
        QuickReplace::Outcome outcome;
        {
            // The inner block ends the busy cursor's life before an alert can open.
            const BusyCursor busy;
            outcome = ReplaceOnWorker::Run(field, field.SharedText(), 0, field.TextLength(), request,
                                           SelectAfter::TextStart);
        }
        // From here on only locals and WindowHooks are used, not the panel's members. A finished
        // or stopped replace needs no message; a changed text or an unusable pattern goes on to
        // the alert.
        if (!window || outcome == QuickReplace::Outcome::Replaced || outcome == QuickReplace::Outcome::Stopped)
            return;
        // The hook may be unset, and then the outcome passes without a message.
        if (WindowHooks::Current().alert) {
            const QuickReplace::Alert alert = QuickReplace::AlertFor(outcome);
            WindowHooks::Current().alert(window, alert.message, alert.explanation);
        }
    });
}
