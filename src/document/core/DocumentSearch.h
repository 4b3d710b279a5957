#pragma once

#include "engine/strings/RegEx.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The search of one document window: a find text with its options, compiled
// into a regular expression, and the match that Find Next or Find Previous
// selected last. The window holds one, hands it its text and selection, and
// does the selecting, scrolling and beeping itself.
//
// Positions and lengths here count characters (code points) of the UTF-8
// text; the expressions search bytes, and every conversion happens inside.
// A user's pattern runs under one budget per Find Next or Find Previous; a
// pattern that runs out of it finds nothing. Find Next absorbs every failure;
// initSearch, getInitedSearch and findPrevious let unexpected ones pass to the
// window, whose routines guard them.
class DocumentSearch
{
public:
    // A match as the window selects it, in characters, with the replacement
    // the search that found it gives for it (its groups filled in then, so a
    // replacement text changed afterwards takes effect with the next match).
    struct SearchMatch
    {
        std::int64_t SelStart = 0;
        std::int64_t SelLength = 0;
        std::string replacement;
    };

    struct FindResult
    {
        enum class Status
        {
            NoSearch,  // no search set up yet: the window opens the Find panel
            Found,     // `match` is what to select
            NotFound,  // nothing found, or the pattern ran over its budget: a beep
            Failed,    // the pattern cannot be used: nothing happens at all
        };
        Status status = Status::NoSearch;
        SearchMatch match;
    };

    // The edit that replaces one match: `OldLength` characters at `Start`
    // become `Text`, `NewLength` characters long. What the window records for
    // undo and then puts in place.
    struct ReplaceEdit
    {
        std::int64_t Start = 0;
        std::int64_t OldLength = 0;
        std::string Text;
        std::int64_t NewLength = 0;
    };

    // Compiles a search and changes no state. With isRegEx, find and replace
    // are the patterns as typed and wholeWordsOnly is not looked at; otherwise
    // both are escaped so that every character stands for itself, and with
    // wholeWordsOnly the find text must stand between word boundaries. The
    // pattern is not checked here: an invalid one shows when the search runs.
    static std::unique_ptr<RegEx> getInitedSearch(std::string_view find, std::string_view replace, bool matchCase,
                                                  bool isRegEx, bool wholeWordsOnly);

    // Sets up this window's search; the remembered match stays as it is.
    void initSearch(std::string find, std::string replace, bool matchCase, bool isRegEx, bool wholeWordsOnly);

    // True once a search has been set up (Find Next and Previous are enabled).
    bool HasSearch() const { return searching != nullptr; }
    // The find and replacement texts exactly as given to initSearch.
    const std::string& searchingString() const { return searchingString_; }
    const std::string& replacingString() const { return replacingString_; }
    bool isSearchingRegEx() const { return isSearchingRegEx_; }
    bool isSearchingWholeWordsOnly() const { return isSearchingWholeWordsOnly_; }
    // The case option of the compiled search, its only record.
    bool isSearchingMatchCase() const { return searching && searching->Options.CaseSensitive; }

    // Whether the search already is the toolbar's quick search for `text`: a
    // plain, caseless, not whole-word search whose find text equals `text`
    // without regard to case.
    bool isQuickSearchFor(std::string_view text) const;

    // Forward: the first match that begins at or after the end of the
    // selection, else the first match of the text (wrap-around). Backward: the
    // last match that ends at or before the selection's start, else the last
    // match of the text. The remembered match is not changed: the window
    // remembers the result after it has selected it.
    FindResult findNext(bool forward, std::string_view text, std::int64_t selStart, std::int64_t selLength);
    FindResult findPrevious(std::string_view text, std::int64_t selStart);

    const std::optional<SearchMatch>& searchMatch() const { return searchMatch_; }
    void rememberMatch(SearchMatch match) { searchMatch_ = std::move(match); }
    // Every change of the window's selection forgets the remembered match.
    void forgetMatch() { searchMatch_.reset(); }

    // The edit that replaces the remembered match, which is forgotten; none
    // without one (the window runs Find Next first in that case).
    std::optional<ReplaceEdit> replaceOne();

private:
    std::unique_ptr<RegEx> searching;
    std::string searchingString_;
    std::string replacingString_;
    bool isSearchingRegEx_ = false;
    bool isSearchingWholeWordsOnly_ = false;
    std::optional<SearchMatch> searchMatch_;
};
