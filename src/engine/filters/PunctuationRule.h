#pragma once

#include "engine/strings/Utf8.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// One punctuation rule of "Fix spaces": a pattern of the shape
//
//     (lead)? [ \t\xA0]* (mark) (closer)? [ \t\xA0]* or + (follower)
//
// replaced by its groups with the blanks dropped and one space before the
// follower, matched by hand at the places NearMarks picks. Each part takes one
// character of a fixed set, and no part can give back what another needs (the
// mark and the follower are no blanks, a closer is never a follower), so the
// first way through is the pattern's match: MatchAt gives exactly what the
// pattern gives at that place, without a call into the matcher for each of
// the hundreds of thousands of marks of a large text.
class PunctuationRule
{
public:
    enum class Lead { None, NotDigit, Digit };
    // What may follow the blanks after the mark (with the closer): a
    // character that is none of the listed ASCII bytes and no white space
    // (\s); or, for Digit, an ASCII digit.
    enum class Follower { NoneOf, Digit };

    // The rule as a pattern (under the engine's options) and its
    // replacement: what MatchAt and AppendReplacement do.
    const char* pattern;
    const char* replacement;

    Lead lead;
    // The marks, one byte each; with `ellipsis` a "." counts only as the
    // start of "...".
    std::string_view marks;
    bool ellipsis;
    std::string_view closers;
    bool blankBeforeFollower;
    Follower follower;
    std::string_view notFollowers;

    PunctuationRule(const char* pattern, const char* replacement, Lead lead, std::string_view marks, bool ellipsis,
                    std::string_view closers, bool blankBeforeFollower, Follower follower,
                    std::string_view notFollowers);

    // The rules of "Fix spaces", in the order it applies them, each to the
    // result of the one before.
    static const std::array<PunctuationRule, 6>& FixSpacesRules();

    // Where the parts of a match lie: byte ranges, empty for a part that is
    // not there (a missing lead at the match's start, a missing closer just
    // after the mark).
    struct Match
    {
        std::size_t leadStart = 0, leadEnd = 0;
        std::size_t markStart = 0, markEnd = 0;
        std::size_t closerStart = 0, closerEnd = 0;
        std::size_t followerStart = 0, followerEnd = 0;
        std::size_t end = 0;
    };

    // True when the rule matches at byte `at` of `text`, with the match's
    // parts in `match`. Inline: NearMarks tries it at every mark of a text.
    bool MatchAt(std::string_view text, std::size_t at, Match& match) const;
    // The replacement of `match`, appended to `out`.
    static void AppendReplacement(std::string& out, std::string_view text, const Match& match);
    // True when the replacement of `match` is the text it replaces: one
    // space, and nothing else, between the mark (and closer) and the
    // follower, and no blank between the lead and the mark.
    static bool ReplacesWithItself(std::string_view text, const Match& match)
    {
        return match.markStart == match.leadEnd && match.followerStart == match.closerEnd + 1 &&
               text[match.closerEnd] == ' ';
    }

    // \s of the engine's patterns (Unicode white space, as PCRE2 takes it
    // with UCP) for a code point.
    static bool IsSpace(char32_t c);

private:
    // A blank of "[ \t\xA0]" at `i`: its length in bytes, 0 when there is none.
    static std::size_t BlankAt(std::string_view text, std::size_t i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t') return 1;
        return c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0' ? 2 : 0;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // The marks, the closers and the ASCII bytes that cannot follow, by byte.
    std::array<bool, 256> isMark_{};
    std::array<bool, 256> isCloser_{};
    std::array<bool, 128> cannotFollow_{};
};

inline bool PunctuationRule::MatchAt(std::string_view text, std::size_t at, Match& match) const
{
    const std::size_t n = text.size();
    std::size_t i = at;
    match.leadStart = match.leadEnd = at;
    if (lead != Lead::None) {
        if (i >= n || IsDigit(text[i]) != (lead == Lead::Digit)) return false;
        i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8::ValidSequenceLength(text, i);
        match.leadEnd = i;
    }
    for (std::size_t b; i < n && (b = BlankAt(text, i)) != 0;)
        i += b;
    if (i >= n || !isMark_[static_cast<unsigned char>(text[i])]) return false;
    match.markStart = i;
    if (ellipsis && text[i] == '.') {
        if (text.substr(i, 3) != "...") return false;
        i += 3;
    } else {
        i += 1;
    }
    match.markEnd = match.closerStart = match.closerEnd = i;
    if (i < n && isCloser_[static_cast<unsigned char>(text[i])]) match.closerEnd = ++i;
    bool blank = false;
    for (std::size_t b; i < n && (b = BlankAt(text, i)) != 0; blank = true)
        i += b;
    if (i >= n || (blankBeforeFollower && !blank)) return false;
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (follower == Follower::Digit) {
        if (!IsDigit(text[i])) return false;
    } else if (c < 0x80) {
        if (cannotFollow_[c]) return false;
    } else {
        std::size_t next = i;
        if (IsSpace(Utf8::Decode(text, next))) return false;
        length = next - i;
    }
    match.followerStart = i;
    match.end = match.followerEnd = i + length;
    return true;
}
