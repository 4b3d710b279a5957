/*
 * Turns RTF source into paragraphs of styled runs in one forward pass. The parser takes one byte
 * or control sequence at a time, and its current look lives in a state that an opening brace saves
 * and a closing brace restores. Text goes through Character, which swallows fallbacks, then Emit,
 * which drops skipped text and joins surrogate pairs, then Append, which picks the run and encodes
 * the character. Control words that stand for a character enter at Emit. A paragraph is collected
 * on the side and joins the document only when EndParagraph moves it there.
 */
#include "about/core/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows Latin 1 from 0x80 to 0x9F; the five bytes it leaves undefined read as U+FFFD.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Only 0x80 to 0x9F need the table; other bytes equal their code point. Byte 0x92 reads entry 18,
// U+2019.
char32_t FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

// Surrogates and values past U+10FFFF have no valid UTF-8 form and become U+FFFD, so callers may
// pass them unchecked. U+2014 takes the three-byte branch and gives E2 80 94.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which HexByte uses to recognise a broken
// escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose content is no text of the document.
constexpr std::array<std::string_view, 28> kSkippedDestinations = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr",
    "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "object", "fldinst",
    "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
    "colorschememapping", "latentstyles", "datastore", "pgdsctbl", "filetbl", "revtbl"};

struct Symbol
{
    std::string_view word;
    char32_t cp;
};

constexpr std::array<Symbol, 10> kSymbolWords = {{{"emdash", 0x2014},
                                                  {"endash", 0x2013},
                                                  {"lquote", 0x2018},
                                                  {"rquote", 0x2019},
                                                  {"ldblquote", 0x201C},
                                                  {"rdblquote", 0x201D},
                                                  {"bullet", 0x2022},
                                                  {"emspace", 0x2003},
                                                  {"enspace", 0x2002},
                                                  {"qmspace", 0x2005}}};

// What a group carries and restores when it ends.
struct GroupState
{
    bool bold = false;
    bool italic = false;
    std::int32_t fontSizeHalfPoints = 0;
    RtfAlignment alignment = RtfAlignment::Left;
    int unicodeSkip = 1; // \uc: fallback characters after each \u
    bool skipped = false; // inside a destination that is not text
};

class Parser
{
public:
    explicit Parser(std::string_view source)
        : src_(source)
    {
    }

    RtfDocument Run()
    {
        stack_.reserve(RtfReader::kMaxGroupDepth);
        // The opening brace of "{\rtf" starts the document group.
        pos_ = 1;
        // This entry stands for the document group itself, so a closing brace that finds a single
        // entry left ends the document.
        stack_.push_back(state_);
        while (pos_ < src_.size() && !done_)
            Step();
        FlushSurrogate();
        // Text after the last \par still makes a paragraph, while an empty tail adds none.
        if (!paragraph_.runs.empty())
            EndParagraph();
        return std::move(document_);
    }

private:
    void Step()
    {
        const char c = src_[pos_++];
        switch (c) {
        case '{':
            OpenGroup();
            break;
        case '}':
            CloseGroup();
            break;
        case '\\':
            ControlSequence();
            break;
        case '\r':
        case '\n':
            break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative and be
            // dropped here as control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                break;
            Character(FromCp1252(static_cast<unsigned char>(c)));
            break;
        }
    }

    // A brace ends any pending fallback. Past the depth limit groups are only counted, so that
    // CloseGroup can match their closing braces without popping the state of a group that is still
    // open.
    void OpenGroup()
    {
        fallbackLeft_ = 0;
        if (overflow_ > 0 || static_cast<int>(stack_.size()) >= RtfReader::kMaxGroupDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
    }

    void CloseGroup()
    {
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.size() <= 1) {
            // The brace that closes the document group ends the document;
            // its last paragraph keeps the looks it had.
            done_ = true;
            return;
        }
        state_ = stack_.back();
        stack_.pop_back();
    }

