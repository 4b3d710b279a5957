#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a run of a filter gives back: the text, and whether its line ends are
// the filter's own (the line-break converters), to be taken as they are
// instead of being given back the input's line end.
struct FilterOutput
{
    std::string text;
    bool ownLineEnds = false;
};

// A text filter: one click of the filter list or one step of a command preset
// turns a text into a new text. One shared instance per filter lives in the
// registry (Globals::TextFilterMap); filters keep no state between runs.
class TextFilter
{
public:
    virtual ~TextFilter() = default;
    TextFilter(const TextFilter&) = delete;
    TextFilter& operator=(const TextFilter&) = delete;

    virtual std::string getId() const { return uniqId; }
    virtual std::string getName() const { return name; }
    // Runs the filter on `text` and returns the result.
    virtual std::string transform(std::string_view text);

    // The help text of the filter's list entry; empty when it has none.
    std::string tooltipText;

    // True for the filters whose output carries line ends of their own kind
    // (the line-break converters): their output is taken as it is.
    virtual bool writesLineBreaks() const { return false; }
    // Runs the filter on `text`: its result, marked as carrying its own line
    // ends when the filter writes line breaks.
    FilterOutput run(std::string_view text);

    // True for the filters that read a line feed as they read a carriage
    // return and can write their line ends as line feeds: on a text that holds
    // no carriage return (the document's text always), runOnLineFeeds gives
    // what run gives on that text with carriage returns for its line feeds,
    // with line feeds for the carriage returns of the result. Such a text is
    // then handed to the filter as it is, which spares a copy of the whole
    // text with carriage returns and a pass turning them back afterwards.
    virtual bool takesLineFeeds() const { return false; }
    // Runs a filter that takesLineFeeds() on `text`, which holds no carriage
    // return; its line ends are line feeds, and so are the result's.
    FilterOutput runOnLineFeeds(std::string_view text);

protected:
    // `className` names the filter class in error locations.
    explicit TextFilter(const char* className) : className_(className) {}

    // The filter's algorithm; a class that has none returns the empty text.
    virtual std::string Transformation(std::string_view text);

    // runOnLineFeeds' result: by default the one of transform, right for a
    // filter that writes no line end of its own; a filter that writes one
    // (Globals::cr) writes a line feed here instead.
    virtual std::string transformOnLineFeeds(std::string_view text) { return transform(text); }

    // Runs the filter's algorithm under the error guard with the location
    // "<class>.Transformation".
    std::string guardedTransformation(std::string_view text);
    // Runs `algorithm` under the guards that transform puts around the
    // filter's algorithm, so that a failure reads the same on either path.
    std::string guardedAlgorithm(const std::function<std::string()>& algorithm);

    const char* className() const { return className_; }

    // The largest result a filter builds. A filter whose output can grow far
    // beyond its input (a count of spaces per tab or per line) checks the size
    // it is about to build and fails as out of memory beyond this, instead of
    // exhausting the machine.
    static constexpr std::uint64_t kMaxResultBytes = std::uint64_t(1) << 30;
    static void CheckResultSize(std::uint64_t bytes);

    std::string name;
    std::string uniqId;

private:
    const char* className_;
};
