/*
 * Gives undo tests an in-memory text control and a log of the events a history raises. The control
 * stores code points, so positions and lengths count characters, not bytes; UTF-8 is decoded on
 * the way in and encoded again on the way out. The log keeps one string per event in the order
 * raised, so a test can compare a whole sequence at once.
 */
#pragma once

#include "controls/core/UndoHistory.h"
#include "controls/core/UndoItem.h"

#include <string>
#include <string_view>
#include <vector>

// UTF-8 <-> code points, written out here so that the fixtures do not lean on
// the code under test.
inline std::u32string DecodeUtf8(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the length, so the input must be whole, well-formed UTF-8. E2
        // 80 A6 has n = 3: c starts as 0x02, becomes 0x80 and then 0x2026, each further byte
        // adding its low six bits.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

inline std::string EncodeUtf8(std::u32string_view s)
{
    std::string out;
    for (const char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the bits above the low six: U+00E9 gives 0xC0 | 3 = C3, then
            // 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Where two long texts first differ, for failure messages.
inline std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/"
           + std::to_string(b.size());
}

// A text control over a plain array of code points.
class FakeTextControl : public UndoableTextControl
{
public:
    explicit FakeTextControl(std::string_view utf8 = {}) : text(DecodeUtf8(utf8)) {}

    std::int64_t TextLength() const override { return static_cast<std::int64_t>(text.size()); }
    std::string TextMid(std::int64_t start, std::int64_t length) const override
    {
        // A start equal to the text's size gives an empty string, a start beyond it throws
        // std::out_of_range, and a length that runs past the end is cut there.
        return EncodeUtf8(std::u32string_view(text).substr(start, length));
    }
    std::int64_t SelStart() const override { return selStart; }
    std::int64_t SelLength() const override { return selLength; }
    void SetSelStart(std::int64_t start) override
    {
        selStart = start;
        // Moving the start drops the selection, so a caller that wants a range sets the start
        // first and the length after it.
        selLength = 0;
    }
    void SetSelLength(std::int64_t length) override { selLength = length; }
    std::string SelText() const override { return TextMid(selStart, selLength); }
    void SetSelText(std::string_view t) override
    {
        const std::u32string in = DecodeUtf8(t);
        // An empty selection makes this a plain insertion. The caret ends up behind the new text:
        // "ab" put over one character at 3 leaves selStart at 5 and selLength at 0.
        text.replace(selStart, selLength, in);
        selStart += static_cast<std::int64_t>(in.size());
        selLength = 0;
    }

    std::string Utf8() const { return EncodeUtf8(text); }

    std::u32string text;
    std::int64_t selStart = 0;
    std::int64_t selLength = 0;
};

// Writes down every event an undo history raises.
class RecordingEvents : public UndoHistoryEvents
{
public:
    void RaiseAddToRecents() override { log.push_back("AddToRecents"); }
    void RaiseRedone(const UndoAttachmentRef& a) override { log.push_back("Redone:" + name(a)); }
    void RaiseResetFilters() override { log.push_back("ResetFilters"); }
    void RaiseSelChange() override { log.push_back("SelChange"); }
    void RaiseUndone(const UndoAttachmentRef& a) override { log.push_back("Undone:" + name(a)); }

    // Names attachments for the log: "nil", "marker" or the element's name.
    std::string name(const UndoAttachmentRef& a) const;
    std::vector<std::string> log;
};

// A filter's list element, as the document window attaches it.
class NamedElement : public UndoAttachment
{
public:
    explicit NamedElement(std::string n) : name(std::move(n)) {}
    std::string name;
};
