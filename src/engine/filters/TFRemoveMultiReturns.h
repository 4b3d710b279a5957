#pragma once

#include "engine/TextFilter.h"

// Replaces a carriage return followed by line feeds, a run of carriage returns
// or a run of line feeds by one carriage return, then trims the text. Each
// CR LF pair of a Windows text is one such line end.
class TFRemoveMultiReturns : public TextFilter
{
public:
    TFRemoveMultiReturns();

    // A run of line feeds becomes one line feed there.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
    std::string transformOnLineFeeds(std::string_view text) override;

private:
    // The filter, writing `eol` for each run.
    static std::string Squeeze(std::string_view text, std::string_view eol);
};
