#include "engine/strings/CaseMapping.h"

#include "engine/strings/Utf8.h"
#include "errors/core/RuntimeException.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace CaseMapping {
namespace {

enum class Kind { Upper, Lower, Title };

struct CaseMapCloser
{
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Title casing keeps a segmentation object in the map on first use, so every
// thread has its own map.
UCaseMap* Map()
{
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapCloser> m(ucasemap_open("", U_TITLECASE_WHOLE_STRING, &status));
        if (U_FAILURE(status) || !m) throw UnsupportedFormatException("Unicode case mapping is not available");
        return m;
    }();
    return map.get();
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Offset of the first byte at or after `from` that is not ASCII, or the size.
std::size_t FindNonAscii(std::string_view t, std::size_t from)
{
    const char* p = t.data();
    const std::size_t n = t.size();
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return i;
    return n;
}

char AsciiUpper(char c) { return static_cast<char>(c ^ ((static_cast<unsigned char>(c - 'a') < 26) ? 0x20 : 0)); }
char AsciiLower(char c) { return static_cast<char>(c ^ ((static_cast<unsigned char>(c - 'A') < 26) ? 0x20 : 0)); }

void AppendAscii(std::string& out, std::string_view t, Kind kind)
{
    const std::size_t old = out.size();
    out.resize(old + t.size());
    char* o = out.data() + old;
    const char* s = t.data();
    const std::size_t n = t.size();
    if (kind == Kind::Upper) {
        for (std::size_t i = 0; i < n; ++i)
            o[i] = AsciiUpper(s[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            o[i] = AsciiLower(s[i]);
    }
}

// ICU works on lengths of int32_t; larger pieces (16 MB without white space)
// are cut at a character start.
constexpr std::size_t kMaxIcuPiece = std::size_t{1} << 24;

void AppendIcuPiece(std::string& out, std::string_view t, Kind kind)
{
    const std::size_t old = out.size();
    std::size_t room = t.size() + t.size() / 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(old + room);
        UErrorCode status = U_ZERO_ERROR;
        char* dest = out.data() + old;
        const auto capacity = static_cast<int32_t>(room);
        const auto length = static_cast<int32_t>(t.size());
        int32_t written = 0;
        switch (kind) {
        case Kind::Upper: written = ucasemap_utf8ToUpper(Map(), dest, capacity, t.data(), length, &status); break;
        case Kind::Lower: written = ucasemap_utf8ToLower(Map(), dest, capacity, t.data(), length, &status); break;
        case Kind::Title:
            written = ucasemap_utf8ToTitle(Map(), dest, capacity, t.data(), length, &status);
            break;
        }
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            room = static_cast<std::size_t>(written);
            continue;
        }
        if (status == U_MEMORY_ALLOCATION_ERROR) {
            out.resize(old);
            throw std::bad_alloc();
        }
        if (U_FAILURE(status)) {
            out.resize(old);
            throw UnsupportedFormatException(std::string("Case mapping failed: ") + u_errorName(status));
        }
        out.resize(old + static_cast<std::size_t>(written));
        return;
    }
    out.resize(old);
    throw UnsupportedFormatException("Case mapping failed: the result did not fit");
}

void AppendIcu(std::string& out, std::string_view t, Kind kind)
{
    while (t.size() > kMaxIcuPiece) {
        std::size_t cut = kMaxIcuPiece;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == 0) cut = kMaxIcuPiece;
        AppendIcuPiece(out, t.substr(0, cut), kind);
        t.remove_prefix(cut);
    }
    AppendIcuPiece(out, t, kind);
}

struct CodePoint
{
    UChar32 c;         // negative for a byte that is not UTF-8
    std::size_t size;  // bytes
};

CodePoint DecodeAt(std::string_view t, std::size_t i)
{
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) return {b, 1};
    // Decoded from the character's own bytes, so that offsets beyond the
    // range of ICU's int32_t never matter.
    const char* p = t.data() + i;
    const auto length = static_cast<int32_t>(std::min<std::size_t>(t.size() - i, 4));
    int32_t k = 0;
    UChar32 c = 0;
    U8_NEXT(p, k, length, c);
    return {c, static_cast<std::size_t>(k)};
}

