#pragma once

#include <QString>

class QKeyEvent;

// What a key press asks of one of the program's text controls. The controls
// make every change to their text themselves, so that each one is recorded
// exactly as it is made; Qt's own editing sees only the keys that move the
// caret.
struct EditKey
{
    enum class Kind
    {
        None,               // not for the text: goes on to the window
        Navigation,         // moves the caret or the selection
        MenuItem,           // an Edit-menu shortcut: answered as the menu item
        Typed,              // text typed at the caret
        LineEnd,            // Return or Enter
        DeleteBackward,     // Backspace
        DeleteForward,      // Delete
        DeleteWordBackward, // Ctrl+Backspace
        DeleteWordForward,  // Ctrl+Delete
        DeleteToLineEnd,
    };
    Kind kind = Kind::None;
    QString text;     // Typed: the text
    QString menuItem; // MenuItem: the item's name
};

EditKey ClassifyEditKey(const QKeyEvent* event, bool multiLine);

// Whether the key is the shortcut of an Edit-menu item that the text controls
// answer (Undo, Redo, Cut, Copy, Paste, Select All). Such keys are left to the
// menu bar, so that the menu model enables and routes them.
bool IsEditMenuShortcut(const QKeyEvent* event);

// The key as a one-character code in the terms of the program's key rules:
// the arrows are 28 to 31, Backspace 8, Tab 9, Return 13, Enter 3, Escape 27,
// Delete 127, Home 1, End 4, Page Up 11, Page Down 12; otherwise the first
// code point of the key's text, or 0 for a key without text.
char32_t KeyCodeOf(const QKeyEvent* event);
