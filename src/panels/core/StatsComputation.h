#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The figures of the statistics window, computed from a UTF-8 text.
//
// Characters are code points, line ends included (CR LF is two). Spaces are
// blanks and tabs, one each; no-break spaces and line ends are none. Words are
// the runs of a-z, digits, "_" and the letters áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø
// in either case (WordTokens); everything else separates words, so "don't" is
// two words and "słowo" is "s" and "owo". CR, LF and CR LF each end a line; a
// text has one line more than line ends, and an empty text has none.
//
// Each computation takes a stop token and checks it as it goes: once a stop is
// requested it returns nothing, so a cancelled run never yields figures.
class StatsComputation
{
public:
    struct TextFigures
    {
        std::int64_t characters = 0;
        std::int64_t spaces = 0;
        std::int64_t words = 0;
        std::int64_t lines = 0;

        // Per-line averages; 0 when the text has no line.
        double CharactersPerLine() const { return PerLine(characters); }
        double SpacesPerLine() const { return PerLine(spaces); }
        double WordsPerLine() const { return PerLine(words); }

        bool operator==(const TextFigures&) const = default;

    private:
        double PerLine(std::int64_t n) const
        {
            return lines == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(lines);
        }
    };

    // One repeated word: how often it occurs, and its spelling where it first
    // occurs (the count covers every spelling of the word in any case).
    struct FrequencyRow
    {
        std::int64_t count = 0;
        std::string word;

        bool operator==(const FrequencyRow&) const = default;
    };

    // What the reading time at the caret is measured on.
    struct CursorFigures
    {
        // False for an empty text: the figure is then 0 minutes and the
        // caption keeps what it shows.
        bool hasText = false;
        // True when a selection was measured, false for the text up to the caret.
        bool selection = false;
        std::int64_t words = 0;

        bool operator==(const CursorFigures&) const = default;
    };

    // Bytes read between two looks at the stop token: small enough that a
    // cancelled run ends within a millisecond, large enough that looking
    // costs nothing.
    static constexpr std::size_t kBytesBetweenLooks = 1 << 20;

    // Characters, spaces, words and lines, in one pass.
    static std::optional<TextFigures> Figures(std::string_view text, std::stop_token stop = {});

    // The same figures character by character: the reference for the
    // sixteen-bytes-at-a-time pass of Figures.
    static std::optional<TextFigures> FiguresReference(std::string_view text);

    // The number of words.
    static std::optional<std::int64_t> CountWords(std::string_view text, std::stop_token stop = {});

    // Every word that occurs more than once, counted without regard to letter
    // case (Word, word and WORD are one word), most frequent first; words of
    // equal count in the order they first occur.
    static std::optional<std::vector<FrequencyRow>> WordsFrequency(std::string_view text,
                                                                   std::stop_token stop = {});
    // The same counted in `parts` parts side by side, a thread each: a long
    // text's list (WordsFrequency takes parts from a few megabytes on, one
    // for each processor the process may use, but one, four at most).
    static std::optional<std::vector<FrequencyRow>> WordsFrequencyInParts(std::string_view text, int parts,
                                                                          std::stop_token stop = {});

    // One distinct word of a text: its key (FoldWord), how often it occurs,
    // and where it first occurs (the byte offset and length of that
    // spelling).
    struct WordEntry
    {
        std::string key;
        std::int64_t count = 0;
        std::size_t first = 0;
        std::size_t length = 0;
    };
    // Every distinct word of the text, in no order, counted as
    // WordsFrequency counts them (in parts, on a long text).
    static std::optional<std::vector<WordEntry>> WordTable(std::string_view text, std::stop_token stop = {});
    // Hands every word of the text to `take`, in order: its byte offset, the
    // word and its key. Stops, answering false, when `take` answers false.
    static bool EachWord(std::string_view text,
                         const std::function<bool(std::size_t at, std::string_view word, std::string_view key)>& take);

    // The words of the selection (selStart and selLength in code points) when
    // it is not empty, else of the text before the caret at selStart.
    static std::optional<CursorFigures> Cursor(std::string_view text, std::int64_t selStart,
                                               std::int64_t selLength, std::stop_token stop = {});
    // The same for a text whose figures are known (`whole`, those Figures
    // gives for this very text): when the part measured is most of the
    // text, the words of the rest are counted and taken from the text's. A
    // caret at the end of a long text (where a whole-text change and its
    // undo leave it) then costs a look at the text's last bytes, not a
    // second pass over the text the figures were counted on.
    static std::optional<CursorFigures> Cursor(std::string_view text, std::int64_t selStart,
                                               std::int64_t selLength, const TextFigures& whole,
                                               std::stop_token stop = {});

    // The key a word is counted under: the word with its capitals made small.
    static std::string FoldWord(std::string_view word);
};