// The full mappings of the characters of one and two UTF-8 bytes, taken from
// ICU once. Length 0 marks the one character whose mapping depends on its
// neighbours in the root locale, the capital sigma in lower case (final
// sigma), and mappings longer than the table holds.
struct Mapped
{
    std::uint8_t length = 0;
    std::array<char, 7> bytes{};
};
using SmallTable = std::array<Mapped, 0x800>;

struct SmallTables
{
    SmallTable upper;
    SmallTable lower;
    SmallTable title;  // the full title-case mapping of a character alone
};

const SmallTables& Small()
{
    static const SmallTables tables = [] {
        SmallTables t;
        std::string one, mapped;
        for (UChar32 c = 0; c < 0x800; ++c) {
            one.clear();
            if (c < 0x80) {
                one.push_back(static_cast<char>(c));
            } else {
                one.push_back(static_cast<char>(0xC0 | (c >> 6)));
                one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            for (Kind kind : {Kind::Upper, Kind::Lower, Kind::Title}) {
                mapped.clear();
                AppendIcuPiece(mapped, one, kind);
                SmallTable& table = kind == Kind::Upper ? t.upper : kind == Kind::Lower ? t.lower : t.title;
                Mapped& m = table[static_cast<std::size_t>(c)];
                if (mapped.size() > m.bytes.size() || (kind == Kind::Lower && c == 0x03A3)) continue;
                m.length = static_cast<std::uint8_t>(mapped.size());
                std::copy(mapped.begin(), mapped.end(), m.bytes.begin());
            }
        }
        return t;
    }();
    return tables;
}

bool IsContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// Byte length of the character at `i` when the tables can map it without its
// neighbours: one or two bytes with a table entry, or three or four bytes that
// the mapping leaves as they are. 0 when ICU must see the whole word.
std::size_t TableLength(std::string_view t, std::size_t i, const SmallTable& table, UProperty changes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(t.data());
    const unsigned char b = s[i];
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        if (i + 1 >= t.size() || !IsContinuationByte(s[i + 1])) return 0;
        const std::size_t c = (std::size_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F);
        return table[c].length ? 2 : 0;
    }
    const CodePoint cp = DecodeAt(t, i);
    if (cp.c < 0 || u_hasBinaryProperty(cp.c, changes)) return 0;
    return cp.size;
}

// One stretch between ASCII white space: through the tables when they can do
// every character of it, else through ICU.
void AppendWord(std::string& out, std::string_view word, Kind kind)
{
    const SmallTable& table = kind == Kind::Upper ? Small().upper : Small().lower;
    const UProperty changes = kind == Kind::Upper ? UCHAR_CHANGES_WHEN_UPPERCASED : UCHAR_CHANGES_WHEN_LOWERCASED;
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t length = TableLength(word, i, table, changes);
        if (length == 0) {
            AppendIcu(out, word, kind);
            return;
        }
        i += length;
    }
    // Mapped into a local buffer and appended at once; a mapping is at most
    // seven bytes.
    const auto* s = reinterpret_cast<const unsigned char*>(word.data());
    char buffer[1024];
    std::size_t k = 0;
    for (std::size_t i = 0; i < word.size();) {
        if (k + 8 > sizeof buffer) {
            out.append(buffer, k);
            k = 0;
        }
        const unsigned char b = s[i];
        if (b < 0x80 || (b >= 0xC2 && b <= 0xDF)) {
            const std::size_t c = b < 0x80 ? b : (std::size_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F);
            const Mapped& m = table[c];
            std::memcpy(buffer + k, m.bytes.data(), m.bytes.size());
            k += m.length;
            i += b < 0x80 ? 1 : 2;
        } else {
            const std::size_t length = DecodeAt(word, i).size;
            std::memcpy(buffer + k, word.data() + i, length);
            k += length;
            i += length;
        }
    }
    out.append(buffer, k);
}

