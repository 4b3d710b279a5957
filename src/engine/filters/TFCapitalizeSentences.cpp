#include "engine/filters/TFCapitalizeSentences.h"

#include "engine/strings/CaseMapping.h"
#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/Utf8.h"
#include "engine/strings/WordTokens.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

namespace {

// The white space of "\s" in a pattern: tab to carriage return, the next
// line character, the Mongolian vowel separator and the separators of Unicode
// (category Z).
std::size_t SpaceAt(const unsigned char* s, std::size_t i, std::size_t n)
{
    const unsigned char b = s[i];
    if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
    if (b == 0xC2) return i + 1 < n && (s[i + 1] == 0xA0 || s[i + 1] == 0x85) ? 2 : 0;  // no-break space, NEL
    if (i + 2 >= n) return 0;
    const unsigned char b1 = s[i + 1], b2 = s[i + 2];
    if (b == 0xE1) return (b1 == 0x9A && b2 == 0x80) || (b1 == 0xA0 && b2 == 0x8E) ? 3 : 0;  // U+1680, U+180E
    if (b == 0xE2 && b1 == 0x80) return (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    if (b == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
    if (b == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

std::size_t PunctuationAt(const unsigned char* s, std::size_t i, std::size_t n)
{
    const unsigned char b = s[i];
    if (b == '.' || b == '|' || b == '?' || b == '!') return 1;
    return b == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && s[i + 2] == 0xA6 ? 3 : 0;  // …
}

// A sentence letter is a word character that is neither a digit nor "_".
std::size_t LetterAt(const unsigned char* s, std::size_t i, std::size_t n)
{
    const unsigned char b = s[i];
    if ((b >= '0' && b <= '9') || b == '_') return 0;
    return WordTokens::detail::WordCharAt(s, i, n);
}

// "^" with CR, LF and CR LF as line ends: the start of the text, or after a
// CR or an LF. (Inside a CR LF pair the expression may or may not see a line
// start; the LF is white space, so the same letter follows either way.)
bool LineStartAt(const unsigned char* s, std::size_t i)
{
    return i == 0 || s[i - 1] == '\n' || s[i - 1] == '\r';
}

} // namespace

// Inside "[a-z0-9.-_]" the ".-_" is the range from "." to "_", so those
// brackets also take "/", ":", "?", "=", "@" and the capitals.
const char* const TFCapitalizeSentences::kAddress =
    "[a-z]+:/*[a-z0-9.-_]+(:\\d+)?(/[a-z0-9.-_#%&=$]*)*"
    "|www\\.[a-z0-9.-_]+(/[a-z0-9.-_#%&=$]*)*"
    "|(mailto:)?[a-z0-9._-]+@[a-z0-9._-]+";

// The three forms, tried in this order at a place:
//   [a-z]+:/*[a-z0-9.-_]+(...)   the letters must run up to the ":" (a letter
//       is no ":"), and the slashes and the rest are one run of the second
//       class, which holds "/" and ":" too, so nothing after it can follow;
//   www\.[a-z0-9.-_]+(...)       likewise;
//   (mailto:)?[a-z0-9._-]+@[a-z0-9._-]+   with "mailto:" first, then without.
TFCapitalizeSentences::AddressMatcher::AddressMatcher()
    : letters_("[a-z]+"), host_("[a-z0-9.-_]+"), email_("[a-z0-9._-]+"), www_("www\\."), mailto_("mailto:")
{
}

void TFCapitalizeSentences::AddressMatcher::Forget()
{
    letters_.Forget();
    host_.Forget();
    email_.Forget();
}

bool TFCapitalizeSentences::AddressMatcher::MatchAt(std::string_view text, std::size_t at, std::size_t& end)
{
    const std::size_t n = text.size();
    const std::size_t letters = letters_.End(text, at);
    if (letters > at && letters < n && text[letters] == ':') {
        const std::size_t rest = host_.End(text, letters + 1);
        if (rest > letters + 1) {
            end = rest;
            return true;
        }
    }
    std::size_t e = 0;
    if (www_.MatchAt(text, at, e)) {
        const std::size_t rest = host_.End(text, e);
        if (rest > e) {
            end = rest;
            return true;
        }
    }
    auto email = [&](std::size_t from) {
        const std::size_t user = email_.End(text, from);
        if (user == from || user >= n || text[user] != '@') return false;
        const std::size_t domain = email_.End(text, user + 1);
        if (domain == user + 1) return false;
        end = domain;
        return true;
    };
    return (mailto_.MatchAt(text, at, e) && email(e)) || email(at);
}

bool TFCapitalizeSentences::NextAddress(AddressMatcher& address, std::string_view text, std::size_t from,
                                        std::size_t& start, std::size_t& end)
{
    // Every address holds a ":", an "@" or "www." (any case), and before the
    // first of them inside the address stand only letters, digits, ".", "_",
    // "-" and ":" (and the look-alikes that a caseless "[a-z]" takes, the long
    // s and the Kelvin sign). So an address whose first such marker is the
    // next one starts within the run of those characters that ends at the
    // marker, and the expression is tried, anchored, only there; an address
    // that starts later holds a later marker.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t pos = from;
    for (;;) {
        std::size_t m = pos;
        for (; m < n; ++m) {
            const unsigned char b = s[m];
            if (b == ':' || b == '@') break;
            if ((b | 0x20) == 'w' && m + 3 < n && (s[m + 1] | 0x20) == 'w' && (s[m + 2] | 0x20) == 'w' &&
                s[m + 3] == '.')
                break;
        }
        if (m >= n) return false;
        std::size_t run = m;
        while (run > pos) {
            const unsigned char b = s[run - 1];
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                b == '_' || b == '-' || b == ':') {
                --run;
            } else if (run - pos >= 2 && b == 0xBF && s[run - 2] == 0xC5) {
                run -= 2;  // the long s
            } else if (run - pos >= 3 && b == 0xAA && s[run - 2] == 0x84 && s[run - 3] == 0xE2) {
                run -= 3;  // the Kelvin sign
            } else {
                break;
            }
        }
        for (std::size_t at = run; at <= m; at += s[at] < 0x80 ? 1 : Utf8::ValidSequenceLength(text, at))
            if (address.MatchAt(text, at, end)) {
                start = at;
                return true;
            }
        pos = m + 1;
    }
}

const char* const TFCapitalizeSentences::kSentenceStart =
    "([.…|?!]+|^)\\s*"
    "([a-zA-ZáàâäãåéèêëíìîïóòôöõúùûüñßÿçæœøÁÀÂÄÃÅÉÈÊËÍÌÎÏÓÒÔÖÕÚÙÛÜÑẞŸÇÆŒØ])";

bool TFCapitalizeSentences::NextSentenceStart(std::string_view text, std::size_t from, std::size_t& letter,
                                              std::size_t& letterEnd)
{
    // Armed: a run of sentence marks, or a line start, has been met since the
    // last character that is neither a mark nor white space, so a letter now
    // begins a sentence.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool armed = from <= n && LineStartAt(s, from);
    std::size_t i = from;
    while (i < n) {
        if (s[i] >= 'a' || (s[i] >= 'A' && s[i] <= 'Z')) {
            // The common case first: a plain letter, or a byte beyond "`".
            if (const std::size_t k = LetterAt(s, i, n)) {
                if (armed) {
                    letter = i;
                    letterEnd = i + k;
                    return true;
                }
                armed = false;
                i += k;
                continue;
            }
        }
        if (const std::size_t k = PunctuationAt(s, i, n)) {
            armed = true;
            i += k;
        } else if (const std::size_t k = SpaceAt(s, i, n)) {
            i += k;
            armed = armed || LineStartAt(s, i);
        } else {
            armed = false;
            i += s[i] < 0x80 ? 1 : Utf8::ValidSequenceLength(text, i);
        }
    }
    return false;
}

TFCapitalizeSentences::TFCapitalizeSentences() : TextFilter("TFCapitalizeSentences")
{
    Guarded("TFCapitalizeSentences.Constructor", [&] {
        name = Locales::kMainWDCapitalizeSentencesTEXT();
        tooltipText = Locales::kMainWDCapitalizeSentencesEXPLANATION();
        uniqId = "TFCapitalizeSentences";
    });
}

std::string TFCapitalizeSentences::Transformation(std::string_view text)
{
    std::string out;
    out.reserve(text.size());

    AddressMatcher address;

    // The address known so far, [addressStart, addressEnd) in bytes.
    std::size_t addressStart = 0;
    std::size_t addressEnd = 0;
    bool haveAddress = NextAddress(address, text, 0, addressStart, addressEnd);

    // Everything before `copied` is in the result already.
    std::size_t copied = 0;
    std::size_t from = 0;
    std::size_t letter = 0;
    std::size_t letterEnd = 0;
    while (NextSentenceStart(text, from, letter, letterEnd)) {
        from = letterEnd;
        while (haveAddress && addressEnd < letter) {
            const std::size_t next = addressEnd;
            haveAddress = NextAddress(address, text, next, addressStart, addressEnd);
        }
        // A letter right after an address still counts as part of it.
        if (haveAddress && addressStart <= letter && letter <= addressEnd) continue;

        CaseMapping::AppendLower(out, text.substr(copied, letter - copied));
        CaseMapping::AppendUpper(out, text.substr(letter, letterEnd - letter));
        copied = letterEnd;
    }
    if (copied < text.size()) CaseMapping::AppendLower(out, text.substr(copied));
    return out;
}
