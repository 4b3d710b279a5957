#pragma once

// Inside WindowShowing, once a window is put in front: the floating windows
// (FloatOverTheProgram) are looked at once the event loop has carried out
// what was just asked, and raised again where a window of the program stands
// over one, a few times at most while the window manager does not stack
// them so. Does nothing while no window floats.
namespace WindowShowing {
void KeepFloatsOver();
} // namespace WindowShowing
