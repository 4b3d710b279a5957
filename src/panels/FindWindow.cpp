/*
 * Runs the single Find & Replace panel, which holds no search itself and works on whatever target
 * the application's provider names at that moment. A press of a find or replace button asks for
 * the target, beeps and stops when there is none, hands the fields over through checkInitedSearch,
 * and only then searches or replaces. Opening goes the other way: the target's current search
 * fills the fields. The panel deletes itself on closing, so callers reach it through Shared or
 * Existing and must not keep the plain pointer. Its last position is kept in Globals, and its
 * Window menu item is shown and hidden along with it.
 */
#include "panels/FindWindow.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/CmdEnterAwareDefaultPushButton.h"
#include "controls/GlobalsGraphics.h"
#include "controls/PlainMessage.h"
#include "controls/SelectAllTextArea.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "platform/OnScreen.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QShortcut>

namespace {

// A QPointer turns null by itself when the closed panel is deleted, so nobody has to reset it.
QPointer<FindWindow>& Instance()
{
    static QPointer<FindWindow> instance;
    return instance;
}

} // namespace

// Returned by reference so that the application can assign it. The panel asks the provider again
// at each use and never stores the target, so it holds no pointer to a document window that has
// closed since.
std::function<FindWindow::Target*()>& FindWindow::TargetProvider()
{
    static std::function<Target*()> provider;
    return provider;
}

FindWindow::Hooks FindWindow::DefaultHooks()
{
    Hooks h;
    h.beep = [] { QApplication::beep(); };
    h.alert = [](QWidget* parent, const std::string& message, const std::string& explanation) {
        ShowModalAlert(parent, QMessageBox::Warning, Utf8ToQString(message), Utf8ToQString(explanation));
    };
    return h;
}

// The defaults are put in on the first call. A replaced hook stays for the rest of the run unless
// DefaultHooks is assigned again.
FindWindow::Hooks& FindWindow::hooks()
{
    static Hooks h = DefaultHooks();
    return h;
}

FindWindow* FindWindow::Shared()
{
    QPointer<FindWindow>& instance = Instance();
    // WA_DeleteOnClose deletes the panel later, from the event loop. Between close and deletion
    // the pointer is still set, so closed_ is what keeps a dying panel from being handed out; a
    // new one takes its place at once.
    if (!instance || instance->closed_) {
        instance = new FindWindow();
        instance->show();
    }
    return instance;
}

FindWindow* FindWindow::Existing()
{
    FindWindow* window = Instance();
    return window && !window->closed_ ? window : nullptr;
}

FindWindow::FindWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Utf8ToQString(Locales::kFindWDTITLE()));
    setFixedSize(kWidth, kHeight);
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    CreateControls();
    // This comes after CreateControls because opening may write the target's search into the
    // controls.
    GuardedHandler("FindWindow.Open", [&] { Event_Open(); });
}

