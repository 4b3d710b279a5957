#include "engine/filters/TFFixSpaces.h"

#include "engine/filters/NearMarks.h"
#include "engine/filters/PunctuationRule.h"
#include "engine/filters/URLMatcher.h"
#include "engine/strings/LineEndScan.h"
#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <algorithm>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char* const TFFixSpaces::kURLPattern =
    R"re(((ht|f)tp(s?)\:\/\/|~/|/)?(\w+:\w+@)?([a-zA-Z]([\w\-]+\.)+(ac|ae|af|ag|ai|am|an|ao|aq|ar|as|at|au|aw|az|ba|bb|bd|be|bf|bg|bh|bi|bj|bm|bn|bo|br|bs|bt|bv|bw|by|bz|ca|cc|cd|cf|cg|ch|ci|ck|cl|cm|cn|co|cr|cu|cv|cx|cy|cz|de|dj|dk|dm|do|dz|ec|ee|eg|er|es|et|eu|fi|fj|fk|fm|fo|fr|ga|gd|ge|gf|gg|gh|gi|gl|gm|gn|gp|gq|gr|gs|gt|gu|gw|gy|hk|hm|hn|hr|ht|hu|id|ie|im|iq|ir|is|it|je|jm|jo|jp|ke|kg|kh|ki|km|kn|kr|kw|ky|kz|la|lb|lc|lk|lr|ls|lt|lu|lv|ly|ma|mc|md|mg|mh|mk|ml|mm|mn|mo|mp|mq|mr|ms|mt|mu|mv|mw|mx|my|mz|na|nc|ne|nf|ng|ni|nl|no|np|nr|nu|nz|om|pa|pe|pf|pg|ph|pk|pl|pm|pn|pr|ps|pt|pw|py|qa|re|ro|ru|rw|sa|sb|sc|sd|se|sg|sh|si|sk|sl|sm|sn|sr|st|sv|sy|sz|tc|td|tf|tg|th|tj|tk|tl|tm|tn|to|tr|tt|tv|tw|tz|ua|ug|uk|us|uy|uz|va|vc|ve|vg|vn|vu|wf|ws|ye|yt|yu|za|com|edu|gov|info|int|mil|name|net|org|pro|aero|cat|coop|jobs|museum|travel|arpa|root|mobi|post|tel|pdf|xml|xsl|app)(?![a-z]))(:[\d]{1,5})?((/?\w+/)+|/?)(\w+\.\w{3,4})?((\?\w+=\w+)?(&\w+=\w+)*)?)re";

namespace {

constexpr std::string_view kKeyPrefix = "sivlo_url_";
constexpr std::size_t kKeyLength = kKeyPrefix.size() + 32;

using URLTable = std::unordered_map<std::string, std::string>;

// Replaces every address by a placeholder key made of letters, digits and
// underscores, which no punctuation rule splits; `urls` maps each key back.
//
// The search goes on after each placeholder. When the placeholder and the text
// after it would themselves form an address ("example.com/" followed by ".de"),
// the address is taken with that text as one longer address under one key, so
// that no key ever ends up inside another and none is left in the result.
// Whether a key and the text after it form an address does not depend on the
// key's digits (a key is a letter and word characters, whatever its digest),
// so while an address grows a stand-in key of the same form takes its place,
// and the digest is made once, of the whole address.
// `work` holds kRoom blanks and then the text; it is changed where keys are
// written. The result goes to `out`.
constexpr std::size_t kRoom = 64;

void ProtectURLs(std::string& work, URLTable& urls, std::string& out)
{
    URLMatcher matcher;
    const std::string standIn = std::string(kKeyPrefix) + std::string(kKeyLength - kKeyPrefix.size(), '0');

    out.clear();
    out.reserve(work.size() + work.size() / 16);
    std::size_t cur = kRoom;
    std::size_t s = 0, e = 0;
    while (cur < work.size() && NearMarks::FindURL(matcher, work, cur, s, e)) {
        out.append(work, cur, s - cur);
        if (e == s) {  // the pattern never matches empty; never loop if it did
            out.push_back(work[s]);
            cur = s + 1;
            continue;
        }
        std::string url = work.substr(s, e - s);
        for (;;) {
            const std::size_t keyStart = e - standIn.size();  // e >= kRoom > key size
            std::copy(standIn.begin(), standIn.end(), work.begin() + static_cast<std::ptrdiff_t>(keyStart));
            matcher.Forget();
            std::size_t e2 = 0;
            if (!matcher.MatchAt(work, keyStart, e2) || e2 <= e) break;
            url.append(work, e, e2 - e);
            e = e2;
        }
        const std::string key = std::string(kKeyPrefix) + StringMethods::MD5hex(url);
        urls[key] = std::move(url);
        out.append(key);
        cur = e;
    }
    if (cur < work.size()) out.append(work, cur);
}

void RestoreURLs(std::string_view text, const URLTable& urls, std::string& out)
{
    out.clear();
    out.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    for (std::size_t p = text.find(kKeyPrefix); p != std::string_view::npos; p = text.find(kKeyPrefix, p + 1)) {
        if (p < i || p + kKeyLength > text.size()) continue;
        const auto it = urls.find(std::string(text.substr(p, kKeyLength)));
        if (it == urls.end()) continue;
        out.append(text.substr(i, p - i));
        out.append(it->second);
        i = p + kKeyLength;
    }
    out.append(text.substr(i));
}

// The blanks of "^[ \t\xA0\x01]+" and "[ \t\xA0]+$": the lengths of such a
// character at `i`, 0 when there is none.
std::size_t LeadingBlankAt(std::string_view t, std::size_t i)
{
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\x01') return 1;
    return c == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0' ? 2 : 0;
}

} // namespace

