/*
 * Gives a one-line field undo and redo by recording an edit in history_ before the text changes. A
 * key is recorded in KeyDown and then left to the control, while drops, pastes and menu commands
 * record first and change the text themselves. The flags changedByKeys and changedByMouse hold
 * where the latest input came from until the text change handler clears them.
 */
#include "controls/UndoableEditField.h"

#include "controls/ExactTextDocument.h"
#include "controls/QtTextConversion.h"
#include "controls/UndoableEditing.h"
#include "errors/core/Guarded.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

UndoableEditField::UndoableEditField(QWidget* parent) : SelectAllEditField(parent), history_(*this, *this) {}

void UndoableEditField::TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment)
{
    Guarded("UndoableEditField.TextAdded", [&] {
        history_.TextAdded(start, length, std::move(attachment));
    });
}

void UndoableEditField::TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength,
                                    std::int64_t newLength, UndoAttachmentRef attachment)
{
    Guarded("UndoableEditField.TextChanged", [&] {
        history_.TextChanged(oldStart, start, oldLength, newLength, std::move(attachment));
    });
}

void UndoableEditField::TextDeleted(std::int64_t start, const std::string& text, bool forward,
                                    UndoAttachmentRef attachment)
{
    Guarded("UndoableEditField.TextDeleted", [&] {
        history_.TextDeleted(start, text, forward, std::move(attachment));
    });
}

void UndoableEditField::checkUndoLimits()
{
    Guarded("UndoableEditField.checkUndoLimits", [&] {
        history_.checkUndoLimits();
    });
}

void UndoableEditField::resetUndoActions()
{
    Guarded("UndoableEditField.resetUndoActions", [&] {
        history_.resetUndoActions();
    });
}

void UndoableEditField::setFinalize()
{
    Guarded("UndoableEditField.setFinalize", [&] {
        history_.setFinalize();
    });
}

void UndoableEditField::doAddRecents()
{
    Guarded("UndoableEditField.doAddRecents", [&] {
        emit AddToRecents();
    });
}

bool UndoableEditField::KeyDown(const QKeyEvent&, const UserEdit* edit)
{
    return Guarded("UndoableEditField.KeyDown", [&]() -> bool {
        // A key that edits nothing leaves the flags and the history as they were.
        if (!edit)
            return false;
        changedByMouse = false;
        workingUnderTheHood = false;
        changedByKeys = true;
        // Recorded while the field still holds the old text; the false that follows lets the
        // control make the edit.
        RecordKeyEdit(*this, *edit);
        return false;
    }, false);
}

void UndoableEditField::PerformUserEdit(const UserEdit& edit)
{
    RecordOwnEdit(*this, edit);
    // Taken after the record and held to the end of the function, so it covers the base class's
    // change of the text.
    const UnderTheHood guard(*this);
    SelectAllEditField::PerformUserEdit(edit);
}

void UndoableEditField::MouseDownHandler()
{
    Guarded("UndoableEditField.MouseDown", [&] {
        changedByMouse = true;
        changedByKeys = false;
        workingUnderTheHood = false;
    });
}

void UndoableEditField::GotFocus()
{
    Guarded("UndoableEditField.GotFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableEditField::LostFocus()
{
    Guarded("UndoableEditField.LostFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableEditField::SelChangeHandler()
{
    Guarded("UndoableEditField.SelChange", [&] {
        emit SelChange();
        // Updated after the signal, so a handler of SelChange still finds the previous start in
        // oldSelStart.
        oldSelStart = SelStart();
    });
}

void UndoableEditField::TextChangeHandler()
{
    Guarded("UndoableEditField.TextChange", [&] {
        // Both flags are down before the signal goes out, so a handler that starts another edit
        // does not inherit the source of this one.
        changedByMouse = false;
        changedByKeys = false;
        emit TextChange();
    });
}

void UndoableEditField::doEnableMenuItems(MenuEnabling& menu)
{
    Guarded("UndoableEditField.doEnableMenuItems", [&] {
        UndoableEditing::EnableUndoItems(menu, history_);
    });
}

bool UndoableEditField::MenuHandler(const QString& itemName)
{
    if (itemName == u"MenuEditUndo")
        return MenuEditUndo();
    if (itemName == u"MenuEditRedo")
        return MenuEditRedo();
    return SelectAllEditField::MenuHandler(itemName);
}

bool UndoableEditField::MenuEditClear()
{
    return Guarded("UndoableEditField.MenuEditClear", [&]() -> bool {
        // The read-only test comes first, so a read-only field records nothing. True is returned
        // even with nothing deleted: the command counts as handled.
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        // The qualified call goes straight to the base class, past any override, since the
        // deletion is already in the history.
        SelectAllEditField::SetSelText({});
        return true;
    }, false);
}

bool UndoableEditField::MenuEditCopy()
{
    return Guarded("UndoableEditField.MenuEditCopy", [&]() -> bool {
        SelectAllEditField::MenuEditCopy();
        // Only a copy of the whole text counts: of 12 characters, a selection from 0 of length 12
        // emits the signal, one of length 11 does not.
        if (SelStart() == 0 && SelLength() == TextLength())
            emit AddToRecents();
        return true;
    }, false);
}

bool UndoableEditField::MenuEditCut()
{
    return Guarded("UndoableEditField.MenuEditCut", [&]() -> bool {
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        // Copying has to come before the next line, which empties the selection it reads.
        SelectAllEditField::MenuEditCopy();
        SelectAllEditField::SetSelText({});
        return true;
    }, false);
}

bool UndoableEditField::MenuEditPaste()
{
    return Guarded("UndoableEditField.MenuEditPaste", [&]() -> bool {
        doPaste();
        // Set whether or not doPaste found text to insert.
        dontPaste = true;
        return true;
    }, false);
}

void UndoableEditField::doPaste()
{
    Guarded("UndoableEditField.doPaste", [&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (isReadOnly() || !data || !data->hasText())
            return;
        // Finalizing before and after the paste keeps its record from merging with typing on
        // either side.
        setFinalize();
        const UnderTheHood guard(*this);
        changedByMouse = false;
        const QString text = data->text();
        // Must precede SetSelText, which replaces the selection that the record describes.
        UndoableEditing::RecordPaste(*this, *this, text);
        SetSelText(QStringToUtf8(text));
        emit ResetFilters();
        setFinalize();
    });
}

bool UndoableEditField::MenuEditUndo()
{
    // The flag picks the direction: false steps back, true steps forward.
    return UndoableEditing::StepHistory<UnderTheHood>(*this, history_, false, [] {});
}

bool UndoableEditField::MenuEditRedo()
{
    return UndoableEditing::StepHistory<UnderTheHood>(*this, history_, true, [] {});
}