void FindWindow::CreateControls()
{
    auto* controls = new WindowControls(this);
    const QFont font = Globals::SystemFont(QStringLiteral("System"));
    // Each control is named as its member, as the accessibility tree and the
    // tests see it.
    auto place = [&](QWidget* w, const char* name, const QRect& r, ControlKind kind) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(font);
        w->setGeometry(r);
        controls->Add(w, kind, {});
    };
    auto field = [&](const char* name, const QRect& r) {
        auto* f = new SelectAllTextArea(this);
        f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next control instead of typing a tab character into the text.
        f->setTabChangesFocus(true);
        place(f, name, r, ControlKind::TextArea);
        return f;
    };
    auto caption = [&](const char* name, const QRect& r, const std::string& s) {
        auto* l = new AccKeyActionStaticText(Utf8ToQString(s), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(l, name, r, ControlKind::StaticText);
        return l;
    };

    StaticText1 = caption("StaticText1", {20, 14, 100, 20}, Locales::kFindWDFindTEXT());
    FindFLD = field("FindFLD", {132, 13, 506, 46});
    text = caption("text", {20, 69, 100, 20}, Locales::kFindWDReplaceWithTEXT());
    ReplaceWithFLD = field("ReplaceWithFLD", {132, 68, 506, 46});

    EntireTextRADIO = new QRadioButton(Utf8ToQString(Locales::kFindWDEntireTextRADIO()), this);
    place(EntireTextRADIO, "EntireTextRADIO", {391, 130, 207, 20}, ControlKind::RadioButton);
    SelectionRADIO = new QRadioButton(Utf8ToQString(Locales::kFindWDSelectionRADIO()), this);
    place(SelectionRADIO, "SelectionRADIO", {391, 151, 207, 20}, ControlKind::RadioButton);
    // The two radio buttons share a parent, so Qt keeps them exclusive: checking one clears the
    // other, and SelectionScope needs to read only one of them.
    EntireTextRADIO->setChecked(true);

    IgnoreCaseCHK = new QCheckBox(Utf8ToQString(Locales::kFindWDIgnoreCaseCHK()), this);
    place(IgnoreCaseCHK, "IgnoreCaseCHK", {132, 151, 247, 20}, ControlKind::CheckBox);
    IgnoreCaseCHK->setChecked(true);
    RegularExpressionsCHK = new QCheckBox(Utf8ToQString(Locales::kFindWDRegularExpressionsCHK()), this);
    place(RegularExpressionsCHK, "RegularExpressionsCHK", {132, 172, 247, 20}, ControlKind::CheckBox);

    ReplaceAllBTN = new QPushButton(Utf8ToQString(Locales::kFindWDReplaceAllBUTTON()), this);
    place(ReplaceAllBTN, "ReplaceAllBTN", {20, 208, 132, 20}, ControlKind::PushButton);
    ReplaceBTN = new QPushButton(Utf8ToQString(Locales::kFindWDReplaceBUTTON()), this);
    place(ReplaceBTN, "ReplaceBTN", {164, 208, 98, 20}, ControlKind::PushButton);
    // "&&" is one "&" on a button, as in the caption's own notation.
    ReplaceFindBTN = new QPushButton(Utf8ToQString(Locales::kFindWDReplaceFindBUTTON()), this);
    place(ReplaceFindBTN, "ReplaceFindBTN", {274, 208, 150, 20}, ControlKind::PushButton);
    previous_ = new CmdEnterAwareDefaultPushButton(Utf8ToQString(Locales::kFindWDPreviousBUTTON()), this);
    place(previous_, "FindBTN1", {436, 208, 95, 20}, ControlKind::PushButton);
    next_ = new CmdEnterAwareDefaultPushButton(Utf8ToQString(Locales::kFindWDNextBUTTON()), this);
    place(next_, "FindBTN0", {543, 208, 95, 20}, ControlKind::PushButton);
    // Qt sends Return to a default button from other controls only inside a QDialog. This panel is
    // a plain QWidget, so keyPressEvent does that part.
    next_->setDefault(true);
    next_->setAutoDefault(true);
    // The two fields take Return as a new line (a find text may span
    // lines); Ctrl+Return fires Next from anywhere in the panel.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, next_, &QPushButton::click);
    }

    WholeWordsOnlyCHECK = new QCheckBox(Utf8ToQString(Locales::kFindWDWholeWordsOnlyCHECK()), this);
    place(WholeWordsOnlyCHECK, "WholeWordsOnlyCHECK", {132, 130, 247, 20}, ControlKind::CheckBox);

    // Tab goes as the eye reads the panel: the fields, the options' column
    // and then the scope's, top to bottom, then the buttons from the left.
    QWidget* order[] = {FindFLD,         ReplaceWithFLD, WholeWordsOnlyCHECK, IgnoreCaseCHK,
                        RegularExpressionsCHK, EntireTextRADIO, SelectionRADIO, ReplaceAllBTN,
                        ReplaceBTN,      ReplaceFindBTN, previous_,           next_};
    // Each step links a control to the one after it, so the loop stops one short: the 12 controls
    // give 11 links.
    for (std::size_t k = 0; k + 1 < std::size(order); ++k)
        setTabOrder(order[k], order[k + 1]);

    connect(RegularExpressionsCHK, &QCheckBox::toggled, this, [this] {
        GuardedHandler("FindWindow.RegularExpressionsCHK.Action", [&] { RegularExpressionsCHK_Action(); });
    });
    connect(ReplaceAllBTN, &QPushButton::clicked, this,
            [this] { GuardedHandler("FindWindow.ReplaceAllBTN.Action", [&] { ReplaceAllBTN_Action(); }); });
    connect(ReplaceBTN, &QPushButton::clicked, this,
            [this] { GuardedHandler("FindWindow.ReplaceBTN.Action", [&] { ReplaceBTN_Action(); }); });
    connect(ReplaceFindBTN, &QPushButton::clicked, this,
            [this] { GuardedHandler("FindWindow.ReplaceFindBTN.Action", [&] { ReplaceFindBTN_Action(); }); });
    connect(next_, &CmdEnterAwareDefaultPushButton::Action, this, [this](bool byKeyboard) {
        GuardedHandler("FindWindow.FindBTN().Action", [&] { FindBTN_Action(0, byKeyboard); });
    });
    connect(previous_, &CmdEnterAwareDefaultPushButton::Action, this, [this](bool byKeyboard) {
        GuardedHandler("FindWindow.FindBTN().Action", [&] { FindBTN_Action(1, byKeyboard); });
    });
}

