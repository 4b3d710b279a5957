#pragma once

#include "engine/TextFilter.h"

// Reverses the letters of each word in its place ("Hello, world!" becomes
// "olleH, dlrow!"); spaces, punctuation, line ends and letters that are not
// word characters (Greek, Cyrillic, ...) stay where they are.
class TFReverseEachWord : public TextFilter
{
public:
    TFReverseEachWord();

protected:
    std::string Transformation(std::string_view text) override;
};
