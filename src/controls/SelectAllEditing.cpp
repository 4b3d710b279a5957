/*
 * Turns Edit-menu commands, keys, input-method commits and pasted text into edits of a Qt text
 * widget, placed by code point. Menu commands call replaceText directly, while keys, commits and
 * the pasted X11 selection become a UserEdit for PerformUserEdit, which a subclass can override.
 * Keys and commits are first shown to KeyDown, which can stop the edit. Clipboard text comes
 * through a callback, so where it goes is worked out when it arrives, not when it is asked for.
 */
#include "controls/SelectAllEditing.h"

#include "controls/EditKeys.h"
#include "controls/EditMenuSupport.h"
#include "controls/SelectionText.h"
#include "engine/strings/CodePoints.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <type_traits>

template <class QtBase, GuardLocation::Name Name>
SelectAllEditing<QtBase, Name>::SelectAllEditing(QWidget* parent) : QtBase(parent)
{
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::selectAll()
{
    Guarded(At<"selectAll">(), [&] {
        selectRange(0, this->TextLength());
        emitSelChange();
    });
}

// ---- Edit menu --------------------------------------------------------------

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::EnableMenuItems(MenuEnabling& menu)
{
    Guarded(At<"EnableMenuItems">(), [&] {
        EditMenuSupport::EnableTextItems(menu, this->TextLength(), this->SelLength());
        doEnableMenuItems(menu);
    });
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuHandler(const QString& itemName)
{
    if (itemName == u"MenuEditClear")
        return MenuEditClear();
    if (itemName == u"MenuEditCopy")
        return MenuEditCopy();
    if (itemName == u"MenuEditCut")
        return MenuEditCut();
    if (itemName == u"MenuEditPaste")
        return MenuEditPaste();
    if (itemName == u"MenuEditSelectAll")
        return MenuEditSelectAll();
    // False means the name is not one of these five; a command that is known but has nothing to do
    // still answers true.
    return false;
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuEditClear()
{
    return Guarded(At<"MenuEditClear">(), [&]() -> bool {
        // A read-only control counts the command as handled and leaves its text alone.
        if (this->isReadOnly())
            return true;
        const qint64 start = this->SelStart();
        replaceText(start, this->SelLength(), {}, start, 0);
        return true;
    }, false);
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuEditCopy()
{
    return Guarded(At<"MenuEditCopy">(), [&]() -> bool {
        EditMenuSupport::CopyToClipboard(midText(this->SelStart(), this->SelLength()));
        return true;
    }, false);
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuEditCut()
{
    return Guarded(At<"MenuEditCut">(), [&]() -> bool {
        // Copy has to come first, because Clear removes the selection that Copy reads. In a
        // read-only control Clear changes nothing, so Cut then acts as Copy.
        MenuEditCopy();
        return MenuEditClear();
    }, false);
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuEditPaste()
{
    return Guarded(At<"MenuEditPaste">(), [&]() -> bool {
        if (dontPaste || this->isReadOnly() || !EditMenuSupport::ClipboardHasText())
            return true;
        SelectionText::Request(QClipboard::Clipboard, this, this, [this](std::string&& text) {
            // The callback has a guard of its own, since the outer one may have returned before
            // the text comes.
            GuardedHandler(At<"MenuEditPaste">(), [&] {
                // dontPaste may have been set while the text was on its way, so it is tested
                // again; pasteText does the same for the read-only state.
                if (!dontPaste)
                    pasteText(Utf8ToQString(text));
            });
        });
        return true;
    }, false);
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::pasteText(const QString& text)
{
    if (this->isReadOnly())
        return;
    const qint64 start = this->SelStart();
    // The caret goes after the new text, counted in code points. Pasting "ab" and one emoji at 4
    // adds 3 code points, though 4 UTF-16 units, so the caret lands at 7.
    replaceText(start, this->SelLength(), text, start + CodePoints::Count(AsU16(text)), 0);
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::pasteSelection()
{
    SelectionText::Request(QClipboard::Selection, this, this, [this](std::string&& text) {
        GuardedHandler(At<"MiddleClick">(), [&] {
            // An empty selection stops here, so no edit is performed and no text change is raised
            // for it.
            if (this->isReadOnly() || text.empty())
                return;
            UserEdit edit;
            edit.kind = UserEdit::Kind::Inserted;
            edit.start = toCodePoints(caretUnits());
            edit.text = Utf8ToQString(text);
            PerformUserEdit(edit);
        });
    });
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::MenuEditSelectAll()
{
    return Guarded(At<"MenuEditSelectAll">(), [&]() -> bool {
        selectAll();
        return true;
    }, false);
}

template <class QtBase, GuardLocation::Name Name>
QMenu* SelectAllEditing<QtBase, Name>::CreateEditMenu(QWidget* parent)
{
    return EditMenuSupport::CreateContextMenu(parent, this, this);
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::runShortcut(const QString& itemName)
{
    EditMenuSupport::RunShortcut(*this, itemName);
}

// ---- Keys and focus ---------------------------------------------------------

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::keyPressEvent(QKeyEvent* e)
{
    GuardedHandler(At<"KeyDown">(), [&] {
        const EditKey key = ClassifyEditKey(e, std::is_same_v<QtBase, QPlainTextEdit>);
        // Menu shortcuts are run before KeyDown is asked, so a KeyDown override does not see them.
        if (key.kind == EditKey::Kind::MenuItem) {
            runShortcut(key.menuItem);
            e->accept();
            return;
        }
        const bool forTheText = key.kind != EditKey::Kind::Navigation && key.kind != EditKey::Kind::None;
        // The edit is null for navigation and unclassified keys, in a read-only control, and when
        // describeKey finds nothing to change, as with a backward delete at position 0 without a
        // selection.
        const std::optional<UserEdit> edit =
            forTheText && !this->isReadOnly() ? describeKey(key) : std::nullopt;
        // Every key is offered, also one that makes no edit, so that a
        // control that takes only some keys can refuse the others.
        if (KeyDown(*e, edit ? &*edit : nullptr)) {
            e->accept();
            return;
        }
        switch (key.kind) {
        case EditKey::Kind::Navigation:
            QtBase::keyPressEvent(e);
            return;
        case EditKey::Kind::None:
            passOnKey(e);
            return;
        default:
            break;
        }
        // A key meant for the text is consumed even without an edit; left ignored, it would go on
        // to the parent widget.
        e->accept();
        if (edit)
            PerformUserEdit(*edit);
    });
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::passOnKey(QKeyEvent* e)
{
    e->ignore();
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::PerformUserEdit(const UserEdit& edit)
{
    const qint64 length = CodePoints::Count(AsU16(edit.text));
    // Five code points dropped at 10 leave 10 to 15 selected; the same five typed there leave the
    // caret at 15 with no selection.
    if (edit.kind == UserEdit::Kind::Dropped)
        replaceText(edit.start, edit.length, edit.text, edit.start, length);
    else
        replaceText(edit.start, edit.length, edit.text, edit.start + length, 0);
}

template <class QtBase, GuardLocation::Name Name>
bool SelectAllEditing<QtBase, Name>::event(QEvent* e)
{
    // Qt asks with ShortcutOverride whether the widget wants the key for itself. The base class
    // would accept the standard editing shortcuts, so it must not be reached here.
    if (e->type() == QEvent::ShortcutOverride && IsEditMenuShortcut(static_cast<QKeyEvent*>(e))) {
        // Leave the Edit-menu shortcuts to the menu bar.
        e->ignore();
        return true;
    }
    return QtBase::event(e);
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::inputMethodEvent(QInputMethodEvent* e)
{
    GuardedHandler(At<"KeyDown">(), [&] {
        // Composition that has not committed or replaced anything yet is left to Qt, which shows
        // it as preedit text.
        if (this->isReadOnly() || (e->commitString().isEmpty() && e->replacementLength() == 0)) {
            QtBase::inputMethodEvent(e);
            return;
        }
        // A composed text is typed text: the control makes the change itself.
        UserEdit edit;
        edit.kind = UserEdit::Kind::Typed;
        edit.text = e->commitString();
        if (e->replacementLength() > 0) {
            // replacementStart is relative to the caret, in UTF-16 units, and may be negative.
            // With the caret at 5, a start of -2 and a length of 2, the range is units 3 to 5.
            // Both ends are converted before subtracting, so a surrogate pair there gives a length
            // of 1.
            const int from = std::max(0, caretUnits() + e->replacementStart());
            edit.start = toCodePoints(from);
            edit.length = toCodePoints(from + e->replacementLength()) - edit.start;
        } else {
            edit.start = this->SelStart();
            edit.length = this->SelLength();
        }
        edit.hadSelection = edit.length > 0;
        // The commit has no key of its own, so KeyDown gets a made-up press with key code 0 that
        // carries the text.
        if (!KeyDown(QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, edit.text), &edit))
            PerformUserEdit(edit);
        // Qt gets the preedit text and attributes without the commit string; passing on the
        // original event would insert the committed text a second time.
        QInputMethodEvent rest(e->preeditString(), e->attributes());
        QtBase::inputMethodEvent(&rest);
        e->accept();
    });
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::focusInEvent(QFocusEvent* e)
{
    GuardedHandler(At<"GotFocus">(), [&] {
        GotFocus();
        QtBase::focusInEvent(e);
    });
}

template <class QtBase, GuardLocation::Name Name>
void SelectAllEditing<QtBase, Name>::focusOutEvent(QFocusEvent* e)
{
    GuardedHandler(At<"LostFocus">(), [&] {
        LostFocus();
        QtBase::focusOutEvent(e);
    });
}

// The two Edit-menu-aware text controls.
template class SelectAllEditing<QPlainTextEdit, "SelectAllTextArea">;
// The member templates are defined in this source file, so a further Qt base or name needs its own
// instantiation here or it will not link.
template class SelectAllEditing<QLineEdit, "SelectAllEditField">;