std::string TFFixSpaces::CollapseBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    CollapseBlanks(text, out);
    return out;
}

void TFFixSpaces::TrimLineBlanks(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Line by line (a line ends at CR, LF or CR LF; line ends stay): the
    // blanks and U+0001 at its start go, then the blanks at its end.
    while (i <= n) {
        std::size_t k = 0;
        while (i < n && (k = LeadingBlankAt(text, i)) != 0)
            i += k;
        const std::size_t end = StringMethods::FindLineEnd(text, i);
        std::size_t keep = end;
        while (keep > i) {
            if (text[keep - 1] == ' ' || text[keep - 1] == '\t') {
                --keep;
            } else if (keep - i >= 2 && text[keep - 2] == '\xC2' && text[keep - 1] == '\xA0') {
                keep -= 2;
            } else {
                break;
            }
        }
        out.append(text.substr(i, keep - i));
        if (end == n) break;
        const std::size_t lineEnd = text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1;
        out.append(text.substr(end, lineEnd));
        i = end + lineEnd;
    }
}

void TFFixSpaces::CollapseBlanks(std::string_view text, std::string& out)
{
    const char* s = text.data();
    const std::size_t n = text.size();
    auto blankAt = [&](std::size_t i) -> std::size_t {  // its length in bytes, 0 when none
        if (s[i] == ' ' || s[i] == '\t') return 1;
        return s[i] == '\xC2' && i + 1 < n && s[i + 1] == '\xA0' ? 2 : 0;
    };
    std::size_t i = 0;
    while (i < n) {
        // Copy up to the next blank that changes whole: a single space
        // between two words, the most common blank, stays as it is.
        std::size_t b = i;
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                      nbspLead = _mm_set1_epi8(static_cast<char>(0xC2));
        for (; b + 17 <= n; b += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + b));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + b + 1));
            const __m128i blankAfter = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(after, space), _mm_cmpeq_epi8(after, tab)),
                                                    _mm_cmpeq_epi8(after, nbspLead));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, tab), _mm_cmpeq_epi8(here, nbspLead)),
                                              _mm_and_si128(_mm_cmpeq_epi8(here, space), blankAfter));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            if (mask != 0) {
                b += static_cast<std::size_t>(__builtin_ctz(mask));
                break;
            }
        }
#endif
        while (b < n) {
            const char c = s[b];
            if (c == '\t' || c == '\xC2') break;
            if (c == ' ' && b + 1 < n && (s[b + 1] == ' ' || s[b + 1] == '\t' || s[b + 1] == '\xC2')) break;
            ++b;
        }
        out.append(s + i, b - i);
        i = b;
        if (i == n) break;
        std::size_t len = blankAt(i);
        if (len == 0) {  // a C2 that leads another character
            out.push_back(s[i++]);
            continue;
        }
        // A single space stays; any other run of blanks becomes one space.
        out.push_back(' ');
        do
            i += len;
        while (i < n && (len = blankAt(i)) != 0);
    }
}

TFFixSpaces::TFFixSpaces() : TextFilter("TFFixSpaces")
{
    Guarded("TFFixSpaces.Constructor", [&] {
        name = Locales::kMainWDFixSpacesTEXT();
        tooltipText = Locales::kMainWDFixSpacesEXPLANATION();
        uniqId = "TFFixSpaces";
    });
}

std::string TFFixSpaces::Transformation(std::string_view text)
{
    // Two buffers take turns through every step, so that a large text costs
    // two copies of itself, however many steps there are.
    std::string t(kRoom, ' ');
    t.reserve(kRoom + text.size() + text.size() / 16);
    CollapseBlanks(text, t);
    URLTable urls;
    std::string u;
    ProtectURLs(t, urls, u);
    std::swap(t, u);

    // The punctuation rules, each on the result of the one before.
    for (const PunctuationRule& rule : PunctuationRule::FixSpacesRules()) {
        NearMarks::Replace(t, rule, u);
        std::swap(t, u);
    }

    if (!urls.empty()) {
        RestoreURLs(t, urls, u);
        std::swap(t, u);
    }
    TrimLineBlanks(t, u);
    return u;
}
