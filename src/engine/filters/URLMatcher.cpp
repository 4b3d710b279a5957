#include "engine/filters/URLMatcher.h"

#include "engine/filters/TFFixSpaces.h"
#include "engine/strings/Utf8.h"

#include <algorithm>
#include <string>

namespace {

// The pattern's list of top-level domains, followed as in the pattern by
// "not a letter".
std::string DomainPattern()
{
    const std::string_view pattern = TFFixSpaces::kURLPattern;
    const std::size_t from = pattern.find("(ac|") + 1;
    const std::size_t to = pattern.find("|app)") + 4;
    return "(?:" + std::string(pattern.substr(from, to - from)) + ")(?![a-z])";
}

} // namespace

// The address pattern reads, in order: an optional scheme ("http://") or
// "~/" or "/"; an optional "user:password@"; the host, a letter and one or
// more labels each ending in ".", then a top-level domain not followed by a
// letter; then an optional port, path, file name and query. Each part but the
// host can match in one way only, and nothing after the host can fail, so the
// pattern's answer is: the first of (scheme, user), (scheme), (user), () in
// that order that is followed by a host, with the longest host (the last dot
// of its chain followed by a domain), and then each following part as far as
// it goes.
URLMatcher::URLMatcher()
    : scheme_(R"re((ht|f)tp(s?)\:\/\/|~/|/)re"),
      words_(R"re(\w+)re"),
      letter_("[a-zA-Z]"),
      labels_(R"re([\w\-]+)re"),
      labelRun_(R"re([\w\-]+)re"),
      domain_(DomainPattern()),
      port_(R"re(:[\d]{1,5})re"),
      pathSegment_(R"re(/?\w+/)re"),
      file_(R"re(\w+\.\w{3,4})re"),
      firstQuery_(R"re(\?\w+=\w+)re"),
      nextQuery_(R"re(&\w+=\w+)re")
{
}

void URLMatcher::Forget()
{
    words_.Forget();
    labels_.Forget();
    chainDots_.clear();
    hasDomain_ = false;
}

bool URLMatcher::MatchAt(std::string_view text, std::size_t at, std::size_t& end)
{
    if (text.data() != textData_ || text.size() != textSize_) {
        Forget();
        textData_ = text.data();
        textSize_ = text.size();
    }
    std::size_t afterScheme[2];
    int schemes = 0;
    std::size_t e = 0;
    // A scheme begins with h, f (either case), "~" or "/": other places need
    // no try.
    const unsigned char first = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    const bool schemeStart = (first | 0x20) == 'h' || (first | 0x20) == 'f' || first == '~' || first == '/';
    if (schemeStart && scheme_.MatchAt(text, at, e)) afterScheme[schemes++] = e;
    afterScheme[schemes++] = at;
    for (int k = 0; k < schemes; ++k) {
        const std::size_t from = afterScheme[k];
        std::size_t hostEnd = 0;
        if ((userAt(text, from, e) && hostAt(text, e, hostEnd)) || hostAt(text, from, hostEnd)) {
            end = tailAt(text, hostEnd);
            return true;
        }
    }
    return false;
}

bool URLMatcher::hostAt(std::string_view text, std::size_t at, std::size_t& end)
{
    // An ASCII letter is one; another ASCII character is not; beyond ASCII
    // the expression decides (caseless, it takes the Kelvin sign and the long s).
    if (at >= text.size()) return false;
    const auto first = static_cast<unsigned char>(text[at]);
    std::size_t afterLetter = at + 1;
    if (first < 0x80) {
        if (!Utf8::IsAsciiLetter(first)) return false;
    } else if (!letter_.MatchAt(text, at, afterLetter)) {
        return false;
    }
    const std::size_t runEnd = labels_.End(text, afterLetter);
    if (runEnd == afterLetter || runEnd >= text.size() || text[runEnd] != '.') return false;
    return lastDomainInChain(text, runEnd + 1, end);
}

// "\w+:\w+@": neither run can end anywhere but at its last word character,
// since neither ":" nor "@" is one.
bool URLMatcher::userAt(std::string_view text, std::size_t at, std::size_t& end)
{
    const std::size_t name = words_.End(text, at);
    if (name == at || name >= text.size() || text[name] != ':') return false;
    const std::size_t password = words_.End(text, name + 1);
    if (password == name + 1 || password >= text.size() || text[password] != '@') return false;
    end = password + 1;
    return true;
}

bool URLMatcher::lastDomainInChain(std::string_view text, std::size_t dot, std::size_t& domainEnd)
{
    auto known = std::lower_bound(chainDots_.begin(), chainDots_.end(), dot);
    if (known == chainDots_.end() || *known != dot) {
        // A chain not read yet: every dot of it, then the domains from its
        // end back to the first one found.
        chainDots_.assign(1, dot);
        for (std::size_t x = dot, e = 0;
             labelRun_.MatchAt(text, x, e) && e < text.size() && text[e] == '.';
             x = e + 1)
            chainDots_.push_back(e + 1);
        hasDomain_ = false;
        for (std::size_t i = chainDots_.size(); i-- > 0;) {
            if (domain_.MatchAt(text, chainDots_[i], lastDomainEnd_)) {
                lastDomainIndex_ = i;
                hasDomain_ = true;
                break;
            }
        }
        known = chainDots_.begin();
    }
    const auto index = static_cast<std::size_t>(known - chainDots_.begin());
    if (!hasDomain_ || lastDomainIndex_ < index) return false;
    domainEnd = lastDomainEnd_;
    return true;
}

std::size_t URLMatcher::tailAt(std::string_view text, std::size_t at)
{
    std::size_t pos = at;
    std::size_t e = 0;
    if (port_.MatchAt(text, pos, e)) pos = e;
    bool segments = false;
    while (pathSegment_.MatchAt(text, pos, e)) {
        pos = e;
        segments = true;
    }
    if (!segments && pos < text.size() && text[pos] == '/') ++pos;
    if (file_.MatchAt(text, pos, e)) pos = e;
    if (firstQuery_.MatchAt(text, pos, e)) pos = e;
    while (nextQuery_.MatchAt(text, pos, e)) pos = e;
    return pos;
}
