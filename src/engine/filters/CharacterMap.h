#pragma once

#include "engine/strings/Utf8.h"

#include <string>
#include <string_view>

// `text` with every non-ASCII character c replaced by map(c), a code point,
// or kept as it is when map gives 0. Ill-formed bytes are kept as they are.
template <class Map>
std::string MapNonAsciiCharacters(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const std::size_t len = Utf8::ValidSequenceLength(text, i);
        if (len == 1) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t pos = i;
        const char32_t c = Utf8::Decode(text, pos);
        const char32_t mapped = map(c);
        if (mapped == 0)
            out.append(text.substr(i, len));
        else
            Utf8::Append(out, mapped);
        i += len;
    }
    return out;
}
