#pragma once

#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/CharacterRuns.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The address pattern of "Fix spaces" (TFFixSpaces::kURLPattern) tried,
// anchored, at the places its caller picks, giving exactly the match end that
// the pattern gives, in time that stays linear over a whole scan of a text.
//
// Tried as one expression, the pattern reads the whole of a dotted chain
// ("ab.ab.ab...") at every place inside it before it gives up, and its
// repeated groups need stack in proportion to the chain. Here the pattern is
// cut into its parts, each a small expression that matches one piece (a
// scheme, a label and its dot, a top-level domain, a path segment...), and
// the repetitions are loops. A chain of labels depends only on the text after
// its first dot and the run of word characters before a dot is the same from
// every place inside it, so both are kept and serve every try that meets them
// again.
//
// The kept chain and runs describe the text they were read from, as in
// CharacterRuns: a caller that changes its text in place, or goes on to
// another text, calls Forget() before the next try.
class URLMatcher
{
public:
    URLMatcher();

    // True when the address pattern matches at byte `at` of `text`; the end
    // of its match goes to `end`.
    bool MatchAt(std::string_view text, std::size_t at, std::size_t& end);

    // The text changed: nothing read so far is used again.
    void Forget();

private:
    // The end of the host ("example.com") that begins at `at`, after the
    // pattern's scheme and user parts.
    bool hostAt(std::string_view text, std::size_t at, std::size_t& end);
    // The end of the port, path, file and query after a host ending at `at`.
    std::size_t tailAt(std::string_view text, std::size_t at);
    // "user:password@" from `at`.
    bool userAt(std::string_view text, std::size_t at, std::size_t& end);
    // The chain of labels from `dot` (just after a "."): the last place of it
    // where a top-level domain ends the host, or false when there is none.
    bool lastDomainInChain(std::string_view text, std::size_t dot, std::size_t& domainEnd);

    // The text that what is kept was read from.
    const char* textData_ = nullptr;
    std::size_t textSize_ = 0;

    AnchoredRegEx scheme_;
    CharacterRuns words_;
    AnchoredRegEx letter_;
    CharacterRuns labels_;
    AnchoredRegEx labelRun_;
    AnchoredRegEx domain_;
    AnchoredRegEx port_;
    AnchoredRegEx pathSegment_;
    AnchoredRegEx file_;
    AnchoredRegEx firstQuery_;
    AnchoredRegEx nextQuery_;

    // The chain last read: the places just after each of its dots, in order;
    // the index of the last one after which a top-level domain ends the host,
    // and that domain's end.
    std::vector<std::size_t> chainDots_;
    std::size_t lastDomainIndex_ = 0;
    std::size_t lastDomainEnd_ = 0;
    bool hasDomain_ = false;
};
