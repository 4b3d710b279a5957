#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The word tokens of StringMethods::SplitWords without building a list:
// maximal runs of word characters and maximal runs of other characters, in
// text order. Word characters are a-z, the digits, "_" and the accented letters
// áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø, each also in its capital form (A-Z, À, ...,
// Ÿ, Œ, ẞ). Look-alikes that only a caseless match lets in (the Kelvin sign,
// the long s, the angstrom sign) are no word characters. Bytes that are not
// UTF-8 belong to the separators, so joining the tokens always gives the text.
namespace WordTokens {

namespace detail {

constexpr std::array<bool, 128> MakeAsciiTable()
{
    std::array<bool, 128> t{};
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    t['_'] = true;
    return t;
}

// Second bytes of C3 xx (U+00C0 to U+00FF) that are word characters: every
// letter of that block but Ð × Ý Þ ð ÷ ý þ.
constexpr std::array<bool, 64> MakeLatin1Table()
{
    std::array<bool, 64> t{};
    for (int i = 0; i < 64; ++i)
        t[i] = true;
    for (int c : {0xD0, 0xD7, 0xDD, 0xDE, 0xF0, 0xF7, 0xFD, 0xFE})
        t[c - 0xC0] = false;
    return t;
}

inline constexpr std::array<bool, 128> kAscii = MakeAsciiTable();
inline constexpr std::array<bool, 64> kLatin1 = MakeLatin1Table();

// Byte length of the word character at `i`, or 0 when the byte there does not
// begin one.
inline std::size_t WordCharAt(const unsigned char* s, std::size_t i, std::size_t n)
{
    const unsigned char b = s[i];
    if (b < 0x80) return kAscii[b] ? 1 : 0;
    if (i + 1 >= n) return 0;
    const unsigned char b1 = s[i + 1];
    if (b == 0xC3) return (b1 >= 0x80 && b1 <= 0xBF && kLatin1[b1 - 0x80]) ? 2 : 0;
    if (b == 0xC5) return (b1 == 0x92 || b1 == 0x93 || b1 == 0xB8) ? 2 : 0;  // Œ œ Ÿ
    if (b == 0xE1) return (b1 == 0xBA && i + 2 < n && s[i + 2] == 0x9E) ? 3 : 0;  // ẞ
    return 0;
}

} // namespace detail

// Calls f(token, isWord) for each token in text order.
template <class F>
void ForEach(std::string_view text, F&& f)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        std::size_t k = detail::WordCharAt(s, i, n);
        const bool word = k != 0;
        if (word) {
            do {
                i += k;
            } while (i < n && (k = detail::WordCharAt(s, i, n)) != 0);
        } else {
            do {
                ++i;
            } while (i < n && detail::WordCharAt(s, i, n) == 0);
        }
        f(text.substr(start, i - start), word);
    }
}

} // namespace WordTokens
