/*
 * Holds the punctuation rules of "Fix spaces" and writes out what a match is replaced by. The
 * constructor turns a rule's character lists into tables indexed by byte, which MatchAt reads
 * while it fills a Match; AppendReplacement then builds the new text from the ranges in that
 * Match.
 */
#include "engine/filters/PunctuationRule.h"

bool PunctuationRule::IsSpace(char32_t c)
{
    // \p{Z}, \h and \v.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

PunctuationRule::PunctuationRule(const char* pattern, const char* replacement, Lead lead, std::string_view marks,
                                 bool ellipsis, std::string_view closers, bool blankBeforeFollower,
                                 Follower follower, std::string_view notFollowers)
    : pattern(pattern), replacement(replacement), lead(lead), marks(marks), ellipsis(ellipsis), closers(closers),
      blankBeforeFollower(blankBeforeFollower), follower(follower), notFollowers(notFollowers)
{
    for (const char c : marks)
        isMark_[static_cast<unsigned char>(c)] = true;
    for (const char c : closers)
        isCloser_[static_cast<unsigned char>(c)] = true;
    // White space goes into the same table, so MatchAt settles an ASCII follower with one lookup
    // and calls IsSpace only for bytes from 0x80 up.
    for (char32_t c = 0; c < 0x80; ++c)
        cannotFollow_[c] = IsSpace(c) || notFollowers.find(static_cast<char>(c)) != std::string_view::npos;
}

const std::array<PunctuationRule, 6>& PunctuationRule::FixSpacesRules()
{
    using L = Lead;
    using F = Follower;
    // Each entry states its rule twice, as a pattern and as the fields MatchAt reads, so both must
    // change together. The second rule turns "a ,b" into "a, b" but refuses a quote as follower;
    // the third accepts one, provided a blank comes before it. No rule joins a digit lead to a
    // digit follower, so "3.14" stays.
    static const std::array<PunctuationRule, 6> rules = {{
        {R"re([ \t\xA0]*(\.\.\.|\?|!|;|\))[ \t\xA0]*([^\s\.,!?"'\)]))re", R"re(\1 \2)re", L::None, ".?!;)", true,
         "", false, F::NoneOf, ".,!?\"')"},
        {R"re(([^0-9])[ \t\xA0]*(,|\.|:)("|'|\))?[ \t\xA0]*([^\s\.,!?0-9"'\)]))re", R"re(\1\2\3 \4)re", L::NotDigit,
         ",.:", false, "\"')", false, F::NoneOf, ".,!?0123456789\"')"},
        {R"re(([^0-9])[ \t\xA0]*(,|\.|:)[ \t\xA0]+([^\s\.,!?0-9]))re", R"re(\1\2 \3)re", L::NotDigit, ",.:", false,
         "", true, F::NoneOf, ".,!?0123456789"},
        {R"re(([0-9])[ \t\xA0]*(,|\.|:)("|'|\))?[ \t\xA0]*([^\s\.,!?0-9"'\)]))re", R"re(\1\2\3 \4)re", L::Digit,
         ",.:", false, "\"')", false, F::NoneOf, ".,!?0123456789\"')"},
        {R"re(([0-9])[ \t\xA0]*(,|\.|:)[ \t\xA0]+([^\s\.,!?0-9]))re", R"re(\1\2 \3)re", L::Digit, ",.:", false, "",
         true, F::NoneOf, ".,!?0123456789"},
        {R"re(([^0-9])[ \t\xA0]*(,|\.|:)("|')?[ \t\xA0]*([0-9]))re", R"re(\1\2\3 \4)re", L::NotDigit, ",.:", false,
         "\"'", false, F::Digit, ""},
    }};
    return rules;
}

void PunctuationRule::AppendReplacement(std::string& out, std::string_view text, const Match& match)
{
    // The blanks lie between these ranges and so drop out; a missing lead or closer is an empty
    // range and adds nothing.
    out.append(text.substr(match.leadStart, match.leadEnd - match.leadStart));
    out.append(text.substr(match.markStart, match.markEnd - match.markStart));
    out.append(text.substr(match.closerStart, match.closerEnd - match.closerStart));
    out.push_back(' ');
    out.append(text.substr(match.followerStart, match.followerEnd - match.followerStart));
}
