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

// How many bytes at the start of a file LooksLittleEndian looks at: enough
// for a few lines of text, read in a moment whatever the file's size.
inline constexpr std::size_t kByteOrderSample = 4096;

// Whether UTF-16 `bytes` without a byte-order mark are little-endian, judged
// by where the zero bytes fall among the whole units of their first
// kByteOrderSample bytes. Most texts are mostly characters below U+0100
// (Latin letters, digits, spaces, line ends), whose high byte is zero: it
// comes first (at an even offset) in big-endian, second (at an odd offset)
// in little-endian. More zeros at odd offsets than at even ones is
// little-endian; anything else, no zero at all included, big-endian, the
// order a text without a mark has by default.
bool LooksLittleEndian(std::string_view bytes);

} // namespace Utf16
