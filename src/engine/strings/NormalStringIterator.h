#pragma once

#include "engine/strings/StringIterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Walks a text by character position with a step: 1 walks forward, -1
// backward, a larger step takes every step-th character. Characters are the
// text's code points (an ill-formed byte counts as one). A step of 0 fails
// through the constructor's guard as an unsupported format.
class NormalStringIterator final : public StringIterator
{
public:
    NormalStringIterator(std::string_view text, std::int32_t step);

    bool hasNext() const override;
    std::string_view nextChar() override;

private:
    std::int32_t inc;
    std::int64_t lenstrng;
    std::int64_t pos;  // 1-based character position of the next character
    std::string_view strng;
    std::vector<std::size_t> offsets_;  // byte offset of each character, plus the end
};
