#pragma once

#include "engine/TextFilter.h"

// Replaces a carriage return followed by line feeds, a run of carriage returns
// or a run of line feeds by one carriage return, then trims the text. Each
// CR LF pair of a Windows text is one such line end.
class TFRemoveMultiReturns : public TextFilter
{
public:
    TFRemoveMultiReturns();

protected:
    std::string Transformation(std::string_view text) override;
};
