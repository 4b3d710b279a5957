/*
 * Loads a text area's text from the preferences, stores it again on Close, and keeps an undo
 * history of whole-text snapshots. `current_` mirrors the text as last recorded; each change moves
 * the old `current_` to `undo_`, unless it continues a run of typing. Undo and redo both go
 * through Restore, which sets `restoring_` so that its own changes are not recorded as new steps.
 */
#include "controls/AutoSaveEditField.h"

#include "errors/GuardedHandler.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QEvent>
#include <QScopeGuard>

AutoSaveEditField::AutoSaveEditField(const QString& name, int index, QWidget* parent)
    : SelectAllTextArea(parent), index_(index)
{
    // The name must be set before Open, which builds the preference key from it.
    setObjectName(name);
    Open();
    // The stored text is where undoing stops.
    current_ = Capture();
    // Drops any step recorded while Open put the stored text in, so that Undo cannot go back to
    // the empty field.
    undo_.clear();
    AutoSaveCloser::Register(this, this);
}

AutoSaveEditField::Snapshot AutoSaveEditField::Capture() const
{
    return {Text(), SelStart(), SelLength()};
}

void AutoSaveEditField::TextChangeHandler()
{
    // While Restore is setting the text the change is not recorded, but the base class still hears
    // of it.
    if (!restoring_) {
        Snapshot now = Capture();
        // One typed character after the caret of the last one (nothing
        // selected) goes on the same step.
        const bool typed = now.text.size() > current_.text.size() && current_.selLength == 0
                           && now.selLength == 0 && now.selStart == current_.selStart + 1;
        // Typing "a", "b", "c" into an empty field pushes only the empty snapshot: the first
        // letter starts the step, and the next two find `typing_` set and only move `current_` on.
        // One undo therefore takes out all three.
        if (!(typed && typing_)) {
            undo_.push_back(std::move(current_));
            // The 101st step pushes out the oldest, so the history also bounds the memory taken by
            // full copies of the text.
            if (undo_.size() > kMostSteps)
                undo_.erase(undo_.begin());
        }
        typing_ = typed;
        // A new change starts from the present text, so the undone steps no longer follow from it.
        redo_.clear();
        current_ = std::move(now);
    }
    SelectAllTextArea::TextChangeHandler();
}

void AutoSaveEditField::doEnableMenuItems(MenuEnabling& menu)
{
    menu.SetEnabled(QStringLiteral("MenuEditUndo"), !undo_.empty());
    menu.SetEnabled(QStringLiteral("MenuEditRedo"), !redo_.empty());
}

// Moves one step between the two histories: the present state goes onto `to` and the last of
// `from` becomes current. Undo and redo are the same move with the lists swapped.
void AutoSaveEditField::Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    if (from.empty())
        return;
    // The caret's place at the time is part of the step.
    current_.selStart = SelStart();
    current_.selLength = SelLength();
    to.push_back(std::move(current_));
    current_ = std::move(from.back());
    from.pop_back();
    // The next typed character must start a step of its own; joined to the run before, it would
    // leave the restored text out of the history.
    typing_ = false;
    {
        restoring_ = true;
        // Resets the flag even if a setter throws; left set, it would stop all later changes from
        // being recorded.
        const auto done = qScopeGuard([this] { restoring_ = false; });
        SetText(current_.text);
        // The selection is set after the text because its positions refer to the restored text.
        SetSelStart(current_.selStart);
        SetSelLength(current_.selLength);
    }
}

bool AutoSaveEditField::MenuHandler(const QString& itemName)
{
    if (itemName == QLatin1String("MenuEditUndo") || itemName == QLatin1String("MenuEditRedo")) {
        const bool undo = itemName == QLatin1String("MenuEditUndo");
        return GuardedHandler(undo ? "AutoSaveEditField.MenuEditUndo" : "AutoSaveEditField.MenuEditRedo", [&] {
            if (undo)
                Restore(undo_, redo_);
            else
                Restore(redo_, undo_);
            return true;
        }, false);
    }
    return SelectAllTextArea::MenuHandler(itemName);
}

AutoSaveEditField::~AutoSaveEditField()
{
    // The closer holds a plain pointer to this control, so its entry is taken out before the
    // object is gone.
    AutoSaveCloser::Unregister(this);
}

bool AutoSaveEditField::event(QEvent* e)
{
    // Moved into another window: its closer stores the text from now on.
    if (e->type() == QEvent::ParentChange)
        AutoSaveCloser::Register(this, this);
    return SelectAllTextArea::event(e);
}

void AutoSaveEditField::Open()
{
    GuardedHandler("AutoSaveEditField.Open", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        const PrefRef value = CFPreferencesMBS::Shared().CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
        if (value && value->kind() == PrefValue::Kind::String)
            SetText(value->stringValue());
    });
}

void AutoSaveEditField::Close()
{
    GuardedHandler("AutoSaveEditField.Close", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        CFPreferencesMBS::Shared().SetAppValue(key, PrefValue::MakeString(Text()),
                                               CFPreferencesMBS::kCurrentApplication);
    });
}
