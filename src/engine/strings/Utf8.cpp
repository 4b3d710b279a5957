#include "engine/strings/Utf8.h"

#include <cstring>

namespace Utf8 {

std::size_t ValidSequenceLength(std::string_view text, std::size_t pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b = s[pos];
    if (b < 0x80) return 1;
    auto cont = [&](std::size_t i) { return pos + i < n && IsContinuation(s[pos + i]); };
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 1;
    if (b >= 0xE0 && b <= 0xEF) {
        if (pos + 1 >= n) return 1;
        const unsigned char b1 = s[pos + 1];
        if (b == 0xE0 && b1 < 0xA0) return 1;           // overlong
        if (b == 0xED && b1 > 0x9F) return 1;           // surrogate
        return cont(1) && cont(2) ? 3 : 1;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (pos + 1 >= n) return 1;
        const unsigned char b1 = s[pos + 1];
        if (b == 0xF0 && b1 < 0x90) return 1;           // overlong
        if (b == 0xF4 && b1 > 0x8F) return 1;           // above U+10FFFF
        return cont(1) && cont(2) && cont(3) ? 4 : 1;
    }
    return 1;
}

static bool IsValidAt(std::string_view text, std::size_t pos, std::size_t& len)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    len = ValidSequenceLength(text, pos);
    return b < 0x80 || len > 1;
}

std::size_t FirstInvalidByte(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Skip ASCII 32 and then eight bytes at a time: most texts are mostly
        // ASCII, and every text handed in from outside passes here.
        while (i + 32 <= n) {
            unsigned long long w[4];
            std::memcpy(w, text.data() + i, 32);
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
            i += 32;
        }
        while (i + 8 <= n) {
            unsigned long long w;
            std::memcpy(&w, text.data() + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t len;
        if (!IsValidAt(text, i, len)) return i;
        i += len;
    }
    return std::string_view::npos;
}

bool IsValid(std::string_view text) { return FirstInvalidByte(text) == std::string_view::npos; }

std::string Sanitize(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len;
        if (IsValidAt(text, i, len)) {
            out.append(text.substr(i, len));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += len;
    }
    return out;
}

std::size_t CountCodePoints(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char b : text)
        count += !IsContinuation(b);
    return count;
}

std::size_t ByteOffsetOfCodePoint(std::string_view text, std::size_t index)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            if (index == 0) return i;
            --index;
        }
        ++i;
    }
    return n;
}

char32_t Decode(std::string_view text, std::size_t& pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = s[pos];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    const std::size_t len = ValidSequenceLength(text, pos);
    if (len == 1) {
        ++pos;
        return 0xFFFD;
    }
    char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k)
        c = (c << 6) | (s[pos + k] & 0x3F);
    pos += len;
    return c;
}

void Append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace Utf8
