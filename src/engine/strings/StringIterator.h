#pragma once

#include <string_view>

// Hands out the characters of a text one at a time. A character is returned
// as a view into the iterated text, which must outlive the iterator.
class StringIterator
{
public:
    virtual ~StringIterator() = default;
    virtual bool hasNext() const = 0;
    // The next character and a step past it; ask hasNext first.
    virtual std::string_view nextChar() = 0;
};
