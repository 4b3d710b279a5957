#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one way the program turns UTF-16 (Qt's texts) into UTF-8. A lone
// surrogate, high or low, becomes U+FFFD (EF BF BD), as everywhere else a text
// enters the program, so that the same text gives the same bytes whichever
// part of the program encodes it.
namespace Utf16 {

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// True when every surrogate of `text` is half of a pair.
bool IsValid(std::u16string_view text);
// Bytes of the UTF-8 of `text`.
std::size_t Utf8Length(std::u16string_view text);
// Writes the UTF-8 of `text` at `out`, which has room for three bytes a unit,
// and returns the end of what was written. A pair cut by the end of `text`
// is two lone surrogates: the caller keeps pairs whole.
char* Encode(std::u16string_view text, char* out);
std::string ToUtf8(std::u16string_view text);

} // namespace Utf16
