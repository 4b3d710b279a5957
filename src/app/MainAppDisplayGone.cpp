#include "app/MainApp.h"

#include "platform/Lifecycle.h"

#include <exception>

// The X server going away (the desktop session ends, a remote display drops)
// ends the process from inside Qt's X11 platform; this runs as it ends.

void MainApp::SaveAsTheDisplayGoes()
{
    // The process ends from inside the quit's own save: that save is the
    // session's, and no second one starts while it is half done.
    if (savingAtQuit_)
        return;
    Lifecycle& life = Lifecycle::Program();
    // A quit that asks the user about its failed save is over, as at the
    // session's end: whatever can be saved now is. One that has gone past its
    // save (it is closing the windows) saves nothing more.
    const bool asking = life.Now() == Lifecycle::State::Asking;
    if (!asking && !life.BeginQuit())
        return;
    // The lifecycle is left at Asking: going ahead would have the parts close
    // what they show, and no display is left to do it on. Qt ends the process
    // as this returns.
    Globals::SaveResult saved;
    try {
        saved = asking ? SaveAtQuit() : SaveForQuit();
    } catch (const std::exception& error) {
        saved = {false, error.what()};
    }
    if (saved)
        qWarning("Sivlo: the display is gone: the session was saved");
    else
        qWarning("Sivlo: the display is gone, and the session could not be saved: %s", saved.error.c_str());
}