// Upper and lower case of a whole text. ICU's only context-dependent mapping
// of the root locale (the final sigma) looks no further than the nearest
// white space, so the text can be cut at white space: runs of ASCII go through
// a byte table, words of other characters through the tables of the one- and
// two-byte characters, and a word that holds a character those cannot map
// alone through ICU.
void AppendMapped(std::string& out, std::string_view t, Kind kind)
{
    out.reserve(out.size() + t.size());
    const std::size_t n = t.size();
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t nx = FindNonAscii(t, pos);
        if (nx == n) {
            AppendAscii(out, t.substr(pos), kind);
            break;
        }
        std::size_t s = nx;
        while (s > pos && !IsAsciiSpace(t[s - 1]))
            --s;
        AppendAscii(out, t.substr(pos, s - pos), kind);
        std::size_t e = nx;
        while (e < n && !IsAsciiSpace(t[e]))
            ++e;
        AppendWord(out, t.substr(s, e - s), kind);
        pos = e;
    }
}

// ------------------------------------------------------------------ title

using Utf8::IsAsciiLetter;

bool IsAsciiWordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLetter(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

bool IsWordCodePoint(UChar32 c)
{
    if (c < 0) return false;
    if (c < 0x80) return IsAsciiWordChar(static_cast<unsigned char>(c));
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

bool IsApostrophe(UChar32 c) { return c == '\'' || c == 0x2019; }

// A word whose first character is a cased letter of one or two bytes and
// whose other characters the lower-case tables map alone: its first
// character in title case and the others in lower case, as ICU title-cases a
// word that starts with a cased letter (other first characters ICU may pass
// over). False, with nothing written, for any other word.
bool AppendTitleByTable(std::string& out, std::string_view word)
{
    const auto* s = reinterpret_cast<const unsigned char*>(word.data());
    const SmallTables& tables = Small();
    const unsigned char b = s[0];
    std::size_t first = 0;
    if (b < 0x80) {
        if (!IsAsciiLetter(b)) return false;
        first = b;
    } else if (b >= 0xC2 && b <= 0xDF && word.size() >= 2 && IsContinuationByte(s[1])) {
        first = (std::size_t{b} & 0x1F) << 6 | (s[1] & 0x3F);
        if (!u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_CASED)) return false;
    } else {
        return false;
    }
    const Mapped& head = tables.title[first];
    if (head.length == 0) return false;
    const std::size_t headBytes = b < 0x80 ? 1 : 2;
    const std::string_view rest = word.substr(headBytes);
    for (std::size_t i = 0; i < rest.size();) {
        const std::size_t length = TableLength(rest, i, tables.lower, UCHAR_CHANGES_WHEN_LOWERCASED);
        if (length == 0) return false;
        i += length;
    }
    out.append(head.bytes.data(), head.length);
    AppendWord(out, rest, Kind::Lower);
    return true;
}

// One stretch of other characters and the word after it, from `i`; returns
// where the next stretch begins.
std::size_t AppendTitleGapAndWord(std::string& out, std::string_view t, std::size_t i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t n = t.size();
    auto letterAt = [&](std::size_t at) {
        return s[at] < 0x80 ? IsAsciiLetter(s[at]) : IsLetter(DecodeAt(t, at).c);
    };
    // Everything up to the next word goes out unchanged.
    const std::size_t gap = i;
    while (i < n) {
        if (s[i] < 0x80) {
            if (IsAsciiWordChar(s[i])) break;
            ++i;
            continue;
        }
        const CodePoint cp = DecodeAt(t, i);
        if (IsWordCodePoint(cp.c)) break;
        i += cp.size;
    }
    out.append(t.substr(gap, i - gap));
    if (i >= n) return i;

    // The word: letters, marks and digits, and apostrophes between letters.
    const std::size_t start = i;
    bool ascii = true;
    bool lastWasLetter = false;
    while (i < n) {
        if (s[i] < 0x80) {
            if (IsAsciiWordChar(s[i])) {
                lastWasLetter = IsAsciiLetter(s[i]);
                ++i;
                continue;
            }
            if (s[i] == '\'' && lastWasLetter && i + 1 < n && letterAt(i + 1)) {
                lastWasLetter = false;
                ++i;
                continue;
            }
            break;
        }
        const CodePoint cp = DecodeAt(t, i);
        if (IsWordCodePoint(cp.c)) {
            ascii = false;
            lastWasLetter = IsLetter(cp.c);
            i += cp.size;
            continue;
        }
        if (IsApostrophe(cp.c) && lastWasLetter && i + cp.size < n && letterAt(i + cp.size)) {
            ascii = false;
            lastWasLetter = false;
            i += cp.size;
            continue;
        }
        break;
    }
    const std::string_view word = t.substr(start, i - start);
    if (ascii) {
        out.push_back(AsciiUpper(word[0]));
        AppendAscii(out, word.substr(1), Kind::Lower);
    } else {
        // Else the whole word is one title-casing unit for ICU: full
        // mappings, and a final sigma that knows it ends the word.
        if (!AppendTitleByTable(out, word)) AppendIcu(out, word, Kind::Title);
    }
    return i;
}

// Title case of plain ASCII that starts outside a word and ends with a
// character that is neither a word character nor an apostrophe.
void AppendAsciiTitle(std::string& out, std::string_view t)
{
    const std::size_t old = out.size();
    out.resize(old + t.size());
    char* o = out.data() + old;
    const auto* s = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t n = t.size();
    // Whether a byte continues a word depends only on the two before it: it
    // follows a word character, or an apostrophe that stands between two
    // letters. Written as arithmetic on the three bytes, so that the
    // compiler takes many bytes at a time.
    auto letter = [](unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
    auto word = [&](unsigned char c) { return letter(c) || static_cast<unsigned char>(c - '0') < 10; };
    auto title = [&](unsigned char before2, unsigned char before, unsigned char c) {
        const bool continues = word(before) || (before == '\'' && letter(before2) && letter(c));
        // A letter in the case it must take: lower inside a word, upper at its start.
        const unsigned char lower = static_cast<unsigned char>(c | 0x20);
        const unsigned char upper = static_cast<unsigned char>(c & ~0x20);
        const unsigned char cased = continues ? lower : upper;
        return static_cast<char>(letter(c) ? cased : c);
    };
    // The stretch starts outside a word.
    for (std::size_t k = 0; k < n && k < 2; ++k)
        o[k] = title(' ', k == 1 ? s[0] : ' ', s[k]);
    for (std::size_t k = 2; k < n; ++k)
        o[k] = title(s[k - 2], s[k - 1], s[k]);
}

} // namespace

void AppendUpper(std::string& out, std::string_view text) { AppendMapped(out, text, Kind::Upper); }
void AppendLower(std::string& out, std::string_view text) { AppendMapped(out, text, Kind::Lower); }

void AppendTitle(std::string& out, std::string_view t)
{
    out.reserve(out.size() + t.size());
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII up to the word that holds the next other byte goes
        // through the byte loop; that word, with what stands before it,
        // through the general path.
        const std::size_t nx = FindNonAscii(t, i);
        std::size_t s = nx;
        if (nx < n) {
            while (s > i && (IsAsciiWordChar(static_cast<unsigned char>(t[s - 1])) || t[s - 1] == '\''))
                --s;
        }
        AppendAsciiTitle(out, t.substr(i, s - i));
        i = s < n ? AppendTitleGapAndWord(out, t, s) : n;
    }
}

std::string Upper(std::string_view text)
{
    std::string out;
    AppendUpper(out, text);
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out;
    AppendLower(out, text);
    return out;
}

std::string Title(std::string_view text)
{
    std::string out;
    AppendTitle(out, text);
    return out;
}

} // namespace CaseMapping
