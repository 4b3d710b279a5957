#pragma once

#include "controls/core/GuardLocation.h"
#include "controls/core/UndoItem.h"
#include "controls/UserEdit.h"
#include "menus/MenuTarget.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

struct EditKey;
class QEvent;
class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMenu;
class QWidget;

// What the Edit-menu-aware text controls do alike, whatever Qt widget holds
// their text: SelectAllTextArea is this class on QPlainTextEdit,
// SelectAllEditField on QLineEdit, each reporting its failures as `Name`.
// While one has the focus it enables Select All, Copy, Copy All, Cut, Clear,
// Paste and Paste Over from its selection, its text and the clipboard, and it
// answers Clear, Copy, Cut, Paste and Select All. Positions and lengths
// count code points. The control makes every edit of its text itself, so
// that each one can be recorded exactly as it is made.
template <class QtBase, GuardLocation::Name Name>
class SelectAllEditing : public QtBase, public MenuTarget, public UndoableTextControl
{
public:
    explicit SelectAllEditing(QWidget* parent = nullptr);

    // Selects the whole text, then raises SelChange, also when the whole text
    // was selected already.
    virtual void selectAll();

    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;

    // The Edit menu of the control's context menu, enabled as the menu bar's.
    QMenu* CreateEditMenu(QWidget* parent);

    // Whether the control takes `text` in place of `length` code points at
    // `start`. Every change of the text is asked first, before anything of
    // it is recorded or made; a control that refuses one says why itself.
    virtual bool AcceptsText(std::int64_t, std::int64_t, std::string_view) { return true; }
    virtual bool AcceptsText(std::int64_t, std::int64_t, const QString&) { return true; }

protected:
    virtual bool MenuEditClear();
    virtual bool MenuEditCopy();
    virtual bool MenuEditCut();
    // Pastes the clipboard's text in place of the selection, once it has
    // come (SelectionText).
    virtual bool MenuEditPaste();
    virtual bool MenuEditSelectAll();
    // Puts `text`, come from the clipboard, in place of the selection.
    void pasteText(const QString& text);
    // Inserts the X11 selection (PRIMARY) at the caret, as a middle click
    // does, once it has come (SelectionText): the window never waits for
    // the program that holds it.
    void pasteSelection();
    // Raised after the seven items are set: subclasses enable more there.
    virtual void doEnableMenuItems(MenuEnabling&) {}

    // Asked about keys before the edit is made; true keeps the key from the
    // control. `edit` is the change the key would make, or null.
    virtual bool KeyDown(const QKeyEvent&, const UserEdit*) { return false; }
    // Makes an edit of the user's (keys, drops, text the control puts in):
    // dropped text is left selected; after any other edit the caret follows
    // the new text.
    virtual void PerformUserEdit(const UserEdit& edit);
    virtual void SelChangeHandler() { emitSelChange(); }
    virtual void TextChangeHandler() { emitTextChange(); }
    virtual void GotFocus() {}
    virtual void LostFocus() {}
    virtual void MouseDownHandler() {}

    // What the widget kind does its own way. Puts `text` in place of
    // `length` code points at `start`, selects `selectionLength` code points
    // at `selectionStart`, then runs the text change handler.
    virtual void replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                             qint64 selectionLength) = 0;
    // Selects `length` code points from `start`, both clamped to the text.
    virtual void selectRange(qint64 start, qint64 length) = 0;
    virtual QString midText(qint64 start, qint64 length) const = 0;
    // Qt's positions count UTF-16 units (and, in a text area, one unit for
    // any line end): the code points before a Qt position, and the caret.
    virtual qint64 toCodePoints(qint64 units) const = 0;
    virtual int caretUnits() const = 0;
    // Raise the control's own SelChange and TextChange signals.
    virtual void emitSelChange() = 0;
    virtual void emitTextChange() = 0;

    // A shortcut that reached the control itself (no menu bar took it).
    void runShortcut(const QString& itemName);

    // The edit a key for the text would make here, from the selection and
    // the widget kind's own idea of words and lines; none when it would
    // change nothing.
    virtual std::optional<UserEdit> describeKey(const EditKey& key) const = 0;
    // A key that is neither for the text nor for the caret. By default it
    // goes on to the window.
    virtual void passOnKey(QKeyEvent* e);

    // While set, the Paste handler does nothing.
    bool dontPaste = false;

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    template <GuardLocation::Name Routine>
    static constexpr const char* At()
    {
        return GuardLocation::Of<Name, Routine>.data();
    }
};
