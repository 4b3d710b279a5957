#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Byte offsets of character positions (code points) in a UTF-8 text, for the
// expressions, which work with bytes. A character position becomes a byte
// offset only here, and bytes become a character count only through
// CodePoints::Count, so no routine compares one with the other.
namespace TextPositions {

// Byte offset of the character at 0-based position `chars`: 0 for a negative
// position, the text's size for one at or past its end. Skips whole blocks,
// so that a position deep into a large text costs a count, not a walk.
std::size_t ByteOffset(std::string_view text, std::int64_t chars);

} // namespace TextPositions
