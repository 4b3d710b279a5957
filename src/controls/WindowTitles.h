#pragma once

#include <QString>

#include <string>

// Titles for the windows that have no title of their own to show, so that
// the window manager shows what each window is rather than the program's
// name for every one.
namespace WindowTitles
{
// An alert's title: the first line of its text, as plain text, when that is
// short, a subject ("Can't open text file."); the program's name when the
// line is longer (a sentence, a path) or the text has none, the message
// being in the box.
QString AlertTitle(const QString& text);
// A caption of the program's tables (a menu item's, a list's title) as a
// window's title: without the colon or ellipsis that ends it, "&&" read as
// "&" and the "&" before a menu item's keyboard letter dropped
// ("Prefere&nces…" gives "Preferences").
QString FromCaption(const std::string& caption);
} // namespace WindowTitles
