#include "engine/strings/CaseFold.h"

#include "engine/strings/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace CaseFold {

namespace {

inline char32_t FoldAscii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

// The next folded code point of `text` at `pos`.
inline char32_t Next(std::string_view text, std::size_t& pos)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        ++pos;
        return FoldAscii(b);
    }
    const char32_t c = Utf8::Decode(text, pos);
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

} // namespace

int Compare(std::string_view a, std::string_view b)
{
    // Equal bytes fold equally: the common start is passed over as bytes, back
    // to the start of the character it ends in (a byte that is no
    // continuation byte starts a character whatever comes before it), and the
    // characters are read from there.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t k = 0;
    while (k < common && a[k] == b[k])
        ++k;
    if (k == a.size() && k == b.size()) return 0;
    auto continuation = [&](std::size_t p) {
        return (p < a.size() && (static_cast<unsigned char>(a[p]) & 0xC0) == 0x80) ||
               (p < b.size() && (static_cast<unsigned char>(b[p]) & 0xC0) == 0x80);
    };
    while (k > 0 && continuation(k))
        --k;
    std::size_t i = k, j = k;
    while (i < a.size() && j < b.size()) {
        const char32_t x = Next(a, i);
        const char32_t y = Next(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool Equal(std::string_view a, std::string_view b) { return Compare(a, b) == 0; }

std::string Fold(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out += static_cast<char>(FoldAscii(b));
            ++pos;
        } else if (Utf8::ValidSequenceLength(text, pos) == 1) {
            out += text[pos++];
        } else {
            Utf8::Append(out, Next(text, pos));
        }
    }
    return out;
}

std::size_t Hash(std::string_view text)
{
    // The folded text as UTF-8, hashed eight bytes at a time: duplicate
    // removal hashes every line of a large text. ASCII is folded up to eight
    // bytes at once; other characters one by one into the same stream, so
    // that texts Equal calls equal give one stream and one hash.
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t h = 0x243F6A8885A308D3ULL;
    std::uint64_t pending = 0;  // bytes of the stream not yet mixed in
    unsigned fill = 0;          // how many
    std::uint64_t length = 0;
    // The next `k` bytes of the stream (1 to 8), the first in the low byte.
    auto push = [&](std::uint64_t bytes, unsigned k) {
        length += k;
        const std::uint64_t joined = fill == 0 ? bytes : pending | bytes << (8 * fill);
        if (fill + k < 8) {
            pending = joined;
            fill += k;
            return;
        }
        h = (h ^ joined) * kMul;
        h ^= h >> 32;
        pending = fill == 0 ? 0 : bytes >> (64 - 8 * fill);
        fill = fill + k - 8;
    };
    // A to Z (and only those) get 0x20: for bytes below 0x80 the two sums
    // carry into no neighbour.
    auto foldAscii = [](std::uint64_t word) {
        return word | (((word + 0x3F3F3F3F3F3F3F3FULL) & ~(word + 0x2525252525252525ULL) & kHigh) >> 2);
    };
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned k = 8;
        std::uint64_t word = 0;
        if (i + 8 <= n) {
            std::memcpy(&word, s + i, 8);
        } else {
            k = static_cast<unsigned>(n - i);
            std::memcpy(&word, s + i, k);
        }
        const std::uint64_t other = word & kHigh;
        // The ASCII bytes before the first other one (all of them if none).
        const unsigned ascii = other == 0 ? k : static_cast<unsigned>(__builtin_ctzll(other)) / 8;
        if (ascii > 0) {
            const std::uint64_t kept = ascii == 8 ? word : word & ((std::uint64_t{1} << (8 * ascii)) - 1);
            push(foldAscii(kept), ascii);
            i += ascii;
            if (ascii == k) continue;
        }
        const char32_t c = Next(text, i);
        if (c < 0x80) {
            push(c, 1);
        } else if (c < 0x800) {
            push((0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8, 2);
        } else if (c < 0x10000) {
            push((0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16, 3);
        } else {
            push((0xF0 | c >> 18) | (0x80 | (c >> 12 & 0x3F)) << 8 | (0x80 | (c >> 6 & 0x3F)) << 16 |
                     static_cast<std::uint64_t>(0x80 | (c & 0x3F)) << 24,
                 4);
        }
    }
    h = (h ^ pending ^ length << 56) * kMul;
    h ^= h >> 29;
    h *= kMul;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

} // namespace CaseFold
