#pragma once

#include "engine/TextFilter.h"

#include <cstdint>

// Rewrites every line break (CR LF, CR or LF; LF CR is two) as one chosen
// line ending: 0 a carriage return, 1 a line feed, 2 both. Its output keeps
// the line ends it wrote.
class TFConvertLineBreaks : public TextFilter
{
public:
    explicit TFConvertLineBreaks(std::int32_t kind);

    // Every line end, of either kind, becomes the chosen one.
    bool takesLineFeeds() const override { return true; }

    bool writesLineBreaks() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;

    std::string replaceWith;
};
