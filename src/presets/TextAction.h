#pragma once

#include "engine/TextFilter.h"

#include <memory>
#include <string>

// One step that turns a text into another text: one filter, or one find and
// replace entry. Presets are ordered lists of them.
class TextAction
{
public:
    virtual ~TextAction() = default;

    // The text a preset editor shows for the action in its list.
    virtual std::string getDescriptiveText() const = 0;
    // The text after the action.
    virtual std::string performAction(const std::string& text) const = 0;
    // The same, marked as carrying its own line ends when a line-break filter
    // made it.
    virtual FilterOutput run(const std::string& text) const { return {performAction(text), false}; }
};

using TextActionRef = std::shared_ptr<TextAction>;
