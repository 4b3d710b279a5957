/*
 * Adds undo and redo to a text control as a template that derives from it. Edits by key, drop,
 * menu or program are first checked with AcceptsText, then recorded in history_, and only then
 * made by the base control. Replacements, drops and history steps hold WorkingUnderTheHood while
 * the text changes. ForgetRecordedChange runs before a new record or history step, so that a
 * change noted earlier is not taken for the one under way. A paste waits for the clipboard's text
 * and then goes through ReplaceAsOneStep.
 */
#include "controls/UndoableEditing.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/EditMenuSupport.h"
#include "controls/ExactTextDocument.h"
#include "controls/SelectAllEditField.h"
#include "controls/SelectAllTextArea.h"
#include "controls/SelectionText.h"
#include "engine/strings/CodePoints.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/MenuTarget.h"

// Base is constructed before history_, so the control part of the object already exists when the
// history receives it.
template <class Base, GuardLocation::Name Name>
UndoableEditing<Base, Name>::UndoableEditing(QWidget* parent) : Base(parent), history_(*this, *this)
{
}

// ---- Recording --------------------------------------------------------------

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment)
{
    Guarded(At<"TextAdded">(), [&] {
        ForgetRecordedChange();
        history_.TextAdded(start, length, std::move(attachment));
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength,
                                              std::int64_t newLength, UndoAttachmentRef attachment)
{
    Guarded(At<"TextChanged">(), [&] {
        ForgetRecordedChange();
        // The history takes the attachment over, so it is gone after this call; the hook below
        // gets the finished record and the same four numbers.
        const std::shared_ptr<UndoChange> record = history_.TextChanged(oldStart, start, oldLength, newLength,
                                                                        std::move(attachment));
        ChangeRecorded(record, oldStart, start, oldLength, newLength);
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::TextDeleted(std::int64_t start, const std::string& text, bool forward,
                                              UndoAttachmentRef attachment)
{
    Guarded(At<"TextDeleted">(), [&] {
        ForgetRecordedChange();
        history_.TextDeleted(start, text, forward, std::move(attachment));
    });
}

// Does nothing by default: a derived control that needs the record of a change overrides it.
template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::ChangeRecorded(const std::shared_ptr<UndoChange>&, std::int64_t, std::int64_t,
                                                 std::int64_t, std::int64_t)
{
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::ReplaceAsOneStep(std::int64_t start, std::int64_t length, std::string_view text,
                                                   UndoAttachmentRef attachment, SelectAfter after)
{
    // The null pointer says there is no shared text to hand over, so the text goes in through
    // SetText or SetSelText.
    return replaceAsOneStep(start, length, text, nullptr, std::move(attachment), after);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::ReplaceAsOneStep(std::int64_t start, std::int64_t length, const SharedUtf8& text,
                                                   UndoAttachmentRef attachment, SelectAfter after)
{
    // The view and the pointer stand for the same text: the view is checked and counted, the
    // pointer lets the control take the shared text itself.
    return replaceAsOneStep(start, length, text.View(), &text, std::move(attachment), after);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::replaceAsOneStep(std::int64_t start, std::int64_t length, std::string_view text,
                                                   const SharedUtf8* shared, UndoAttachmentRef attachment,
                                                   SelectAfter after)
{
    // Refusal comes before anything is touched, so false means that selection, history and text
    // are as they were.
    if (!this->AcceptsText(start, length, text))
        return false;
    // Counted in code points like start and length, not in bytes: "€" is three bytes in UTF-8 but
    // counts 1.
    const std::int64_t newLength = CodePoints::Count(text);
    // A whole new text goes in as one (the text area keeps its UTF-8 and
    // shows a new document when most of a large text changes).
    const bool whole = start == 0 && length == this->TextLength();
    // The setters below replace the selection, so it has to be the given range. One that already
    // fits is left alone, which spares two needless selection changes.
    if (this->SelStart() != start || this->SelLength() != length) {
        this->SetSelStart(start);
        this->SetSelLength(length);
    }
    // Finalizing on both sides of the record closes the step before it and the step itself, so
    // neither earlier nor later typing joins the replacement.
    setFinalize();
    RecordReplacement(*this, start, length, newLength, std::move(attachment));
    setFinalize();
    {
        // The block ends the guard before the selection is set below; only the text change runs
        // under it.
        const WorkingUnderTheHood guard(*this);
        // SetText is used only if the caller wants the caret at the start. A whole text replaced
        // with another SelectAfter goes through the selection. The requires test is settled at
        // compile time, so a control without SetSharedText still builds.
        if (whole && after == SelectAfter::TextStart && shared) {
            // A text area keeps a large shared text as it is, without a copy.
            if constexpr (requires { this->SetSharedText(*shared); })
                this->SetSharedText(*shared);
            else
                this->SetText(text);
        } else if (whole && after == SelectAfter::TextStart)
            this->SetText(text);
        else if (shared)
            this->SetSelSharedText(*shared);
        else
            this->SetSelText(text);
    }
    // Replacing 3 characters at 5 with 4 new ones selects 4 from 5 for NewText. TextStart needs
    // the explicit reset only for a partial replacement, as a whole one went through SetText or
    // SetSharedText. Any other value keeps the selection the control left.
    if (after == SelectAfter::NewText) {
        this->SetSelStart(start);
        this->SetSelLength(newLength);
    } else if (after == SelectAfter::TextStart && !whole) {
        this->SetSelStart(0);
        this->SetSelLength(0);
    }
    return true;
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::checkUndoLimits()
{
    Guarded(At<"checkUndoLimits">(), [&] {
        history_.checkUndoLimits();
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::resetUndoActions()
{
    Guarded(At<"resetUndoActions">(), [&] {
        ForgetRecordedChange();
        history_.resetUndoActions();
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::setFinalize()
{
    Guarded(At<"setFinalize">(), [&] {
        history_.setFinalize();
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::doAddRecents()
{
    Guarded(At<"doAddRecents">(), [&] {
        this->RaiseAddToRecents();
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::RaiseSelChange()
{
    // Unlike SelChangeHandler, this leaves oldSelStart as it is.
    emit this->SelChange();
}

// ---- Keys, mouse and the text change handler -----------------------------

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::KeyDown(const QKeyEvent&, const UserEdit* edit)
{
    return Guarded(At<"KeyDown">(), [&]() -> bool {
        // False passes the key on to the control, true keeps it away. A key without an edit is
        // passed on with flags and history untouched.
        if (!edit)
            return false;
        // A key whose edit the control refuses is kept from it.
        if (!acceptsEdit(*edit))
            return true;
        changedByMouse = false;
        workingUnderTheHood = false;
        changedByKeys = true;
        // Has to run before the return, while the text the key will replace is still there.
        RecordKeyEdit(*this, *edit);
        // The control makes the key's edit itself, not through SetSelText.
        ForgetRecordedChange();
        return false;
    }, false);
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::PerformUserEdit(const UserEdit& edit)
{
    // A refused edit returns before the record, so the history never holds a step that was not
    // made.
    if (!acceptsEdit(edit))
        return;
    RecordOwnEdit(*this, edit);
    ForgetRecordedChange();
    {
        const WorkingUnderTheHood guard(*this);
        Base::PerformUserEdit(edit);
    }
    // RecordMove runs once the text stands in its new place, and after the guard has ended.
    if (edit.kind == UserEdit::Kind::Moved) {
        RecordMove(*this, edit);
        ForgetRecordedChange();
    }
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::acceptsEdit(const UserEdit& edit)
{
    switch (edit.kind) {
    case UserEdit::Kind::DraggedAway:
        // Nothing is inserted where the text is dragged from, so the check is made with an empty
        // text.
        return this->AcceptsText(edit.start, edit.length, std::string_view());
    case UserEdit::Kind::Moved: {
        // Asked as the text put in where it lands, before it leaves where it
        // stood: never less than the line it lands in will hold.
        const std::int64_t at = edit.start >= edit.oldStart ? edit.start + edit.length : edit.start;
        // Moving 3 characters from 2 to 10 asks at 13, since they still stand before the landing
        // place; moving them from 10 to 2 asks at 2.
        return this->AcceptsText(at, 0, edit.text);
    }
    default:
        return this->AcceptsText(edit.start, edit.length, edit.text);
    }
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::MouseDownHandler()
{
    Guarded(At<"MouseDown">(), [&] {
        // A press marks the mouse as the source until a key, a focus change, a paste or a text
        // change clears it.
        changedByMouse = true;
        changedByKeys = false;
        workingUnderTheHood = false;
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::GotFocus()
{
    Guarded(At<"GotFocus">(), [&] {
        changedByMouse = false;
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::LostFocus()
{
    Guarded(At<"LostFocus">(), [&] {
        changedByMouse = false;
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::SelChangeHandler()
{
    Guarded(At<"SelChange">(), [&] {
        emit this->SelChange();
        // Follows the signal on purpose of order: during SelChange, oldSelStart still holds the
        // start from before.
        oldSelStart = this->SelStart();
    });
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::TextChangeHandler()
{
    Guarded(At<"TextChange">(), [&] {
        // Every change is recorded where it is made (keys, drops, the window's own
        // changes), so nothing is left to record here.
        changedByMouse = false;
        changedByKeys = false;
        // Sent with both flags already cleared, so an edit made by a handler is not put down to
        // the key or mouse behind this one.
        emit this->TextChange();
    });
}

// ---- Edit menu --------------------------------------------------------------

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::doEnableMenuItems(MenuEnabling& menu)
{
    Guarded(At<"doEnableMenuItems">(), [&] {
        // Undo and Redo are enabled while the history has a step to take.
        menu.SetEnabled(QStringLiteral("MenuEditUndo"), history_.CanUndo());
        menu.SetEnabled(QStringLiteral("MenuEditRedo"), history_.CanRedo());
    });
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuHandler(const QString& itemName)
{
    if (itemName == u"MenuEditUndo")
        return MenuEditUndo();
    if (itemName == u"MenuEditRedo")
        return MenuEditRedo();
    // Names other than Undo and Redo are answered by the base control.
    return Base::MenuHandler(itemName);
}

// False means an empty selection or a refused deletion; callers must then leave the text alone,
// because nothing was recorded.
template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::recordSelectionDeleted()
{
    // Deleting a line end joins two lines, which may then be too long.
    if (this->SelLength() == 0 || !this->AcceptsText(this->SelStart(), this->SelLength(), std::string_view()))
        return false;
    // The selected text is read here for the record, so the caller may delete it only afterwards.
    TextDeleted(this->SelStart(), this->SelText(), false, nullptr);
    return true;
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditClear()
{
    return Guarded(At<"MenuEditClear">(), [&]() -> bool {
        // True either way: a read-only control or an empty selection still counts as the command
        // being handled.
        if (this->isReadOnly() || !recordSelectionDeleted())
            return true;
        // Qualified with Base, the call skips overrides in this class and those derived from it;
        // the deletion has its record already.
        Base::SetSelText({});
        return true;
    }, false);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditCopy()
{
    return Guarded(At<"MenuEditCopy">(), [&]() -> bool {
        Base::MenuEditCopy();
        // Raised only when the selection covers the whole text: from 0 with length 20 in a text of
        // 20, but not with length 19.
        if (this->SelStart() == 0 && this->SelLength() == this->TextLength())
            this->RaiseAddToRecents();
        return true;
    }, false);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditCut()
{
    return Guarded(At<"MenuEditCut">(), [&]() -> bool {
        if (this->isReadOnly() || !recordSelectionDeleted())
            return true;
        // The clipboard is filled between recording and deleting, since the next line removes the
        // selection being copied.
        Base::MenuEditCopy();
        Base::SetSelText({});
        return true;
    }, false);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditPaste()
{
    return Guarded(At<"MenuEditPaste">(), [&]() -> bool {
        doPaste();
        // Set after the request, even if there was nothing to paste or the control is read-only.
        this->dontPaste = true;
        return true;
    }, false);
}

template <class Base, GuardLocation::Name Name>
void UndoableEditing<Base, Name>::doPaste(bool wholeText)
{
    Guarded(At<"doPaste">(), [&] {
        if (this->isReadOnly() || !EditMenuSupport::ClipboardHasText())
            return;
        // The text arrives in a callback, so the selection and the text length are read there and
        // not here: the paste replaces what is selected on arrival.
        SelectionText::Request(QClipboard::Clipboard, this, this, [this, wholeText](std::string&& text) {
            // The callback has a guard of its own, because the outer one no longer covers it once
            // doPaste has returned.
            GuardedHandler(At<"doPaste">(), [&] {
                // Asked again, as the control may have become read-only since the request.
                if (this->isReadOnly())
                    return;
                changedByMouse = false;
                const std::int64_t start = wholeText ? 0 : this->SelStart();
                const std::int64_t length = wholeText ? this->TextLength() : this->SelLength();
                // Each paste gets its own attachment. The filters are reset only if the text was
                // accepted; a refused paste changes nothing.
                if (ReplaceAsOneStep(start, length, text, std::make_shared<AttachmentShouldRedoAttach>()))
                    this->RaiseResetFilters();
            });
        });
    });
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::stepHistory(bool redo)
{
    // False is returned only when there is no step in that direction; a read-only control answers
    // true but takes no step.
    if (redo ? !history_.CanRedo() : !history_.CanUndo())
        return false;
    if (this->isReadOnly())
        return true;
    ForgetRecordedChange();
    // Held until the function returns, so it covers the text changes that the record makes in this
    // control.
    const WorkingUnderTheHood guard(*this);
    try {
        if (redo)
            history_.Redo();
        else
            history_.Undo();
    } catch (...) {
        // A failing step changes nothing and is not reported.
    }
    return true;
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditUndo()
{
    return stepHistory(false);
}

template <class Base, GuardLocation::Name Name>
bool UndoableEditing<Base, Name>::MenuEditRedo()
{
    return stepHistory(true);
}

// The two undoable controls.
template class UndoableEditing<SelectAllTextArea, "UndoableTextArea">;
// The member bodies stand in this source file alone, so a further control needs its own
// instantiation here; the extern template declaration in the field's header relies on this one.
template class UndoableEditing<SelectAllEditField, "UndoableEditField">;
