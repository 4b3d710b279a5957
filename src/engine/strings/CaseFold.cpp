#include "engine/strings/CaseFold.h"

#include "engine/strings/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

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
    std::uint64_t h = 1469598103934665603ULL;
    std::size_t i = 0;
    while (i < text.size()) {
        h ^= Next(text, i);
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
}

} // namespace CaseFold
