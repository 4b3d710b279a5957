#include "panels/core/StatsComputation.h"

#include "engine/strings/Utf8.h"
#include "engine/strings/WordTokens.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>

// The figures of a text (characters, spaces, words, lines), and the words of
// the part selected or before the caret.

namespace {

using WordTokens::detail::WordCharAt;

// The set bits of a 16-bit mask, without the library call the compiler makes
// of a population count where the processor's instruction may be missing.
inline int Bits(unsigned v)
{
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

enum : unsigned char { kWord = 1, kSpace = 2, kCR = 4, kLF = 8 };

constexpr std::array<unsigned char, 128> MakeAsciiClasses()
{
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c)
        if (WordTokens::detail::kAscii[c]) t[c] = kWord;
    t[' '] = kSpace;
    t['\t'] = kSpace;
    t['\r'] = kCR;
    t['\n'] = kLF;
    return t;
}
constexpr std::array<unsigned char, 128> kAsciiClasses = MakeAsciiClasses();

// The running state of a figures pass, carried from one block to the next.
struct FiguresPass
{
    StatsComputation::TextFigures f;
    std::int64_t lineEnds = 0;
    bool inWord = false;
    bool afterCR = false;

    // One character at s[i]; returns the position after it.
    std::size_t Step(const unsigned char* s, std::size_t i, std::size_t n)
    {
        const unsigned char c = s[i];
        if (c < 0x80) {
            const unsigned char cls = kAsciiClasses[c];
            ++f.characters;
            if (cls & kWord) {
                f.words += !inWord;
                inWord = true;
                afterCR = false;
            } else {
                inWord = false;
                f.spaces += (cls & kSpace) != 0;
                lineEnds += (cls & kCR) != 0 || ((cls & kLF) != 0 && !afterCR);
                afterCR = (cls & kCR) != 0;
            }
            return i + 1;
        }
        afterCR = false;
        const std::size_t k = WordCharAt(s, i, n);
        if (k != 0) {
            ++f.characters;
            f.words += !inWord;
            inWord = true;
            return i + k;
        }
        inWord = false;
        f.characters += !Utf8::IsContinuation(c);
        return i + 1;
    }

#if defined(__SSE2__)
    // Sixteen ASCII bytes at once: the masks of word characters, blanks and
    // line ends give the word starts and line ends by shifting in the state
    // of the byte before.
    void AsciiBlock(__m128i v)
    {
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
        const __m128i word = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const unsigned w = static_cast<unsigned>(_mm_movemask_epi8(word));
        const unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        const unsigned starts = w & ~((w << 1) | static_cast<unsigned>(inWord));
        f.words += Bits(starts & 0xFFFFu);
        f.spaces += Bits(static_cast<unsigned>(_mm_movemask_epi8(blank)));
        lineEnds += Bits(cr) + Bits(lf & ~((cr << 1) | static_cast<unsigned>(afterCR)) & 0xFFFFu);
        f.characters += 16;
        inWord = (w >> 15) & 1;
        afterCR = (cr >> 15) & 1;
    }
#endif
};

// Byte offset of the code point with index `index` (the text's size when
// it has fewer): whole blocks of sixteen bytes are counted at once.
std::size_t CodePointOffset(std::string_view text, std::size_t index)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Continuation bytes are 0x80 to 0xBF: below 0xC0 as signed bytes.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0xC0));
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned continuation = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)));
        const std::size_t starts = 16 - static_cast<std::size_t>(Bits(continuation));
        if (starts > index) break;
        index -= starts;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (Utf8::IsContinuation(s[i])) continue;
        if (index == 0) return i;
        --index;
    }
    return n;
}

// The same counted back from the end of a text of `characters` code points
// (as Figures counts them: one for each byte that starts a character).
std::size_t CodePointOffsetFromEnd(std::string_view text, std::size_t characters, std::size_t index)
{
    std::size_t after = characters - std::min(index, characters);
    std::size_t i = text.size();
    while (after > 0 && i > 0)
        after -= !Utf8::IsContinuation(static_cast<unsigned char>(text[--i]));
    return i;
}

