#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Texts that once made a filter or a replace quadratic or fail, by family,
// at about a chosen size in bytes: the benchmarks time each family at three
// sizes, the fuzz target starts from them and the tests run them. Carriage
// returns end the lines, as the engine sees them.
namespace HostileTexts {

struct Family
{
    const char* name;
    // The filter (registry id, or "SpecialTFFixAll") that the family was
    // found against.
    const char* filter;
    std::string (*make)(std::size_t bytes);
};

inline std::string Repeat(const std::string& unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() + unit.size() <= bytes || text.empty())
        text += unit;
    return text;
}

// "ab.ab.ab...": a dotted chain with no top-level domain.
inline std::string DottedChain(std::size_t bytes) { return Repeat("ab.", bytes); }

// One long word, then ".b".
inline std::string LongWordThenDotB(std::size_t bytes) { return std::string(bytes, 'a') + ".b"; }

// An address followed by a chain of ".de/", each one merged into it.
inline std::string AddressThenDeChain(std::size_t bytes)
{
    return "see www.example.com/" + Repeat(".de/", bytes) + " end";
}

// An address with a path of many short segments.
inline std::string AddressThenLongPath(std::size_t bytes)
{
    return "See www.example.com/" + Repeat("a/", bytes) + " now.";
}

// One long word before ":" or "@" (Sentence case's address search).
inline std::string LongWordThenColon(std::size_t bytes) { return std::string(bytes, 'a') + ": x"; }
inline std::string LongWordThenAt(std::size_t bytes) { return std::string(bytes, 'a') + "@ x"; }

inline std::string NumberedLine(std::size_t k, bool capital)
{
    char line[32];
    std::snprintf(line, sizeof line, "%s %07zu", capital ? "Line" : "line", k);
    return line;
}

// A sorted list pasted twice (the quicksort's worst case), optionally with
// every third line in capitals, so that lines equal apart from case meet.
inline std::string SortedTwice(std::size_t bytes, bool caseVariants)
{
    const std::size_t n = bytes / 24 + 1;
    std::string text;
    text.reserve(bytes + 32);
    for (int copy = 0; copy < 2; ++copy)
        for (std::size_t k = 0; k < n; ++k) {
            if (!text.empty()) text += '\r';
            text += NumberedLine(k, caseVariants && copy == 0 && k % 3 == 0);
        }
    return text;
}
inline std::string SortedTwice(std::size_t bytes) { return SortedTwice(bytes, false); }
inline std::string SortedTwiceWithCase(std::size_t bytes) { return SortedTwice(bytes, true); }

// Lines going up, then down.
inline std::string UpThenDown(std::size_t bytes)
{
    const std::size_t n = bytes / 24 + 1;
    std::string text;
    text.reserve(bytes + 32);
    for (std::size_t k = 0; k < 2 * n; ++k) {
        if (!text.empty()) text += '\r';
        text += NumberedLine(k < n ? k : 2 * n - 1 - k, false);
    }
    return text;
}

// Lines of one character.
inline std::string OneCharacterLines(std::size_t bytes) { return Repeat("a\r", bytes); }
inline std::string OneCharacterLinesMixed(std::size_t bytes)
{
    static const char* const kUnits[] = {"a\r", "A\r", "b\r", "B\r", "a\r", "b\r", "A\r"};
    std::string text;
    text.reserve(bytes + 2);
    for (std::size_t k = 0; text.size() < bytes; ++k)
        text += kUnits[(k * 7 + k / 5) % 7];
    return text;
}

// Empty lines only, and line ends of every kind in turn (CR LF, LF, CR): the
// most lines a text of its size can hold, a line a byte or two.
inline std::string EmptyLines(std::size_t bytes) { return std::string(bytes, '\r'); }
inline std::string LineEndsInTurn(std::size_t bytes) { return Repeat("\r\n\n\r", bytes); }

// Runs of 21 "x", each closed by "z": "(x+x+)+y|z" backtracks through each
// run before it finds the "z" (for replace presets).
inline std::string BacktrackingRuns(std::size_t bytes) { return Repeat(std::string(21, 'x') + "z", bytes); }

inline const std::vector<Family>& Families()
{
    static const std::vector<Family> families = {
        {"dotted_chain", "TFFixSpaces", DottedChain},
        {"dotted_chain_fix_all", "SpecialTFFixAll", DottedChain},
        {"long_word_dot_b", "TFFixSpaces", LongWordThenDotB},
        {"address_de_chain", "TFFixSpaces", AddressThenDeChain},
        {"address_long_path", "SpecialTFFixAll", AddressThenLongPath},
        {"long_word_colon", "TFCapitalizeSentences", LongWordThenColon},
        {"long_word_at", "TFCapitalizeSentences", LongWordThenAt},
        {"sorted_twice", "TFSortLinesAsc", SortedTwice},
        {"sorted_twice_case", "TFSortLinesAsc", SortedTwiceWithCase},
        {"up_then_down", "TFSortLinesAsc", UpThenDown},
        {"one_character_lines_sort", "TFSortLinesAsc", OneCharacterLinesMixed},
        {"one_character_lines_dedupe", "TFRemoveDuplicateLines", OneCharacterLines},
        {"empty_lines_sort", "TFSortLinesAsc", EmptyLines},
        {"empty_lines_dedupe", "TFRemoveDuplicateLines", EmptyLines},
        {"line_ends_in_turn_sort", "TFSortLinesDesc", LineEndsInTurn},
    };
    return families;
}

} // namespace HostileTexts
