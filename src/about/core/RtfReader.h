#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stretch of text in one look. Line breaks inside a paragraph (\line) are
// "\n" in `text`; tabs are "\t".
struct RtfRun
{
    std::string text; // UTF-8
    bool bold = false;
    bool italic = false;
    // Font size in half points as the document gives it (\fs); 0: not given,
    // the viewer's own size.
    std::int32_t fontSizeHalfPoints = 0;

    bool operator==(const RtfRun&) const = default;
};

enum class RtfAlignment { Left, Center, Right, Justified };

struct RtfParagraph
{
    std::vector<RtfRun> runs;
    RtfAlignment alignment = RtfAlignment::Left;

    // The paragraph's text without its looks.
    std::string PlainText() const;
    bool operator==(const RtfParagraph&) const = default;
};

struct RtfDocument
{
    std::vector<RtfParagraph> paragraphs;

    // Paragraphs joined with "\n".
    std::string PlainText() const;
    bool operator==(const RtfDocument&) const = default;
};

// Reads the part of RTF that our two documents (the licence and the
// acknowledgements) use: paragraphs (\par, \pard, \line, \tab), bold and
// italic (\b, \i, \plain), font size (\fs), alignment (\ql \qc \qr \qj),
// Unicode escapes (\u with \uc fallbacks) and \'hh bytes in Windows Latin 1,
// plus the usual symbol words (\emdash, \ldblquote...). Tables, pictures,
// fonts, colours, style sheets and every destination marked \* are skipped.
//
// It is written for input from anywhere: it never reads past the end, nests
// groups at most kMaxGroupDepth deep (deeper groups are dropped whole, their
// closing braces still counted), ignores control words it does not know and
// always yields valid UTF-8. A text that does not begin with "{\rtf" gives the
// empty document.
class RtfReader
{
public:
    static constexpr int kMaxGroupDepth = 64;
    // Longest control word and numeric parameter read; longer ones are cut
    // there (the rest reads as text), as other readers do.
    static constexpr int kMaxWordLength = 32;
    static constexpr int kMaxParameterDigits = 10;

    static RtfDocument Read(std::string_view source);
};
