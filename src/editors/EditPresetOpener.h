#pragma once

#include <cstdint>
#include <memory>
#include <string>

class EditPresetWindow;
class PresetsFile;
class QWidget;

// Makes the editor of one kind of preset, so that the preset list window can
// serve both kinds without knowing which it shows.
class EditPresetOpener
{
public:
    virtual ~EditPresetOpener() = default;

    // The editor of the preset `name` at `idx` of `file` ("" and -1 for a new
    // preset), built and filled but not shown; the caller shows it modally.
    virtual std::unique_ptr<EditPresetWindow> editPreset(PresetsFile* file, const std::string& name, std::int32_t idx,
                                                         QWidget* parent) = 0;
};