// Whether a word runs on over byte `at` (the start of a character): a
// figures pass then counts it once in the whole text but once on each side
// of `at` in the two parts.
bool WordRunsOver(std::string_view text, std::size_t at)
{
    if (at == 0 || at >= text.size()) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t last = at - 1;
    while (last > 0 && Utf8::IsContinuation(s[last]))
        --last;
    return WordCharAt(s, last, at) == at - last && WordCharAt(s, at, text.size()) != 0;
}

} // namespace

std::optional<StatsComputation::TextFigures> StatsComputation::Figures(std::string_view text, std::stop_token stop)
{
    FiguresPass pass;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (stop.stop_requested()) return std::nullopt;
        const std::size_t end = std::min(n, i + StatsComputation::kBytesBetweenLooks);
        // A character may run past `end`; the next chunk starts after it.
        while (i < end) {
#if defined(__SSE2__)
            if (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                if (_mm_movemask_epi8(v) == 0) {
                    pass.AsciiBlock(v);
                    i += 16;
                    continue;
                }
                // A block with other characters goes character by character.
                const std::size_t blockEnd = i + 16;
                while (i < blockEnd)
                    i = pass.Step(s, i, n);
                continue;
            }
#endif
            i = pass.Step(s, i, n);
        }
    }
    if (stop.stop_requested()) return std::nullopt;
    pass.f.lines = n == 0 ? 0 : pass.lineEnds + 1;
    return pass.f;
}

std::optional<StatsComputation::TextFigures> StatsComputation::FiguresReference(std::string_view text)
{
    FiguresPass pass;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();)
        i = pass.Step(s, i, text.size());
    pass.f.lines = text.empty() ? 0 : pass.lineEnds + 1;
    return pass.f;
}

std::optional<std::int64_t> StatsComputation::CountWords(std::string_view text, std::stop_token stop)
{
    // The figures pass counts words sixteen bytes at a time; the other
    // figures cost it next to nothing.
    const std::optional<TextFigures> f = Figures(text, stop);
    if (!f) return std::nullopt;
    return f->words;
}

std::optional<StatsComputation::CursorFigures> StatsComputation::Cursor(std::string_view text, std::int64_t selStart,
                                                                        std::int64_t selLength, std::stop_token stop)
{
    CursorFigures f;
    if (text.empty()) return f;
    f.hasText = true;
    const std::size_t start = CodePointOffset(text, static_cast<std::size_t>(std::max<std::int64_t>(selStart, 0)));
    std::string_view measured;
    if (selLength > 0) {
        f.selection = true;
        const std::string_view rest = text.substr(start);
        measured = rest.substr(0, CodePointOffset(rest, static_cast<std::size_t>(selLength)));
    } else {
        measured = text.substr(0, start);
    }
    const std::optional<std::int64_t> words = CountWords(measured, stop);
    if (!words) return std::nullopt;
    f.words = *words;
    return f;
}

std::optional<StatsComputation::CursorFigures> StatsComputation::Cursor(std::string_view text, std::int64_t selStart,
                                                                        std::int64_t selLength,
                                                                        const TextFigures& whole,
                                                                        std::stop_token stop)
{
    if (text.empty()) return Cursor(text, selStart, selLength, stop);
    const auto characters = static_cast<std::size_t>(whole.characters);
    // A place near the end is found from the end.
    const auto offset = [&](std::int64_t index) {
        const auto i = static_cast<std::size_t>(std::max<std::int64_t>(index, 0));
        return i <= characters / 2 ? CodePointOffset(text, i) : CodePointOffsetFromEnd(text, characters, i);
    };
    const std::size_t start = offset(selStart);
    std::size_t from = 0, to = start;
    if (selLength > 0) {
        from = start;
        to = offset(std::clamp<std::int64_t>(selStart, 0, whole.characters) + std::min(selLength, whole.characters));
    }
    if (to - from <= text.size() / 2) return Cursor(text, selStart, selLength, stop);
    const std::optional<std::int64_t> before = CountWords(text.substr(0, from), stop);
    const std::optional<std::int64_t> after = CountWords(text.substr(to), stop);
    if (!before || !after) return std::nullopt;
    CursorFigures f;
    f.hasText = true;
    f.selection = selLength > 0;
    f.words = whole.words - *before - *after + WordRunsOver(text, from) + WordRunsOver(text, to);
    return f;
}
