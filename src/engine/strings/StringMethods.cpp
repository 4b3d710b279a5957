/*
 * Text helpers for searching, splitting, editing, date formatting and line endings. The regex
 * loops start with Search(text) and go on with Search(), so the position lives in the expression,
 * which must not be used for anything else until the loop ends. SubExpressionStart and SetString
 * count characters from 1, while DivideLines and BlankRunStart work in byte offsets from 0. Many
 * bodies run inside Guarded under their own name; FindAllMatches catches its exceptions itself.
 */
#include "engine/strings/StringMethods.h"

#include "engine/strings/CodePoints.h"
#include "engine/strings/MD5.h"
#include "engine/strings/Utf8.h"
#include "errors/core/Guarded.h"

#include <unicode/uchar.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace StringMethods {

// With skipDigits, a match that is exactly one ASCII digit is not counted: "7" is passed over,
// "42" counts. A search that reaches a limit ends the loop like "no match", leaving the count so
// far.
std::int64_t CountOccurrences(std::string_view text, RegEx& expression, bool skipDigits)
{
    return Guarded("StringMethods.CountOccurrences", [&]() -> std::int64_t {
        std::int64_t count = 0;
        for (auto match = expression.Search(text); match; match = expression.Search()) {
            if (skipDigits) {
                const std::string_view m = match->SubExpressionView(0);
                if (m.size() == 1 && m[0] >= '0' && m[0] <= '9') continue;
            }
            ++count;
        }
        return count;
    });
}

// Puts a backslash before each listed character, both quotes included, so "a.b" becomes "a\.b".
// Bytes of multi-byte characters never equal these ASCII characters and pass unchanged.
std::string escapeString(std::string_view text)
{
    return Guarded("StringMethods.escapeString", [&] {
        std::string out;
        out.reserve(text.size() + text.size() / 8);
        for (char c : text) {
            switch (c) {
            case '\\': case '.': case '+': case '*': case '?': case '^': case '$': case '{': case '}':
            case '(': case ')': case '[': case ']': case '|': case '\'': case '"':
                out.push_back('\\');
                break;
            default:
                break;
            }
            out.push_back(c);
        }
        return out;
    });
}

// An exception, such as that of an invalid pattern, leaves the list empty, so the caller cannot
// tell it from "no match". Matches found before the failure are dropped too.
void FindAllMatches(RegEx& expression, std::string_view text, std::int32_t, std::vector<RegExMatch>& matches)
{
    matches.clear();
    try {
        for (auto match = expression.Search(text); match; match = expression.Search())
            matches.push_back(std::move(*match));
    } catch (...) {
        matches.clear();
    }
}

std::int64_t SubExpressionStart(const RegExMatch& match, int group, std::string_view text)
{
    return Guarded("StringMethods.SubExpressionStart", [&]() -> std::int64_t {
        const std::int64_t startB = match.SubExpressionStartB(group);
        // 0 means the group took no part; real positions start at 1. In "éa" a group at byte 2 has
        // one character before it and gives 2.
        if (startB < 0) return 0;
        const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(startB), text.size());
        return CodePoints::Count(text.substr(0, bytes)) + 1;
    });
}

// Replaces `length` characters from the one-based character `start`; a length of 0 or less inserts
// without removing anything. In "héllo", start 2 and length 1 give the byte range 1 to 3, the
// whole "é".
void SetString(std::string& text, std::int64_t start, std::int64_t length, std::string_view replacement)
{
    Guarded("StringMethods.SetString", [&] {
        if (start < 1) start = 1;
        if (length < 0) length = 0;
        const std::size_t from = Utf8::ByteOffsetOfCodePoint(text, static_cast<std::size_t>(start - 1));
        std::size_t to = from;
        // Each round takes a lead byte and then its continuation bytes, so the cut never falls
        // inside a character. A length beyond the text stops at its end.
        for (std::int64_t k = 0; k < length && to < text.size(); ++k) {
            ++to;
            while (to < text.size() && Utf8::IsContinuation(static_cast<unsigned char>(text[to])))
                ++to;
        }
        text.replace(from, to - from, replacement);
    });
}

