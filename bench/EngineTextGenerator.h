#pragma once

#include <cstddef>
#include <random>
#include <string>

// English-like text for the engine benchmarks: sentences of common words with
// punctuation, a few accented words, quotes, ellipses, web addresses, tabs,
// double spaces, an emoji or a CJK word now and then, lines of 60 to 100
// characters and paragraphs separated by an empty line. Carriage-return line
// ends, as the engine sees them. The same size always gives the same text.
inline std::string GenerateEnglishLikeText(std::size_t bytes)
{
    static const char* const kWords[] = {
        "the",     "of",      "and",    "to",       "in",       "is",     "that",     "for",       "it",
        "as",      "was",     "with",   "be",       "by",       "on",     "not",      "he",        "this",
        "are",     "or",      "his",    "from",     "at",       "which",  "but",      "have",      "an",
        "had",     "they",    "you",    "were",     "their",    "one",    "all",      "we",        "can",
        "her",     "has",     "there",  "been",     "if",       "more",   "when",     "will",      "would",
        "who",     "so",      "no",     "text",     "window",   "filter", "sentence", "paragraph", "clean",
        "London",  "Paris",   "Monday", "caf\xC3\xA9", "na\xC3\xAFve", "r\xC3\xA9sum\xC3\xA9", "fa\xC3\xA7" "ade",
        "\xC3\xBC" "ber",     "Z\xC3\xBCrich", "1,000", "3.14", "10:30", "2024", "don't", "it's"};
    static const char* const kRare[] = {"www.example.com", "report.pdf", "\"quoted\"", "\xE2\x80\x9Csmart\xE2\x80\x9D",
                                        "\xF0\x9F\x98\x80", "\xE6\x96\x87\xE5\xAD\x97", "(aside)", "e-mail",
                                        "http://www.example.org/a/b.html"};
    std::mt19937 rng(static_cast<std::uint32_t>(bytes));
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<std::size_t> rare(0, std::size(kRare) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> lineLength(60, 100);
    std::uniform_int_distribution<int> linesPerParagraph(2, 8);

    std::string text;
    text.reserve(bytes + 128);
    std::size_t lineStart = 0;
    int lineTarget = lineLength(rng);
    int linesLeft = linesPerParagraph(rng);
    bool sentenceStart = true;
    while (text.size() < bytes) {
        std::string w = percent(rng) < 2 ? kRare[rare(rng)] : kWords[word(rng)];
        if (sentenceStart && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
        text += w;
        sentenceStart = false;
        const int p = percent(rng);
        if (p < 8) {
            text += ".";
            sentenceStart = true;
        } else if (p < 12) {
            text += ",";
        } else if (p < 13) {
            text += "...";
            sentenceStart = true;
        } else if (p < 14) {
            text += "?";
            sentenceStart = true;
        }
        if (static_cast<int>(text.size() - lineStart) >= lineTarget) {
            if (percent(rng) < 5) text += " ";  // a blank before the line end
            text += "\r";
            if (--linesLeft == 0) {
                text += "\r";
                linesLeft = linesPerParagraph(rng);
            }
            lineStart = text.size();
            lineTarget = lineLength(rng);
            if (percent(rng) < 3) text += "\t";  // an indented line now and then
        } else {
            text += percent(rng) < 2 ? "  " : " ";
        }
    }
    return text;
}

// Two texts of one line each, for the layout of long lines: the English-like
// text with a space for every line end, and a hex dump of as many digits,
// which has no break opportunity at all.
inline std::string GenerateOneLineText(std::size_t bytes)
{
    std::string text = GenerateEnglishLikeText(bytes);
    for (char& c : text)
        if (c == '\r') c = ' ';
    return text;
}

inline std::string GenerateHexDumpLine(std::size_t bytes)
{
    std::mt19937 rng(static_cast<std::uint32_t>(bytes));
    std::string text(bytes, '0');
    for (char& c : text)
        c = "0123456789abcdef"[rng() % 16];
    return text;
}
