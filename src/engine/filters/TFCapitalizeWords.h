#pragma once

#include "engine/TextFilter.h"

// Title case: the first letter of every word in upper (title) case and the
// rest of the word in lower case. Words are runs of letters, marks and digits,
// with apostrophes between letters ("don't" becomes "Don't").
class TFCapitalizeWords : public TextFilter
{
public:
    TFCapitalizeWords();

protected:
    std::string Transformation(std::string_view text) override;
};
