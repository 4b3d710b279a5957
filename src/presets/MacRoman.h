#pragma once

#include <optional>
#include <string>
#include <string_view>

// Mac OS Roman, the one-byte encoding of the names, keys and texts in preset
// files. Every byte stands for exactly one character and every character of the
// table for exactly one byte, so a text read and written back keeps its bytes.
namespace MacRoman
{
// The Unicode code point of one Mac OS Roman byte.
char32_t ToUnicode(unsigned char byte);

// The UTF-8 text of Mac OS Roman bytes; never fails.
std::string Decode(std::string_view bytes);

// The Mac OS Roman bytes of a UTF-8 text, or nothing when the text is not valid
// UTF-8 or holds a character the encoding has no byte for. Nothing is ever
// replaced or dropped: a text either converts whole or not at all.
std::optional<std::string> Encode(std::string_view utf8);
} // namespace MacRoman
