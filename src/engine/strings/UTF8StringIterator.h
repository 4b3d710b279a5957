#pragma once

#include "engine/strings/StringIterator.h"

#include <cstddef>

// Walks a UTF-8 text from its first character to its last, one UTF-8
// sequence per character, without decoding. Malformed bytes come out as
// fragments: a stray continuation byte alone, a lead byte with the bytes it
// announces whatever they are; a sequence cut short by the end of the text
// gives only the bytes that are there. Joined in order, the characters give the
// text back byte for byte.
class UTF8StringIterator final : public StringIterator
{
public:
    explicit UTF8StringIterator(std::string_view text) : lenbstrng(text.size()), strng(text) {}

    bool hasNext() const override { return pos < lenbstrng; }

    std::string_view nextChar() override
    {
        const auto b = static_cast<unsigned char>(strng[pos]);
        std::size_t k = 0;
        if (b >= 0xC0) k = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        const std::size_t available = lenbstrng - pos - 1;
        if (k > available) k = available;
        const std::string_view c = strng.substr(pos, k + 1);
        pos += k + 1;
        return c;
    }

private:
    std::size_t lenbstrng;
    std::size_t pos = 0;  // next byte to read
    std::string_view strng;
};