void FindWindow::Event_Open()
{
    PlaceOnScreen(this, QRect(Globals::FindWDLeft, Globals::FindWDTop, kWidth, kHeight));
    // With no target, or a target that has not searched yet, the controls keep what CreateControls
    // gave them: empty fields, ignore case on and the other two options off.
    if (Target* target = TargetProvider() ? TargetProvider()() : nullptr)
        if (const std::optional<FindFields> search = target->CurrentSearch()) ShowFields(*search);
    ShowFindMenuItem(true);
}

void FindWindow::ShowFindMenuItem(bool visible)
{
    if (MenuItem* item = Menu::Shared()->Lookup(QStringLiteral("MenuWindowFindWindow"))) item->SetVisible(visible);
}

FindFields FindWindow::Fields() const
{
    // The values are matched by position to the members of FindFields. The last three are all
    // bool, so reordering them there would still compile but would swap the options.
    return {FindFLD->Text(), ReplaceWithFLD->Text(), IgnoreCaseCHK->isChecked(), RegularExpressionsCHK->isChecked(),
            WholeWordsOnlyCHECK->isChecked()};
}

void FindWindow::ShowFields(const FindFields& fields)
{
    FindFLD->SetText(fields.find);
    ReplaceWithFLD->SetText(fields.replacement);
    IgnoreCaseCHK->setChecked(fields.ignoreCase);
    RegularExpressionsCHK->setChecked(fields.isRegEx);
    WholeWordsOnlyCHECK->setChecked(fields.wholeWords);
    // setChecked raises toggled only when the state changes. The direct call brings the whole
    // words box in line in either case.
    RegularExpressionsCHK_Action();
}

void FindWindow::PutFindText(std::string_view findText)
{
    // The replacement text and the other two options stay as they are. Regular expressions go off
    // so that a selection such as "a.b" is looked for as it stands and not read as a pattern.
    FindFLD->SetText(findText);
    RegularExpressionsCHK->setChecked(false);
    RegularExpressionsCHK_Action();
}

bool FindWindow::SelectionScope() const
{
    return SelectionRADIO->isChecked();
}

FindWindow::Target* FindWindow::TargetOrBeep()
{
    // With no document window open there is nothing to act on: the user
    // hears it and nothing changes.
    Target* target = TargetProvider() ? TargetProvider()() : nullptr;
    // A hook may be empty, and calling an empty std::function throws, hence the test before the
    // call.
    if (!target && hooks().beep) hooks().beep();
    return target;
}

void FindWindow::RegularExpressionsCHK_Action()
{
    // Disabling the box does not clear it. The earlier choice is back when regular expressions are
    // turned off, and meanwhile Fields still reports wholeWords as checked.
    WholeWordsOnlyCHECK->setEnabled(!RegularExpressionsCHK->isChecked());
}

