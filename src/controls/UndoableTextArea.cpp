#include "controls/UndoableTextArea.h"

#include "controls/core/CodePoints.h"
#include "controls/QtTextConversion.h"
#include "controls/UndoableEditing.h"
#include "errors/core/Guarded.h"

UndoableTextArea::UndoableTextArea(QWidget* parent) : SelectAllTextArea(parent), history_(*this, *this) {}

// ---- Recording --------------------------------------------------------------

void UndoableTextArea::TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextAdded", [&] {
        pending_ = {};
        history_.TextAdded(start, length, std::move(attachment));
    });
}

void UndoableTextArea::TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength,
                                   std::int64_t newLength, UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextChanged", [&] {
        pending_ = {};
        std::shared_ptr<UndoChange> record = history_.TextChanged(oldStart, start, oldLength, newLength,
                                                                  std::move(attachment));
        if (record && oldStart == start)
            pending_ = PendingChange{record, start, oldLength, newLength};
    });
}

void UndoableTextArea::TextDeleted(std::int64_t start, const std::string& text, bool forward,
                                   UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextDeleted", [&] {
        pending_ = {};
        history_.TextDeleted(start, text, forward, std::move(attachment));
    });
}

void UndoableTextArea::checkUndoLimits()
{
    Guarded("UndoableTextArea.checkUndoLimits", [&] {
        history_.checkUndoLimits();
    });
}

void UndoableTextArea::resetUndoActions()
{
    Guarded("UndoableTextArea.resetUndoActions", [&] {
        pending_ = {};
        history_.resetUndoActions();
    });
}

void UndoableTextArea::setFinalize()
{
    Guarded("UndoableTextArea.setFinalize", [&] {
        history_.setFinalize();
    });
}

void UndoableTextArea::doAddRecents()
{
    Guarded("UndoableTextArea.doAddRecents", [&] {
        emit AddToRecents();
    });
}

bool UndoableTextArea::replacePending(std::int64_t start, std::int64_t length, std::string_view text,
                                      bool caretAtStart)
{
    const PendingChange pending = pending_;
    pending_ = {};
    const std::shared_ptr<UndoChange> record = pending.record.lock();
    if (!record || history_.Actions().empty() || history_.Actions().back() != record)
        return false;
    if (pending.start != start || pending.oldLength != length || record->Start() != start
        || record->Length() != pending.newLength || CodePoints::Count(text) != pending.newLength)
        return false;
    const UndoChange::Trimmed trimmed = record->TrimCommonEnds(text);
    const std::int64_t caret = caretAtStart ? 0 : start + pending.newLength;
    bool valid = false;
    const QString in = Utf8ToQString(trimmed.newText, valid);
    // A whole new text (a quick replace, a Replace All) keeps its UTF-8 for
    // the next search and the record of its undo.
    const bool whole = start == 0 && length == TextLength();
    replaceText(trimmed.start, trimmed.oldLength, in, caret, 0,
                whole && valid ? std::make_shared<const std::string>(text) : nullptr);
    return true;
}

void UndoableTextArea::SetSelText(std::string_view text)
{
    if (!replacePending(SelStart(), SelLength(), text, false))
        SelectAllTextArea::SetSelText(text);
}

void UndoableTextArea::SetText(std::string_view text)
{
    if (!replacePending(0, TextLength(), text, true))
        SelectAllTextArea::SetText(text);
}

// ---- Keys, mouse and the text change handler -----------------------------

bool UndoableTextArea::KeyDown(const UserEdit& edit)
{
    return Guarded("UndoableTextArea.KeyDown", [&]() -> bool {
        changedByMouse = false;
        workingUnderTheHood = false;
        changedByKeys = true;
        RecordKeyEdit(*this, edit);
        pending_ = {};
        return false;
    }, false);
}

void UndoableTextArea::PerformUserEdit(const UserEdit& edit)
{
    RecordOwnEdit(*this, edit);
    pending_ = {};
    {
        const WorkingUnderTheHood guard(*this);
        SelectAllTextArea::PerformUserEdit(edit);
    }
    if (edit.kind == UserEdit::Kind::Moved) {
        RecordMove(*this, edit);
        pending_ = {};
    }
}

void UndoableTextArea::MouseDownHandler()
{
    Guarded("UndoableTextArea.MouseDown", [&] {
        changedByMouse = true;
        changedByKeys = false;
        workingUnderTheHood = false;
    });
}

void UndoableTextArea::GotFocus()
{
    Guarded("UndoableTextArea.GotFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableTextArea::LostFocus()
{
    Guarded("UndoableTextArea.LostFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableTextArea::SelChangeHandler()
{
    Guarded("UndoableTextArea.SelChange", [&] {
        emit SelChange();
        oldSelStart = SelStart();
    });
}

void UndoableTextArea::TextChangeHandler()
{
    Guarded("UndoableTextArea.TextChange", [&] {
        // Every change is recorded where it is made (keys, drops, the window's own
        // changes), so nothing is left to record here.
        changedByMouse = false;
        changedByKeys = false;
        emit TextChange();
    });
}

void UndoableTextArea::ForeignTextChange()
{
    // The records' positions no longer describe the text.
    resetUndoActions();
    SelectAllTextArea::ForeignTextChange();
}

// ---- Edit menu --------------------------------------------------------------

void UndoableTextArea::doEnableMenuItems(MenuEnabling& menu)
{
    Guarded("UndoableTextArea.doEnableMenuItems", [&] {
        UndoableEditing::EnableUndoItems(menu, history_);
    });
}

bool UndoableTextArea::MenuHandler(const QString& itemName)
{
    if (itemName == u"MenuEditUndo")
        return MenuEditUndo();
    if (itemName == u"MenuEditRedo")
        return MenuEditRedo();
    return SelectAllTextArea::MenuHandler(itemName);
}

bool UndoableTextArea::MenuEditClear()
{
    return Guarded("UndoableTextArea.MenuEditClear", [&]() -> bool {
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        SelectAllTextArea::SetSelText({});
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditCopy()
{
    return Guarded("UndoableTextArea.MenuEditCopy", [&]() -> bool {
        SelectAllTextArea::MenuEditCopy();
        if (SelStart() == 0 && SelLength() == TextLength())
            emit AddToRecents();
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditCut()
{
    return Guarded("UndoableTextArea.MenuEditCut", [&]() -> bool {
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        SelectAllTextArea::MenuEditCopy();
        SelectAllTextArea::SetSelText({});
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditPaste()
{
    return Guarded("UndoableTextArea.MenuEditPaste", [&]() -> bool {
        doPaste();
        dontPaste = true;
        return true;
    }, false);
}

void UndoableTextArea::doPaste()
{
    Guarded("UndoableTextArea.doPaste", [&] {
        if (isReadOnly() || !ClipboardHasText())
            return;
        setFinalize();
        const WorkingUnderTheHood guard(*this);
        changedByMouse = false;
        const QString text = ClipboardText();
        UndoableEditing::RecordPaste(*this, *this, text);
        SetSelText(QStringToUtf8(text));
        emit ResetFilters();
        setFinalize();
    });
}

bool UndoableTextArea::MenuEditUndo()
{
    return UndoableEditing::StepHistory<WorkingUnderTheHood>(*this, history_, false, [this] { pending_ = {}; });
}

bool UndoableTextArea::MenuEditRedo()
{
    return UndoableEditing::StepHistory<WorkingUnderTheHood>(*this, history_, true, [this] { pending_ = {}; });
}
