#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 tools shared by the engine. The engine's texts are valid UTF-8;
// these helpers still never read past the end of a text that is not.
namespace Utf8 {

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The start of the character that ends just before byte `end` of `s`
// (end > 0), as every backward walk takes it: the last byte and, when it is a
// continuation byte, the bytes before it back to its lead byte, four bytes at
// most; an ASCII byte or the start of the text ends the search.
inline std::size_t StartOfCharacterBefore(const unsigned char* s, std::size_t end)
{
    std::size_t pos = end - 1;
    unsigned char last = s[pos];
    if (last >= 0x80) {
        for (int taken = 1; taken < 4 && IsContinuation(last); ++taken) {
            if (pos == 0) break;
            const unsigned char p = s[pos - 1];
            if (p <= 0x7F) break;
            --pos;
            last = p;
        }
    }
    return pos;
}
inline std::size_t StartOfCharacterBefore(std::string_view text, std::size_t end)
{
    return StartOfCharacterBefore(reinterpret_cast<const unsigned char*>(text.data()), end);
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValid(std::string_view text);

// Byte offset of the first byte that makes `text` invalid, or npos.
std::size_t FirstInvalidByte(std::string_view text);

// The same, checking byte by byte from `from`, which must be the start of a
// character; the reference for the vector check.
std::size_t FirstInvalidByteScalar(std::string_view text, std::size_t from = 0);

// Bytes at the start of `text`, in whole 32-byte blocks, that the vector check
// passed: no error lies wholly before them, though a character may still run
// on past them. 0 where the processor has no vector check.
std::size_t ValidBlocksPrefix(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string Sanitize(std::string_view text);

// Byte offset of the code point with 0-based index `index` (text size when
// the text has fewer code points).
std::size_t ByteOffsetOfCodePoint(std::string_view text, std::size_t index);

// Decodes the code point at `pos` and moves `pos` past it. An ill-formed
// sequence yields U+FFFD and moves one byte.
char32_t Decode(std::string_view text, std::size_t& pos);

// Byte length of the well-formed sequence at `pos`, or 1 when it is ill-formed
// or cut short by the end of the text.
std::size_t ValidSequenceLength(std::string_view text, std::size_t pos);

void Append(std::string& out, char32_t c);

// A name from outside (a file's path) as a message shows it, so that none of
// it can pass for the message's own words: between double quotes, with a
// quote or backslash in it escaped ("\"", "\\"), line ends, tabs and the
// other control characters written as escapes ("\n", "\r", "\t", "\x1B",
// "\u0085"), and so are the line and paragraph separators and the
// characters that reorder or hide text ("\u2028", "\u202E", "\u200B");
// a byte that is no part of a UTF-8 character is written as "\xFF". Any
// other character shows as itself.
std::string QuotedName(std::string_view name);

} // namespace Utf8
