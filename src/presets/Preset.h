#pragma once

#include <string>
#include <utility>

// One entry of a preset list: its name, which is also the name of the section
// of the presets file that holds its actions.
class Preset
{
public:
    explicit Preset(std::string name) : mName(std::move(name)) {}

    const std::string& Name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }

private:
    std::string mName;
};