std::string Spaces(std::int64_t n)
{
    return Guarded("StringMethods.Spaces", [&] {
        // A negative count must not reach the cast, which would turn it into a huge size.
        return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
    });
}

const std::string& myEndOfLine() { return Globals::cr; }

// Judges the first character alone, so "a-b" passes as well.
bool isThisAWord(std::string_view token)
{
    return Guarded("StringMethods.isThisAWord", [&]() -> bool {
        if (token.empty()) return false;
        std::size_t pos = 0;
        const char32_t c = Utf8::Decode(token, pos);
        const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        if (lower < 0x80) {
            // Only real ASCII letters: the Kelvin sign lowers to "k" but is no k.
            if (c >= 0x80) return false;
            return (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_';
        }
        // Lower-case forms suffice because the character was lowered above. The list must stay the
        // same as the accented letters in SplitWords; the "- 1" leaves out the literal's closing
        // zero.
        static constexpr char32_t kAccented[] = U"áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø";
        return std::find(std::begin(kAccented), std::end(kAccented) - 1, lower) != std::end(kAccented) - 1;
    });
}

std::string MD5hex(std::string_view text)
{
    return Guarded("StringMethods.MD5hex", [&] {
        const auto digest = MD5Digest(text);
        std::string out;
        out.reserve(32);
        // Values 10 to 15 become 'o' to 't' (10 + 101 is the code of 'o'). The low half of each
        // byte is written first, so 0x3A gives "o3".
        auto put = [&](unsigned v) { out.push_back(static_cast<char>(v < 10 ? '0' + v : v + 101)); };
        for (std::uint8_t b : digest) {
            put(b & 0x0F);
            put(b >> 4);
        }
        return out;
    });
}

namespace {

// Formats in ICU's default locale and time zone; UDAT_NONE leaves out the date or the time. A
// failure, including a result too long for the buffer, gives an empty string.
std::string Format(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, UDate when)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(timeStyle, dateStyle, nullptr, nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status) || !format) return {};
    UChar buffer[256];
    const int32_t length = udat_format(format, when, buffer, 256, nullptr, &status);
    // Closed before the status is tested, so that a failed format frees it too.
    udat_close(format);
    if (U_FAILURE(status)) return {};
    // 256 UTF-16 units need at most 768 bytes in UTF-8, so this buffer is large enough.
    char utf8[1024];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, buffer, length, &status);
    if (U_FAILURE(status)) return {};
    return std::string(utf8, static_cast<std::size_t>(utf8Length));
}

std::string DateWithNthFormat(std::int32_t n, UDate when)
{
    switch (n) {
    case 0: return Format(UDAT_NONE, UDAT_SHORT, when);
    case 1: return Format(UDAT_NONE, UDAT_MEDIUM, when);
    case 2: return Format(UDAT_NONE, UDAT_LONG, when);
    // An unknown format number gives an empty string, not an error.
    default: return {};
    }
}

std::string TimeWithNthFormat(std::int32_t n, UDate when)
{
    switch (n) {
    case 0: return Format(UDAT_SHORT, UDAT_NONE, when);
    case 1: return Format(UDAT_MEDIUM, UDAT_NONE, when);
    default: return {};
    }
}

// ICU counts milliseconds since 1970.
UDate FromSettingsDate(double secondsSince1904)
{
    // The offset is in seconds, so it comes off before the scaling to milliseconds.
    return (secondsSince1904 - kSecondsFrom1904To1970) * 1000.0;
}

} // namespace

std::string getDateWithNthFormat(std::int32_t n)
{
    return Guarded("StringMethods.getDateWithNthFormat", [&] { return DateWithNthFormat(n, ucal_getNow()); });
}

std::string getTimeWithNthFormat(std::int32_t n)
{
    return Guarded("StringMethods.getTimeWithNthFormat", [&] { return TimeWithNthFormat(n, ucal_getNow()); });
}

std::string getDateWithNthFormat(std::int32_t n, double secondsSince1904)
{
    return Guarded("StringMethods.getDateWithNthFormat",
                   [&] { return DateWithNthFormat(n, FromSettingsDate(secondsSince1904)); });
}

