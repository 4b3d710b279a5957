#pragma once

#include <QKeySequence>
#include <QStringView>

// Turns a menu item's shortcut text ("Cmd+Shift+P", "Cmd++", "Cmd+Option+M",
// "Cmd+Control+Z") into the key sequence the item answers on Linux: Cmd is
// Ctrl, Option is Alt, Control is Meta, Shift is Shift. The key is the one
// character after the last modifier ("Cmd+-" is Ctrl with the minus key) or a
// key name Qt knows ("F5"). The empty text, or a text with no key, gives the
// empty sequence.
QKeySequence KeySequenceFromShortcutText(QStringView text);
