#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;
class WorkProgress;

// Runs work that can be long (a Replace All over a large text) on a worker
// thread while the program waits for it, so that the user can see it go on
// and stop it. Work that ends within quietWait (half a second) is simply
// waited for: the event loop does not run meanwhile, as for any short
// command. Longer work brings up a modal progress window over `near`'s
// window: its bar follows `progress`; its Cancel button (or Escape, or
// closing it) asks the work to stop, as a quit that begins meanwhile does.
// The event loop runs while the window is up, every other window of the
// program blocked by it, so that the program stays drawn and answers its
// session and its signals.
//
// The work has ended when Run returns, stopped or not; an exception it threw
// comes out of Run. It must touch nothing of the GUI thread's: it works on a
// text no one changes meanwhile (a copy, or a shared text held for it) and
// leaves its result where the caller reads it after. Since the event loop
// may have run, the caller checks again what it held (its window, its
// text's revision) before using the result.
namespace ProgressWork {

inline constexpr std::chrono::milliseconds kQuietWait{500};
// How long work is waited for before the window comes up: kQuietWait; tests
// that look at the window make it shorter.
inline std::chrono::milliseconds quietWait = kQuietWait;

struct Captions
{
    QString title;
    QString label;
    QString cancel;
};

void Run(QWidget* near, WorkProgress& progress, const Captions& captions, const std::function<void()>& work);

} // namespace ProgressWork
