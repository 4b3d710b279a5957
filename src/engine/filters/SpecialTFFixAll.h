#pragma once

#include "engine/TextFilter.h"

// "Fix all": removes quoting characters and the blanks at the start of every
// line, then fixes paragraphs and spaces, with the registered filters. It is
// not in the registry and has no id; each user makes its own.
class SpecialTFFixAll : public TextFilter
{
public:
    SpecialTFFixAll();

    // The blanks (spaces, tabs, no-break spaces) at the start of the text and
    // of every line removed (the replacement of "^[ \t\xA0]+" by nothing,
    // line ends CR, LF and CR LF, done in one linear pass).
    static std::string RemoveBlanksAtLineStarts(std::string_view text);

protected:
    std::string Transformation(std::string_view text) override;
};
