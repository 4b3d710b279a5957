#pragma once

#include "engine/strings/StringIterator.h"
#include "engine/strings/Utf8.h"

#include <cstddef>

// Walks a UTF-8 text from its last character to its first. A character is
// the last byte not yet handed out and, when that is a continuation byte, the
// bytes before it back to and including the nearest lead byte, four bytes at
// most; an ASCII byte or the start of the text ends the search. Joined in the
// reverse order, the characters give the text back byte for byte.
class UTF8InverseStringIterator final : public StringIterator
{
public:
    explicit UTF8InverseStringIterator(std::string_view text) : pos(text.size()), strng(text) {}

    bool hasNext() const override { return pos > 0; }

    std::string_view nextChar() override
    {
        const std::size_t end = pos;
        pos = Utf8::StartOfCharacterBefore(strng, end);
        return strng.substr(pos, end - pos);
    }

private:
    std::size_t pos;  // bytes not yet handed out: strng[0, pos)
    std::string_view strng;
};