std::string getTimeWithNthFormat(std::int32_t n, double secondsSince1904)
{
    return Guarded("StringMethods.getTimeWithNthFormat",
                   [&] { return TimeWithNthFormat(n, FromSettingsDate(secondsSince1904)); });
}

// Stores the byte offset and length of each line without its end. With '\r' as the line end,
// "a\r\rb" gives (0,1), (2,0) and (3,1). A line end at the very end adds no empty line, and an
// empty text has no lines.
void DivideLines(std::string_view text, std::vector<LineRef>& lines)
{
    Guarded("StringMethods.DivideLines", [&] {
        lines.clear();
        const char eol = myEndOfLine().empty() ? '\r' : myEndOfLine()[0];
        std::size_t g = 0;
        while (g < text.size()) {
            std::size_t h = text.find(eol, g);
            if (h == std::string_view::npos) h = text.size();
            lines.emplace_back(g, h - g);
            g = h + 1;
        }
    });
}

void SplitWords(std::string_view text, bool withSeparators, std::vector<std::string>& words)
{
    Guarded("StringMethods.SplitWords", [&] {
        static const std::string kWord = "[a-z0-9áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø_]+";
        // The exact complement of the word class: with it every character falls into some piece,
        // and the pieces joined give the text back. "Hi, you" yields "Hi", ", " and "you". A
        // change to one class must be made in the other.
        static const std::string kSeparator = "|[^a-z0-9áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø_]+";
        RegEx expression(withSeparators ? kWord + kSeparator : kWord);
        // The classes list lower-case letters only; ignoring case is what lets them match
        // capitals.
        expression.Options.CaseSensitive = false;
        words.clear();
        for (auto match = expression.Search(text); match; match = expression.Search())
            words.emplace_back(match->SubExpressionView(0));
    });
}

// Returns a view into `text`, so it must not outlive those bytes. A text of blanks alone gives an
// empty view.
std::string_view Trim(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Walks back from `end` over spaces, tabs and no-break spaces (bytes C2 A0), never below `limit`,
// and returns where the run starts. `end` must not exceed the text's size.
std::size_t BlankRunStart(std::string_view text, std::size_t end, std::size_t limit)
{
    const char* s = text.data();
    std::size_t run = end;
    for (;;) {
        if (run > limit && (s[run - 1] == ' ' || s[run - 1] == '\t'))
            --run;
        else if (run >= limit + 2 && s[run - 1] == '\xA0' && s[run - 2] == '\xC2')
            run -= 2;
        else
            return run;
    }
}

std::string ReplaceLineEndings(std::string_view text)
{
    // Every text handed to the filters passes here. Sixteen bytes at a time
    // while a block holds no carriage return (a Linux text never does): each
    // line feed simply becomes one. A block with a carriage return goes byte
    // by byte up to its last one, since a CR LF pair shrinks to one byte.
    std::string out(text.size(), '\0');
    const char* s = text.data();
    char* o = out.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Reads one character or a CR LF pair and writes one byte, so the output never gets ahead of
    // the input and always fits.
    auto step = [&] {
        const char c = s[i];
        if (c == '\r') {
            *o++ = '\r';
            // Looks ahead past the current block if need be, so a CR LF pair split between two
            // blocks is still taken whole.
            i += i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
        } else {
            *o++ = c == '\n' ? '\r' : c;
            ++i;
        }
    };
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        if (crs == 0) {
            const __m128i lfs = _mm_cmpeq_epi8(block, lf);
            // Keeps the bytes that are not line feeds and puts a carriage return where the mask
            // marks one.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm_or_si128(_mm_andnot_si128(lfs, block), _mm_and_si128(lfs, cr)));
            o += 16;
            i += 16;
            continue;
        }
        // The highest set bit is the last carriage return: with some at 3 and 9, clz is 22 and the
        // end is i + 10. The next block starts right after it.
        const std::size_t end = i + static_cast<std::size_t>(31 - __builtin_clz(crs)) + 1;
        while (i < end)
            step();
    }
#endif
    // The last bytes, fewer than sixteen, or the whole text without SSE2.
    while (i < n)
        step();
    // Each CR LF pair left one byte unused: "a\r\nb" shrinks from 4 to 3.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace StringMethods
