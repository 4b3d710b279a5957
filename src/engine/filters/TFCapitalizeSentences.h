#pragma once

#include "engine/TextFilter.h"

// Sentence case: the whole text in lower case except the first letter of each
// sentence and of each line, which goes to upper case. A sentence starts after
// ".", "…", "|", "?" or "!" and any white space. Letters inside web and e-mail
// addresses, and a letter right after an address, are never raised.
class TFCapitalizeSentences : public TextFilter
{
public:
    TFCapitalizeSentences();

protected:
    std::string Transformation(std::string_view text) override;
};
