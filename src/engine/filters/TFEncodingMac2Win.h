#pragma once

#include "engine/TextFilter.h"

// Repairs a Windows Latin 1 text that was read as Mac OS Roman: each
// character becomes the Mac OS Roman character of the byte that it has in
// Windows Latin 1 (é, byte 233, becomes È). ASCII stays, and so does every
// character that Windows Latin 1 lacks.
class TFEncodingMac2Win : public TextFilter
{
public:
    TFEncodingMac2Win();

protected:
    std::string Transformation(std::string_view text) override;
};
