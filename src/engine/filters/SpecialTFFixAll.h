#pragma once

#include "engine/TextFilter.h"

// "Fix all": removes quoting characters and the blanks at the start of every
// line, then fixes paragraphs and spaces, with the registered filters. It is
// not in the registry and has no id; each user makes its own.
class SpecialTFFixAll : public TextFilter
{
public:
    SpecialTFFixAll();

protected:
    std::string Transformation(std::string_view text) override;
};
