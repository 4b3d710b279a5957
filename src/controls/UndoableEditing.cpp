#include "controls/UndoableEditing.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/ExactTextDocument.h"
#include "controls/core/UndoItem.h"
#include "controls/UserEdit.h"
#include "menus/MenuTarget.h"

#include <memory>

namespace UndoableEditing {

void EnableUndoItems(MenuEnabling& menu, const UndoHistory& history)
{
    menu.SetEnabled(QStringLiteral("MenuEditUndo"), history.CanUndo());
    menu.SetEnabled(QStringLiteral("MenuEditRedo"), history.CanRedo());
}

bool RecordSelectionDeleted(UndoRecorder& recorder, const UndoableTextControl& control)
{
    if (control.SelLength() == 0)
        return false;
    recorder.TextDeleted(control.SelStart(), control.SelText(), false, nullptr);
    return true;
}

void RecordPaste(UndoRecorder& recorder, const UndoableTextControl& control, const QString& text)
{
    const std::int64_t length = CountCodePoints(text);
    auto marker = std::make_shared<AttachmentShouldRedoAttach>();
    const std::int64_t start = control.SelStart();
    const std::int64_t selected = control.SelLength();
    if (selected == 0)
        recorder.TextAdded(start, length, marker);
    else
        recorder.TextChanged(start, start, selected, length, marker);
}

} // namespace UndoableEditing
