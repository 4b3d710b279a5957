/*
 * Sorts key presses for the text controls into the kinds of EditKey, and turns keys into the
 * character codes of the key rules. ClassifyEditKey tries the most specific meaning first: menu
 * shortcuts, then deletions, line ends and navigation, and last typed text; the first match wins.
 * A key that matches nothing keeps Kind::None and goes on to the window.
 */
#include "controls/EditKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

struct MenuShortcut
{
    QKeySequence::StandardKey key;
    const char* item;
};

// Shared by IsEditMenuShortcut and ClassifyEditKey, so that both agree on which keys belong to the
// menu.
constexpr MenuShortcut kMenuShortcuts[] = {
    {QKeySequence::Undo, "MenuEditUndo"},   {QKeySequence::Redo, "MenuEditRedo"},
    {QKeySequence::Cut, "MenuEditCut"},     {QKeySequence::Copy, "MenuEditCopy"},
    {QKeySequence::Paste, "MenuEditPaste"}, {QKeySequence::SelectAll, "MenuEditSelectAll"},
};

// Text a key puts in, by the rules of Qt's own text controls: printable
// text, format characters, private use, a tab in a multi-line control; not
// with Ctrl alone (AltGr, Ctrl+Alt, still types on some keyboards).
bool IsAcceptableInput(const QKeyEvent* event, bool multiLine)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Tested before the modifiers, so a format character is accepted even with Ctrl held.
    if (c.category() == QChar::Other_Format)
        return true;
    // The keypad flag is dropped because the comparisons below are exact; with it, Ctrl and a
    // keypad key would not equal Ctrl alone.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // A character outside the basic plane comes as two units, and isPrint on the first alone
    // answers false. U+1F600, for example, arrives as D83D DE00 and is accepted here.
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return true;
    return multiLine && c == u'\t';
}

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsEditMenuShortcut(const QKeyEvent* event)
{
    for (const MenuShortcut& s : kMenuShortcuts)
        if (event->matches(s.key))
            return true;
    return false;
}

EditKey ClassifyEditKey(const QKeyEvent* event, bool multiLine)
{
    EditKey result;
    // The shortcuts must come before the deletions: on some platforms Shift+Delete is Cut, and the
    // menu meaning has to win.
    for (const MenuShortcut& s : kMenuShortcuts) {
        if (event->matches(s.key)) {
            result.kind = EditKey::Kind::MenuItem;
            result.menuItem = QString::fromLatin1(s.item);
            return result;
        }
    }
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        result.kind = EditKey::Kind::DeleteWordBackward;
        return result;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        result.kind = EditKey::Kind::DeleteWordForward;
        return result;
    }
    if (event->matches(QKeySequence::DeleteEndOfLine)) {
        result.kind = EditKey::Kind::DeleteToLineEnd;
        return result;
    }
    const int key = event->key();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // Shift+Backspace deletes like Backspace; with another modifier the key is not a plain
    // deletion.
    if (key == Qt::Key_Backspace && !(mods & ~Qt::ShiftModifier)) {
        result.kind = EditKey::Kind::DeleteBackward;
        return result;
    }
    // Delete without modifiers counts whatever sequences the platform binds to the Delete action.
    if (event->matches(QKeySequence::Delete) || (key == Qt::Key_Delete && mods == Qt::NoModifier)) {
        result.kind = EditKey::Kind::DeleteForward;
        return result;
    }
    // In a single-line control Return keeps Kind::None, so the window gets it, for its default
    // button for instance.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Ctrl+Return is left to the window; Shift+Return is a Return.
        if (multiLine && !(mods & (Qt::ControlModifier | Qt::MetaModifier)))
            result.kind = EditKey::Kind::LineEnd;
        return result;
    }
    // The modifiers are not looked at, so Shift+Left, which extends the selection, is navigation
    // too.
    if (IsNavigationKey(key)) {
        result.kind = EditKey::Kind::Navigation;
        return result;
    }
    if (IsAcceptableInput(event, multiLine)) {
        result.kind = EditKey::Kind::Typed;
        result.text = event->text();
    }
    return result;
}

char32_t KeyCodeOf(const QKeyEvent* event)
{
    // These keys are settled by key and not by text, which keeps Return (13) and Enter (3) apart.
    // Backtab shares Tab's code, so a rule cannot tell the two by the code alone.
    switch (event->key()) {
    case Qt::Key_Left: return 28;
    case Qt::Key_Right: return 29;
    case Qt::Key_Up: return 30;
    case Qt::Key_Down: return 31;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: return 13;
    case Qt::Key_Enter: return 3;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return 127;
    case Qt::Key_Home: return 1;
    case Qt::Key_End: return 4;
    case Qt::Key_PageUp: return 11;
    case Qt::Key_PageDown: return 12;
    default: break;
    }
    const QString text = event->text();
    if (text.isEmpty())
        return 0;
    // Joins a surrogate pair into one code point: D83D DE00 gives 1F600.
    if (text.front().isHighSurrogate() && text.size() > 1)
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.front().unicode();
}
