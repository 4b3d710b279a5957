#include "engine/filters/NearMarks.h"

#include "engine/filters/PunctuationRule.h"
#include "engine/filters/URLMatcher.h"
#include "engine/strings/ByteSet.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace NearMarks {
namespace {

// Start of the code point that ends just before byte `at`.
std::size_t PreviousCharacter(const unsigned char* s, std::size_t at)
{
    std::size_t p = at - 1;
    for (int k = 0; k < 3 && p > 0 && (s[p] & 0xC0) == 0x80; ++k)
        --p;
    return p;
}

// A word character of "\w" (letters, digits and "_") or one of "-:/~@": what
// an address holds before its first ".".
bool URLLeadCharacter(std::string_view text, std::size_t at)
{
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80)
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-' ||
               b == ':' || b == '/' || b == '~' || b == '@';
    std::size_t pos = at;
    const char32_t c = Utf8::Decode(text, pos);
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

// Every address holds a "." (its host has one), and before the first "." in
// it stand only the characters of URLLeadCharacter. So an address whose first
// "." is the next one starts within the run of such characters before it, and
// the expression is tried, anchored, only there; one that starts later holds a
// later ".".
bool FindURL(URLMatcher& matcher, std::string_view text, std::size_t from, std::size_t& start, std::size_t& end)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = from;
    for (;;) {
        const std::size_t m = text.find('.', pos);
        if (m == std::string_view::npos) return false;
        // The first "." of an address is followed by its next label or its
        // top-level domain, so by a word character or a hyphen: most full
        // stops of a text end a sentence and start no address.
        if (m + 1 >= text.size()) return false;
        const unsigned char next = s[m + 1];
        const bool wordOrHyphen = Utf8::IsAsciiLetter(next) || (next >= '0' && next <= '9') || next == '_' || next == '-';
        if (next < 0x80 && !wordOrHyphen) {
            pos = m + 1;
            continue;
        }
        std::size_t run = m;
        while (run > pos) {
            const std::size_t previous = PreviousCharacter(s, run);
            if (previous < pos || !URLLeadCharacter(text, previous)) break;
            run = previous;
        }
        // The host begins with a letter, before its first ".": a run of
        // digits and signs alone ("3.14") starts no address. (Outside ASCII
        // the expression decides: caseless, it takes the Kelvin sign for a k.)
        bool letter = false;
        for (std::size_t k = run; k < m && !letter; ++k)
            letter = s[k] >= 0x80 || Utf8::IsAsciiLetter(s[k]);
        if (!letter) {
            pos = m + 1;
            continue;
        }
        for (std::size_t at = run; at <= m; at += Utf8::ValidSequenceLength(text, at))
            if (matcher.MatchAt(text, at, end)) {
                start = at;
                return true;
            }
        pos = m + 1;
    }
}

// A match whose first mark is the next one starts within the short stretch
// of blanks (spaces, tabs, no-break spaces) and lead character before it, so
// the rule is tried, anchored, only there.
void Replace(std::string_view text, const PunctuationRule& rule, std::string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const ByteSet markBytes(rule.marks);
    const bool leadCharacter = rule.lead != PunctuationRule::Lead::None;
    out.clear();
    out.reserve(n + n / 16);
    std::size_t copied = 0;
    std::size_t pos = 0;
    PunctuationRule::Match match;
    while (pos < n) {
        const std::size_t m = markBytes.next(text, pos);
        if (m == n) break;
        std::size_t run = StringMethods::BlankRunStart(text, m, pos);
        if (leadCharacter && run > pos) run = std::max(pos, PreviousCharacter(s, run));
        bool found = false;
        for (std::size_t at = run; at <= m; at += s[at] < 0x80 ? 1 : Utf8::ValidSequenceLength(text, at)) {
            // A search moving on from the CR of a CR LF moves past the LF as
            // well: no match starts at such an LF but where a search starts.
            if (at > pos && s[at] == '\n' && s[at - 1] == '\r') continue;
            if (!rule.MatchAt(text, at, match)) continue;
            // Most matches of a tidy text are already as the rule writes
            // them: they stay in the stretch copied as it is.
            if (!PunctuationRule::ReplacesWithItself(text, match)) {
                out.append(text.substr(copied, at - copied));
                PunctuationRule::AppendReplacement(out, text, match);
                copied = match.end;
            }
            pos = match.end;
            found = true;
            break;
        }
        if (!found) pos = m + 1;
    }
    out.append(text.substr(copied));
}

std::string Replace(std::string_view text, const PunctuationRule& rule)
{
    std::string out;
    Replace(text, rule, out);
    return out;
}

} // namespace NearMarks
