#pragma once

#include "engine/TextFilter.h"
#include "engine/filters/ConversionTable.h"

#include <memory>

// Mirrors the text: the characters in reverse order, letters, digits and
// brackets that have a mirrored look-alike replaced by it. Characters without
// one only move.
class TFMirror : public TextFilter
{
public:
    TFMirror();

    // Code point to replacement (51 entries), made once by Init.
    std::shared_ptr<const ConversionTable> conversionTable;

    // Makes the table when there is none yet.
    void Init();

protected:
    std::string Transformation(std::string_view text) override;
};
