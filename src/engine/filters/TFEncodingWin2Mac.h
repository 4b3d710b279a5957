#pragma once

#include "engine/TextFilter.h"

// The reverse of TFEncodingMac2Win: each character becomes the Windows Latin
// 1 character of the byte that it has in Mac OS Roman (È becomes é). ASCII
// stays, and so does a character whose counterpart is undefined in Windows
// Latin 1 or missing from Mac OS Roman (é would become Ž).
class TFEncodingWin2Mac : public TextFilter
{
public:
    TFEncodingWin2Mac();

protected:
    std::string Transformation(std::string_view text) override;
};
