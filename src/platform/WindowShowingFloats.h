#pragma once

// Inside WindowShowing: the floating windows (FloatOverTheProgram) are
// looked at once the event loop has carried out what was just asked, and
// raised again where a window of the program stands over one. Does nothing
// while no window floats.
namespace WindowShowing {
void KeepFloatsOver();
} // namespace WindowShowing
