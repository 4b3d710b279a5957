/*
 * Fills the output from the front while reading the text from its end, eight bytes at once where
 * they are all ASCII and otherwise one whole character, so both have always moved by the same
 * number of bytes.
 */
#include "engine/strings/ReverseChar.h"

#include "engine/strings/Utf8.h"

#include <cstdint>
#include <cstring>

namespace StringMethods {

void ReverseCharInto(std::string_view text, char* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = text.size();
    char* o = out;
    while (pos > 0) {
        // Eight ASCII bytes at a time: their order is simply turned round.
        while (pos >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s + pos - 8, 8);
            // A set top bit marks a byte of a multi-byte character, which swapping would tear
            // apart.
            if (w & 0x8080808080808080ull) break;
            w = __builtin_bswap64(w);
            std::memcpy(o, &w, 8);
            o += 8;
            pos -= 8;
        }
        if (pos == 0) break;
        const std::size_t end = pos;
        pos = Utf8::StartOfCharacterBefore(s, end);
        const std::size_t k = end - pos;
        if (k == 1)
            *o = static_cast<char>(s[pos]);
        else
            std::memcpy(o, s + pos, k);
        o += k;
    }
}

std::string ReverseChar(std::string_view text)
{
    std::string out(text.size(), '\0');
    ReverseCharInto(text, out.data());
    return out;
}

} // namespace StringMethods
