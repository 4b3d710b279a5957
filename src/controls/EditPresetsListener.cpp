/*
 * Runs the installed preset list window for one section's kind and refills the selector when that
 * window reports a change. The window is a replaceable function shared by all listeners, set
 * through SetWindow and read at each Action.
 */
#include "controls/EditPresetsListener.h"

#include "controls/FilterSelector.h"

#include "errors/core/Guarded.h"
#include "controls/PresetsManager.h"

namespace {

EditPresetsListener::Window& CurrentWindow()
{
    // Made at the first call, so SetWindow works even during static initialisation.
    static EditPresetsListener::Window window;
    return window;
}

} // namespace

EditPresetsListener::EditPresetsListener(PresetsFile* file, PresetsManager* manager, PresetsFile::Kind kind)
    : file(file), manager(manager), kind(kind)
{
}

EditPresetsListener::Window EditPresetsListener::SetWindow(Window window)
{
    Window previous = std::move(CurrentWindow());
    CurrentWindow() = std::move(window);
    return previous;
}

bool EditPresetsListener::Action()
{
    return Guarded("EditPresetsListener.Action", [&] {
        // A copy, so that a SetWindow call while the window is up does not destroy the function
        // being run.
        const Window window = CurrentWindow();
        if (!window || !file || !manager)
            return true;
        const bool changed = window(*file, kind, manager->filterSel ? manager->filterSel->window() : nullptr);
        // The manager may have gone with its window while the modal window
        // was up.
        if (changed && manager)
            manager->populateSelector();
        return true;
    });
}
