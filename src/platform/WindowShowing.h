#pragma once

class QWidget;

// How the program brings one of its windows back to the user. A window
// "shown" is on the screen, not minimized, in front of the others and, for
// the one the user is to work in, active: choosing a window in the Window
// menu, Bring All to Front and the end of the iconized mode all go through
// here, so that none leaves a window minimized behind a moved check mark.
namespace WindowShowing {

// On the screen, not minimized (a maximized or full-screen window stays so)
// and raised over the other windows, without taking the focus: for windows
// brought forward behind the one that is to be active.
void ShowRaised(QWidget* window);

// ShowRaised, then the active window.
void BringToFront(QWidget* window);

// Makes a utility window (Qt::Tool) float over every other window of the
// program, and not over other programs' windows, under an X11 window manager:
// it is made transient for the program's whole window group. Call it once,
// before the window is first shown; each showing keeps it so.
void FloatOverTheProgram(QWidget* window);

} // namespace WindowShowing
