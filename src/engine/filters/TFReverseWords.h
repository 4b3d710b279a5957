#pragma once

#include "engine/TextFilter.h"

// Reverses the order of the words: the tokens of words and of the runs between
// them come out last to first, each unchanged, so "one two" CR "three" becomes
// "three" CR "two one". Line ends move with the separators they belong to.
class TFReverseWords : public TextFilter
{
public:
    TFReverseWords();

protected:
    std::string Transformation(std::string_view text) override;
};
