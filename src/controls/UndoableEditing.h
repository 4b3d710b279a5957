#pragma once

#include "controls/core/UndoHistory.h"

#include <QString>

class MenuEnabling;
class UndoableTextControl;
class UndoRecorder;

// What the undoable field and the undoable text area do alike with their
// history, whatever widget holds the text.
namespace UndoableEditing {

// Undo and Redo are enabled while the history has a step to take.
void EnableUndoItems(MenuEnabling& menu, const UndoHistory& history);

// Records that the selection is about to be deleted (Clear, Cut); false
// when there is nothing to delete.
bool RecordSelectionDeleted(UndoRecorder& recorder, const UndoableTextControl& control);

// Records that `text` is about to be pasted over the selection.
void RecordPaste(UndoRecorder& recorder, const UndoableTextControl& control, const QString& text);

// Takes one step back (or forward) in the history. `beforeStep` runs only
// when the step is taken; the control's `Guard` is held around it so that
// what the step changes is not recorded again. False when there is no
// step to take, so the menu item goes on to others.
template <class Guard, class Control, class BeforeStep>
bool StepHistory(Control& control, UndoHistory& history, bool redo, BeforeStep beforeStep)
{
    if (redo ? !history.CanRedo() : !history.CanUndo())
        return false;
    if (control.isReadOnly())
        return true;
    beforeStep();
    const Guard guard(control);
    try {
        if (redo)
            history.Redo();
        else
            history.Undo();
    } catch (...) {
        // A failing step changes nothing and is not reported.
    }
    return true;
}

} // namespace UndoableEditing