    // Nested groups start from a copy of the outer state, so in {\fonttbl{\f0 Arial;}} the inner
    // text is dropped too.
    bool Dropping() const { return overflow_ > 0 || state_.skipped; }

    // A character of the text; a fallback after \u is eaten instead.
    void Character(char32_t cp)
    {
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        Emit(cp);
    }

    void Emit(char32_t cp)
    {
        if (Dropping())
            return;
        if (highSurrogate_ != 0) {
            const char32_t high = highSurrogate_;
            highSurrogate_ = 0;
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                Append(0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00));
                return;
            }
            Append(kReplacement);
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            highSurrogate_ = cp;
            return;
        }
        Append(cp);
    }

    void FlushSurrogate()
    {
        if (highSurrogate_ != 0) {
            highSurrogate_ = 0;
            Append(kReplacement);
        }
    }

    // A new run starts only when the look differs from the last run's, so control words that
    // change nothing do not split the text.
    void Append(char32_t cp)
    {
        auto& runs = paragraph_.runs;
        if (runs.empty() || runs.back().bold != state_.bold || runs.back().italic != state_.italic
            || runs.back().fontSizeHalfPoints != state_.fontSizeHalfPoints) {
            RtfRun run;
            run.bold = state_.bold;
            run.italic = state_.italic;
            run.fontSizeHalfPoints = state_.fontSizeHalfPoints;
            runs.push_back(std::move(run));
        }
        AppendUtf8(runs.back().text, cp);
    }

    void EndParagraph()
    {
        // Must come before the move, or the replacement for a lone high half would land in the
        // next paragraph.
        FlushSurrogate();
        // The alignment in force at the end counts, even if it was set after some of the text.
        paragraph_.alignment = state_.alignment;
        document_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = {};
    }

    // Reads a word, an optional number and one blank: "\fs24 Text" gives the word fs with 24, and
    // the text starts at T.
    void ControlSequence()
    {
        if (pos_ >= src_.size())
            return;
        const char c = src_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const std::size_t wordStart = pos_;
        while (pos_ < src_.size() && IsLetter(src_[pos_])
               && pos_ - wordStart < static_cast<std::size_t>(RtfReader::kMaxWordLength))
            ++pos_;
        const std::string_view word = src_.substr(wordStart, pos_ - wordStart);

        bool hasParameter = false;
        bool negative = false;
        std::int64_t value = 0;
        // A minus belongs to the number only when a digit follows; otherwise it stays in the text.
        if (pos_ < src_.size() && src_[pos_] == '-' && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < src_.size() && IsDigit(src_[pos_]) && digits < RtfReader::kMaxParameterDigits) {
            value = value * 10 + (src_[pos_] - '0');
            ++pos_;
            ++digits;
            hasParameter = true;
        }
        if (negative)
            value = -value;
        // Ten digits always fit in 64 bits, so the sum cannot overflow before this clamp;
        // 9999999999 becomes 2147483647.
        value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
        // One blank ends the word and belongs to it.
        if (pos_ < src_.size() && src_[pos_] == ' ')
            ++pos_;
        ControlWord(word, hasParameter, static_cast<std::int32_t>(value));
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Character(static_cast<unsigned char>(c));
            break;
        case '~':
            Character(0x00A0);
            break;
        case '_':
            Character(0x2011);
            break;
        case '-':
            // An optional hyphen shows nothing, but stands as a fallback character.
            if (fallbackLeft_ > 0)
                --fallbackLeft_;
            break;
        case '*':
            state_.skipped = true;
            break;
        case '\'':
            HexByte();
            break;
        case '\r':
        case '\n':
            // A backslash before a line end acts as \par. With CR LF the CR ends the paragraph and
            // Step passes over the LF, so only one is made.
            if (!Dropping())
                EndParagraph();
            break;
        default:
            break;
        }
    }

    // \'e9 gives 14 * 16 + 9 = 233, which is é. With fewer than two characters left the reading
    // ends.
    void HexByte()
    {
        if (pos_ + 1 >= src_.size()) {
            pos_ = src_.size();
            return;
        }
        const int high = HexValue(src_[pos_]);
        const int low = HexValue(src_[pos_ + 1]);
        if (high < 0 || low < 0)
            return; // not an escape after all: the characters read as text
        pos_ += 2;
        Character(FromCp1252(static_cast<unsigned char>(high * 16 + low)));
    }

    void ControlWord(std::string_view word, bool hasParameter, std::int32_t value)
    {
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParameter || value != 0;
        if (word == "u") {
            if (fallbackLeft_ > 0) {
                --fallbackLeft_;
                return;
            }
            std::int64_t cp = value;
            // Values above 32767 are commonly written as negative 16-bit numbers: -10179 + 65536 =
            // 55357, or 0xD83D.
            if (cp < 0)
                cp += 65536;
            Emit(hasParameter && cp >= 0 && cp <= 0xFFFF ? static_cast<char32_t>(cp) : kReplacement);
            fallbackLeft_ = state_.unicodeSkip;
            return;
        }
        if (fallbackLeft_ > 0) {
            // A control word standing as a fallback counts as one character.
            --fallbackLeft_;
            return;
        }
        if (word == "par") {
            if (!Dropping())
                EndParagraph();
        } else if (word == "line") {
            Emit('\n');
        } else if (word == "tab") {
            Emit('\t');
        } else if (word == "pard") {
            state_.alignment = RtfAlignment::Left;
        } else if (word == "plain") {
            state_.bold = state_.italic = false;
            state_.fontSizeHalfPoints = 0;
        } else if (word == "b") {
            state_.bold = on;
        } else if (word == "i") {
            state_.italic = on;
        } else if (word == "fs") {
            // Without a number the size returns to 0, the viewer's own.
            state_.fontSizeHalfPoints = hasParameter ? std::clamp<std::int32_t>(value, 0, 3276) : 0;
        } else if (word == "ql") {
            state_.alignment = RtfAlignment::Left;
        } else if (word == "qc") {
            state_.alignment = RtfAlignment::Center;
        } else if (word == "qr") {
            state_.alignment = RtfAlignment::Right;
        } else if (word == "qj") {
            state_.alignment = RtfAlignment::Justified;
        } else if (word == "uc") {
            state_.unicodeSkip = hasParameter ? std::clamp<std::int32_t>(value, 0, 16) : 1;
        } else if (word == "bin") {
            // Raw bytes follow; they are no text.
            if (hasParameter && value > 0)
                pos_ += std::min<std::size_t>(static_cast<std::size_t>(value), src_.size() - pos_);
        } else if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word)
                   != kSkippedDestinations.end()) {
            // Marks the group from here on; its closing brace brings the outer state back.
            state_.skipped = true;
        } else {
            for (const Symbol& symbol : kSymbolWords) {
                if (symbol.word == word) {
                    Emit(symbol.cp);
                    break;
                }
            }
            // Any other word changes nothing we show.
        }
    }

    // A view, not a copy: the source must outlive the parser.
    std::string_view src_;
    std::size_t pos_ = 0;
    bool done_ = false;
    GroupState state_;
    // The state to go back to for each counted group, the document's own at the bottom.
    std::vector<GroupState> stack_;
    int overflow_ = 0;
    int fallbackLeft_ = 0;
    // A high half waiting for its low half; 0 when none is.
    char32_t highSurrogate_ = 0;
    RtfParagraph paragraph_;
    RtfDocument document_;
};

} // namespace

std::string RtfParagraph::PlainText() const
{
    std::string text;
    for (const RtfRun& run : runs)
        text += run.text;
    return text;
}

// The newline stands between paragraphs, not after the last, so two empty paragraphs give a single
// newline.
std::string RtfDocument::PlainText() const
{
    std::string text;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += paragraphs[i].PlainText();
    }
    return text;
}

RtfDocument RtfReader::Read(std::string_view source)
{
    // Run relies on this check when it starts at position 1, past the opening brace.
    if (!source.starts_with("{\\rtf"))
        return {};
    return Parser(source).Run();
}
