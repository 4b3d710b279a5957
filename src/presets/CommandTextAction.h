#pragma once

#include "presets/TextAction.h"

#include <cstdint>
#include <memory>

class TextFilter;

// The action of one filter: a button of the filter list, or a step of a command
// preset.
class CommandTextAction : public TextAction
{
public:
    explicit CommandTextAction(std::shared_ptr<TextFilter> filter);

    // The filter's name, in the user's language.
    std::string getDescriptiveText() const override;
    std::shared_ptr<TextFilter> getFilter() const { return filter; }
    // The count a configurable filter reads from the preferences, read anew.
    virtual std::int32_t getNumber() const;
    // The filter run over the text.
    std::string performAction(const std::string& text) const override;
    FilterOutput run(const std::string& text) const override;

protected:
    std::shared_ptr<TextFilter> filter;
};

// The action of one filter kept in a command preset.
class CommandPresetTextAction : public CommandTextAction
{
public:
    CommandPresetTextAction(std::shared_ptr<TextFilter> filter, std::int32_t number);

    std::int32_t getNumber() const override { return number; }

protected:
    std::int32_t number;
};
