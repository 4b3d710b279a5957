#pragma once

#include "engine/TextFilter.h"

// Joins the lines of each paragraph with single spaces and leaves exactly one
// empty line between paragraphs; blank lines at both ends and blanks before
// line ends go. Every line end becomes a carriage return. Blanks at the start
// of a joined line stay.
class TFFixParagraphs : public TextFilter
{
public:
    TFFixParagraphs();

    // Removes every run of spaces, tabs and no-break spaces that stands right
    // before a carriage return (the replacement of "[ \t\xA0]+([\r]+)" by "\1",
    // done in one linear pass).
    static std::string RemoveBlanksBeforeReturns(std::string_view text);

    // Each line followed by a carriage return joined to the next with a
    // space, or, where two or more carriage returns follow it, ended with a
    // space and two carriage returns (the replacement of
    // "([^\r]+)\r(\r?)\r*" by "\1 \2\2", done in one linear pass).
    static std::string JoinLines(std::string_view text);

protected:
    std::string Transformation(std::string_view text) override;
};
