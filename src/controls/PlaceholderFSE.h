#pragma once

#include "controls/FilterSelectorElement.h"

// An empty line of a list: no text, no help text, no listener. Having no
// width, it can never be hit.
class PlaceholderFSE : public FilterSelectorElement
{
public:
    PlaceholderFSE() : FilterSelectorElement(QString(), QString()) {}
};
