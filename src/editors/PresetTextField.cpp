/*
 * Tests the text a user's edit would leave before the edit is made, and shows the problem instead
 * when the check reports one. Typed edits are tested on their way to the base class, pasted text
 * once the clipboard has delivered it.
 */
#include "editors/PresetTextField.h"

#include "controls/EditMenuSupport.h"
#include "controls/SelectionText.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

PresetTextField::PresetTextField(Check check, QWidget* parent) : SelectAllEditField(parent), check(std::move(check))
{
}

bool PresetTextField::accepts(const UserEdit& edit) const
{
    if (!check)
        return true;
    // Builds the result without touching the field: in "abcd", replacing 2 characters from
    // position 1 with "X" gives "a" + "X" + "d".
    const std::string after = TextMid(0, edit.start) + QStringToUtf8(edit.text)
                              + TextMid(edit.start + edit.length, TextLength());
    if (const auto problem = check(after)) {
        PresetsAlerts::Show(*problem);
        return false;
    }
    return true;
}

void PresetTextField::PerformUserEdit(const UserEdit& edit)
{
    if (accepts(edit))
        SelectAllEditField::PerformUserEdit(edit);
}

bool PresetTextField::MenuEditPaste()
{
    return Guarded("PresetTextField.MenuEditPaste", [&]() -> bool {
        if (dontPaste || isReadOnly() || !EditMenuSupport::ClipboardHasText())
            return true;
        // Checked as it would land, once it has come.
        SelectionText::Request(QClipboard::Clipboard, this, this, [this](std::string&& text) {
            GuardedHandler("PresetTextField.MenuEditPaste", [&] {
                // Asked again because the text may arrive after the request returned, and the
                // field may have changed meanwhile; the selection is read here for the same
                // reason.
                if (dontPaste || isReadOnly())
                    return;
                UserEdit edit;
                edit.kind = UserEdit::Kind::Inserted;
                edit.start = SelStart();
                edit.length = SelLength();
                edit.hadSelection = edit.length > 0;
                edit.text = Utf8ToQString(text);
                if (accepts(edit))
                    pasteText(edit.text);
            });
        });
        return true;
    }, false);
}
