#pragma once

#include <cstdint>

// The two 8-bit Western character sets of the encoding filters: Mac OS Roman
// and Windows code page 1252 ("Windows Latin 1"). Both hold ASCII in their
// lower half.
namespace WesternCharsets {

// The character of byte `b`; 0 where the set defines none (Windows Latin 1
// leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined).
char32_t MacRomanChar(std::uint8_t b);
char32_t WindowsLatin1Char(std::uint8_t b);

// The byte of character `c`, or -1 when the set lacks it.
int MacRomanByte(char32_t c);
int WindowsLatin1Byte(char32_t c);

} // namespace WesternCharsets
