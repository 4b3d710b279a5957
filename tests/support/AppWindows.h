#pragma once

class QWidget;

// What the tests that run inside the program's own application object share
// about its windows.
namespace AppWindows {

// Deletes what was closed and runs the events that are waiting.
void Settle();

// Closes every window the program may have open (the drop window ending the
// iconized mode, the statistics, Find & Replace, Preferences and About
// windows, the document windows), so that each test starts from none.
void CloseAll();

// Brings a shown window to the front and waits until it is the active one.
bool Activate(QWidget* window);

} // namespace AppWindows
