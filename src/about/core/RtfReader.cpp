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

char32_t FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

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
        : m_src(source)
    {
    }

    RtfDocument Run()
    {
        m_stack.reserve(RtfReader::kMaxGroupDepth);
        // The opening brace of "{\rtf" starts the document group.
        m_pos = 1;
        m_stack.push_back(m_state);
        while (m_pos < m_src.size() && !m_done)
            Step();
        FlushSurrogate();
        if (!m_paragraph.runs.empty())
            EndParagraph();
        return std::move(m_document);
    }

private:
    void Step()
    {
        const char c = m_src[m_pos++];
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
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                break;
            Character(FromCp1252(static_cast<unsigned char>(c)));
            break;
        }
    }

    void OpenGroup()
    {
        m_fallbackLeft = 0;
        if (m_overflow > 0 || static_cast<int>(m_stack.size()) >= RtfReader::kMaxGroupDepth) {
            ++m_overflow;
            return;
        }
        m_stack.push_back(m_state);
    }

    void CloseGroup()
    {
        m_fallbackLeft = 0;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.size() <= 1) {
            // The brace that closes the document group ends the document;
            // its last paragraph keeps the looks it had.
            m_done = true;
            return;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    bool Dropping() const { return m_overflow > 0 || m_state.skipped; }

    // A character of the text; a fallback after \u is eaten instead.
    void Character(char32_t cp)
    {
        if (m_fallbackLeft > 0) {
            --m_fallbackLeft;
            return;
        }
        Emit(cp);
    }

    void Emit(char32_t cp)
    {
        if (Dropping())
            return;
        if (m_highSurrogate != 0) {
            const char32_t high = m_highSurrogate;
            m_highSurrogate = 0;
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                Append(0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00));
                return;
            }
            Append(kReplacement);
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            m_highSurrogate = cp;
            return;
        }
        Append(cp);
    }

    void FlushSurrogate()
    {
        if (m_highSurrogate != 0) {
            m_highSurrogate = 0;
            Append(kReplacement);
        }
    }

    void Append(char32_t cp)
    {
        auto& runs = m_paragraph.runs;
        if (runs.empty() || runs.back().bold != m_state.bold || runs.back().italic != m_state.italic
            || runs.back().fontSizeHalfPoints != m_state.fontSizeHalfPoints) {
            RtfRun run;
            run.bold = m_state.bold;
            run.italic = m_state.italic;
            run.fontSizeHalfPoints = m_state.fontSizeHalfPoints;
            runs.push_back(std::move(run));
        }
        AppendUtf8(runs.back().text, cp);
    }

    void EndParagraph()
    {
        FlushSurrogate();
        m_paragraph.alignment = m_state.alignment;
        m_document.paragraphs.push_back(std::move(m_paragraph));
        m_paragraph = {};
    }

    void ControlSequence()
    {
        if (m_pos >= m_src.size())
            return;
        const char c = m_src[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            ControlSymbol(c);
            return;
        }
        const std::size_t wordStart = m_pos;
        while (m_pos < m_src.size() && IsLetter(m_src[m_pos])
               && m_pos - wordStart < static_cast<std::size_t>(RtfReader::kMaxWordLength))
            ++m_pos;
        const std::string_view word = m_src.substr(wordStart, m_pos - wordStart);

        bool hasParameter = false;
        bool negative = false;
        std::int64_t value = 0;
        if (m_pos < m_src.size() && m_src[m_pos] == '-' && m_pos + 1 < m_src.size() && IsDigit(m_src[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_src.size() && IsDigit(m_src[m_pos]) && digits < RtfReader::kMaxParameterDigits) {
            value = value * 10 + (m_src[m_pos] - '0');
            ++m_pos;
            ++digits;
            hasParameter = true;
        }
        if (negative)
            value = -value;
        value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
        // One blank ends the word and belongs to it.
        if (m_pos < m_src.size() && m_src[m_pos] == ' ')
            ++m_pos;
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
            if (m_fallbackLeft > 0)
                --m_fallbackLeft;
            break;
        case '*':
            m_state.skipped = true;
            break;
        case '\'':
            HexByte();
            break;
        case '\r':
        case '\n':
            if (!Dropping())
                EndParagraph();
            break;
        default:
            break;
        }
    }

    void HexByte()
    {
        if (m_pos + 1 >= m_src.size()) {
            m_pos = m_src.size();
            return;
        }
        const int high = HexValue(m_src[m_pos]);
        const int low = HexValue(m_src[m_pos + 1]);
        if (high < 0 || low < 0)
            return; // not an escape after all: the characters read as text
        m_pos += 2;
        Character(FromCp1252(static_cast<unsigned char>(high * 16 + low)));
    }

    void ControlWord(std::string_view word, bool hasParameter, std::int32_t value)
    {
        const bool on = !hasParameter || value != 0;
        if (word == "u") {
            if (m_fallbackLeft > 0) {
                --m_fallbackLeft;
                return;
            }
            std::int64_t cp = value;
            if (cp < 0)
                cp += 65536;
            Emit(hasParameter && cp >= 0 && cp <= 0xFFFF ? static_cast<char32_t>(cp) : kReplacement);
            m_fallbackLeft = m_state.unicodeSkip;
            return;
        }
        if (m_fallbackLeft > 0) {
            // A control word standing as a fallback counts as one character.
            --m_fallbackLeft;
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
            m_state.alignment = RtfAlignment::Left;
        } else if (word == "plain") {
            m_state.bold = m_state.italic = false;
            m_state.fontSizeHalfPoints = 0;
        } else if (word == "b") {
            m_state.bold = on;
        } else if (word == "i") {
            m_state.italic = on;
        } else if (word == "fs") {
            m_state.fontSizeHalfPoints = hasParameter ? std::clamp<std::int32_t>(value, 0, 3276) : 0;
        } else if (word == "ql") {
            m_state.alignment = RtfAlignment::Left;
        } else if (word == "qc") {
            m_state.alignment = RtfAlignment::Center;
        } else if (word == "qr") {
            m_state.alignment = RtfAlignment::Right;
        } else if (word == "qj") {
            m_state.alignment = RtfAlignment::Justified;
        } else if (word == "uc") {
            m_state.unicodeSkip = hasParameter ? std::clamp<std::int32_t>(value, 0, 16) : 1;
        } else if (word == "bin") {
            // Raw bytes follow; they are no text.
            if (hasParameter && value > 0)
                m_pos += std::min<std::size_t>(static_cast<std::size_t>(value), m_src.size() - m_pos);
        } else if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word)
                   != kSkippedDestinations.end()) {
            m_state.skipped = true;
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

    std::string_view m_src;
    std::size_t m_pos = 0;
    bool m_done = false;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_overflow = 0;
    int m_fallbackLeft = 0;
    char32_t m_highSurrogate = 0;
    RtfParagraph m_paragraph;
    RtfDocument m_document;
};

} // namespace

std::string RtfParagraph::PlainText() const
{
    std::string text;
    for (const RtfRun& run : runs)
        text += run.text;
    return text;
}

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
    if (!source.starts_with("{\\rtf"))
        return {};
    return Parser(source).Run();
}
