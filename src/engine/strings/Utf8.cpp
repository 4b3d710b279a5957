#include "engine/strings/Utf8.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// The vector check of whole 32-byte blocks (after Keiser and Lemire,
// "Validating UTF-8 in less than one instruction per byte"): each byte is
// classified with the one before it through three 16-entry tables, and the
// bytes that must continue a three- or four-byte character are checked apart.
namespace {

constexpr char kTooShort = 1 << 0;    // lead or ASCII, then a lead or ASCII
constexpr char kTooLong = 1 << 1;     // ASCII, then a continuation
constexpr char kOverlong3 = 1 << 2;   // E0 80..9F
constexpr char kTooLarge = 1 << 3;    // above U+10FFFF
constexpr char kSurrogate = 1 << 4;   // ED A0..BF
constexpr char kOverlong2 = 1 << 5;   // C0 or C1
constexpr char kTooLarge1000 = 1 << 6;
constexpr char kOverlong4 = 1 << 6;   // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);  // a continuation after a continuation
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

template <int Shift>
__attribute__((target("avx2"))) inline __m256i Prev(__m256i in, __m256i prev)
{
    // The block moved `Shift` bytes on, the last bytes of the previous block in front.
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - Shift);
}

__attribute__((target("avx2"))) std::size_t ValidBlocksAvx2(const unsigned char* s, std::size_t n)
{
    const __m256i byte1High = _mm256_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m256i byte1Low = _mm256_setr_epi8(
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
        kLarge | kSurrogate, kLarge, kLarge,
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
        kLarge | kSurrogate, kLarge, kLarge);
    constexpr char kCont1000 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr char kCont1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr char kCont101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    const __m256i byte2High = _mm256_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kCont1000, kCont1001, kCont101, kCont101, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kCont1000, kCont1001, kCont101, kCont101, kTooShort, kTooShort, kTooShort, kTooShort);
    // A block that ends inside a character: any of its last three bytes a lead
    // that needs more bytes than the block still has.
    const __m256i lastLeads = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();

    __m256i prev = zero;
    __m256i unfinished = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_movemask_epi8(in) == 0) {
            if (!_mm256_testz_si256(unfinished, unfinished)) return i;
            prev = in;
            continue;
        }
        const __m256i prev1 = Prev<1>(in, prev);
        const __m256i high1 = _mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4));
        const __m256i lowNibble1 = _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, low4));
        const __m256i high2 = _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(in, 4), low4));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, lowNibble1), high2);
        // Two and three bytes after a lead of three or four bytes there must be
        // a continuation: those are the only places where two continuations in
        // a row are right.
        const __m256i third = _mm256_subs_epu8(Prev<2>(in, prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(Prev<3>(in, prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        const __m256i error = _mm256_xor_si256(must, special);
        if (!_mm256_testz_si256(error, error)) return i;
        unfinished = _mm256_subs_epu8(in, lastLeads);
        prev = in;
    }
    return i;
}

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();  // this may run before the runtime's own set-up
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

} // namespace
#endif

std::size_t ValidBlocksPrefix(std::string_view text)
{
#if defined(__x86_64__)
    if (HasAvx2()) return ValidBlocksAvx2(reinterpret_cast<const unsigned char*>(text.data()), text.size());
#endif
    (void)text;
    return 0;
}

std::size_t FirstInvalidByteScalar(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    const std::size_t n = text.size();
    while (i < n) {
        // Skip ASCII 32 and then eight bytes at a time: most texts are mostly
        // ASCII.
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

std::size_t FirstInvalidByte(std::string_view text)
{
    // Every text handed in from outside passes here, and a text with a few
    // accented letters per line defeats any ASCII shortcut: the vector check
    // runs over whole blocks, and the byte-wise check takes over at the block
    // where it first sees something wrong (or at the tail), from the start of
    // the character that block begins in, to name the exact byte.
    const std::size_t checked = ValidBlocksPrefix(text);
    std::size_t from = checked < 3 ? 0 : checked - 3;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    while (from < checked && IsContinuation(s[from]))
        ++from;
    return FirstInvalidByteScalar(text, from);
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

namespace {

// Characters that start a new line, reorder the text around them or show
// nothing, though they are no control characters.
bool HidesOrMoves(char32_t c)
{
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)
           || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

} // namespace

std::string QuotedName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (std::size_t pos = 0; pos < name.size();) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        const std::size_t length = ValidSequenceLength(name, pos);
        if (byte >= 0x80 && length == 1) {
            AppendHex(out, "\\x", byte, 2);
            ++pos;
            continue;
        }
        std::size_t next = pos;
        const char32_t c = Decode(name, next);
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendHex(out, "\\x", static_cast<unsigned>(c), 2);
            else if ((c >= 0x80 && c <= 0x9F) || HidesOrMoves(c))
                AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
            else
                out.append(name.substr(pos, next - pos));
        }
        pos = next;
    }
    out += '"';
    return out;
}

} // namespace Utf8