void FindWindow::ReplaceAllBTN_Action()
{
    Target* target = TargetOrBeep();
    if (!target) return;
    target->checkInitedSearch(Fields());
    // ReplaceAll may run the event loop, and a panel closed there can be deleted before the call
    // returns. No member may be used after it until self has been tested.
    const QPointer<FindWindow> self(this);
    const QuickReplace::Outcome outcome = target->ReplaceAll(SelectionScope());
    // A quit during a long replace may have closed the panel.
    if (!self || outcome == QuickReplace::Outcome::Replaced || outcome == QuickReplace::Outcome::Stopped)
        return;
    if (hooks().alert) {
        // Only outcomes that need explaining get here: a finished replacement and a stop by the
        // user have already returned.
        const QuickReplace::Alert alert = QuickReplace::AlertFor(outcome);
        hooks().alert(this, alert.message, alert.explanation);
    }
}

void FindWindow::ReplaceBTN_Action()
{
    Target* target = TargetOrBeep();
    if (!target) return;
    target->checkInitedSearch(Fields());
    target->replaceOne();
}

void FindWindow::ReplaceFindBTN_Action()
{
    Target* target = TargetOrBeep();
    if (!target) return;
    target->checkInitedSearch(Fields());
    // The fields are handed over once for both steps. The replacement comes first, and the search
    // after it always goes forward, whichever find button was used last.
    target->replaceOne();
    target->findNext(true);
}

void FindWindow::FindBTN_Action(int index, bool byKeyboard)
{
    Target* target = TargetOrBeep();
    if (!target) return;
    target->checkInitedSearch(Fields());
    // The index is the one FindBTN(index) uses: 0 is Next and searches forward, 1 is Previous and
    // searches backward.
    target->findNext(index == 0);
    // Closing inside the button's own handler works because the deletion is deferred until control
    // is back in the event loop. When the panel stays, the selected find text is replaced by
    // whatever is typed next.
    if (byKeyboard)
        close();
    else
        FindFLD->selectAll();
}

bool FindWindow::MenuHandler(const QString& itemName)
{
    // Find Next and Previous typed here search the target for what the
    // panel shows, as its buttons do; the panel keeps the keys.
    const bool next = itemName == QLatin1String("MenuEditFindNext");
    if (next || itemName == QLatin1String("MenuEditFindPrevious")) {
        GuardedHandler("FindWindow.MenuEditFindNext", [&] {
            if (Target* target = TargetOrBeep()) {
                target->checkInitedSearch(Fields());
                target->findNext(next);
            }
        });
        // This is also the answer when there was no target and the user only heard the beep: the
        // command counts as handled either way.
        return true;
    }
    if (itemName != QLatin1String("MenuFileClose")) return false;
    GuardedHandler("FindWindow.MenuFileClose", [&] { close(); });
    return true;
}

void FindWindow::EnableMenuItems(MenuEnabling& menu)
{
    GuardedHandler("FindWindow.EnableMenuItems", [&] {
        menu.SetEnabled(QStringLiteral("MenuFileClose"), true);
        // The order of the tests matters: the provider has to be set before it can be called. The
        // length is that of the field as it stands now, so both commands are off while it is
        // empty, even if the target has a search.
        const bool canFind = TargetProvider() && TargetProvider()() && FindFLD->TextLength() > 0;
        menu.SetEnabled(QStringLiteral("MenuEditFindNext"), canFind);
        menu.SetEnabled(QStringLiteral("MenuEditFindPrevious"), canFind);
    });
}

void FindWindow::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter that no control takes fire the default button, Next;
    // Escape closes the panel, as it closes the desktop's dialogs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        next_->click();
        return;
    }
    // Return and Enter above count with any modifier, but Escape only without one: Shift+Escape
    // goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FindWindow::closeEvent(QCloseEvent* event)
{
    GuardedHandler("FindWindow.CancelClose", [&] {
        // From here on Shared and Existing treat the panel as gone, although the object lives on
        // until its deferred deletion.
        closed_ = true;
        ShowFindMenuItem(false);
    });
    event->accept();
}

void FindWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    GuardedHandler("FindWindow.Moved", [&] {
        // geometry() leaves out the window frame, while pos() would include it. That fits
        // Event_Open, which joins these two values with kWidth and kHeight, the size of the area
        // inside the frame.
        Globals::FindWDLeft = geometry().left();
        Globals::FindWDTop = geometry().top();
    });
}
