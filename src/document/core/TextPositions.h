#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Character positions (code points) of a UTF-8 text and the byte offsets the
// expressions work with. A character position becomes a byte offset only here
// and a byte offset a character count only here, so no routine compares one
// with the other.
namespace TextPositions {

// Number of characters in `text`.
std::int64_t Chars(std::string_view text);

// Byte offset of the character at 0-based position `chars`: 0 for a negative
// position, the text's size for one at or past its end. Skips whole blocks,
// so that a position deep into a large text costs a count, not a walk.
std::size_t ByteOffset(std::string_view text, std::int64_t chars);

} // namespace TextPositions
