#pragma once

#include "engine/TextFilter.h"
#include "engine/filters/ConversionTable.h"

#include <memory>

// Turns the text upside down: the characters in reverse order, each letter,
// digit and some punctuation replaced by a turned look-alike ("Hello" becomes
// "ollǝH"). Characters without a look-alike only move.
class TFupsideDown : public TextFilter
{
public:
    TFupsideDown();

    // Code point to replacement (80 entries), made once by Init.
    std::shared_ptr<const ConversionTable> conversionTable;

    // Makes the table when there is none yet.
    void Init();

protected:
    std::string Transformation(std::string_view text) override;
};
