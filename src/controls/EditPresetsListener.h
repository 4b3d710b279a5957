#pragma once

#include "controls/FilterSelectorActionListener.h"
#include "presets/PresetsFile.h"

#include <QPointer>

#include <functional>

class PresetsManager;
class QWidget;

// Behind the "Edit…" element of each section of the presets list: opens the
// preset list window of that section's kind, and rebuilds the list when the
// user added, duplicated or removed a preset there.
class EditPresetsListener : public FilterSelectorActionListener
{
public:
    EditPresetsListener(PresetsFile* file, PresetsManager* manager, PresetsFile::Kind kind);

    // Opens the window and answers true: the element is never shown pressed.
    bool Action() override;

    // The preset list window, as the preset editors provide it: shows the
    // window for the file and kind modally over `parent` and answers whether
    // the user added, duplicated or removed a preset in it. Until one is
    // installed the "Edit…" elements do nothing.
    using Window = std::function<bool(PresetsFile& file, PresetsFile::Kind kind, QWidget* parent)>;
    // Installs `window` (empty: none) and returns the one it replaces.
    static Window SetWindow(Window window);

private:
    PresetsFile* file;
    QPointer<PresetsManager> manager;
    PresetsFile::Kind kind;
};
