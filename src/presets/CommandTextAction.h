#pragma once

#include "presets/TextAction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class ConfigurableTextFilter;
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
    // The filter run over the text, a configurable filter with its count
    // read from the preferences first.
    std::string performAction(const std::string& text) const override;
    FilterOutput run(const std::string& text) const override;
    // Whether the filter takes a text with line feeds (TextFilter::takesLineFeeds).
    bool takesLineFeeds() const;
    // run on a text that holds no carriage return, for a filter that takes
    // line feeds.
    FilterOutput runOnLineFeeds(std::string_view text) const;

    // The count of a configurable filter as a run reads it from the
    // preferences: a missing value, or one that is not a number, gives the
    // first-run count (the settings table's rule, as the settings loader's).
    static std::int32_t ReadCount(const ConfigurableTextFilter& filter);
    // Gives a configurable filter that count; other filters stay as they are.
    static void ConfigureCount(TextFilter& filter);

protected:
    std::shared_ptr<TextFilter> filter;

private:
    // `body` after the count is read, under the action's guard.
    FilterOutput guardedRun(std::string_view text, const std::function<FilterOutput()>& body) const;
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
