#pragma once

#include <cstddef>
#include <string_view>

// One line of a text, named by where it starts and how long it is, without
// its line end. Offsets count bytes of the UTF-8 text, from 0; the line is not
// copied, `extract` takes it from the same text again.
class LineRef
{
public:
    LineRef(std::size_t start, std::size_t length) : length(length), start(start) {}

    std::string_view extract(std::string_view text) const { return text.substr(start, length); }

    std::size_t length;
    std::size_t start;
};
