#pragma once

#include <string>
#include <string_view>

class TextFilter;

// The line-end handling around every run of filters on a text that comes from
// outside the engine (the document window, Services, the drop window, the
// clipboard). The filters see carriage returns only; the result gets back the
// input's own line end: the first one the input holds (CR LF, CR or LF), LF
// when it holds none. When a line-break filter ran in between, its output is
// taken as it is, so that converting to Windows line ends really gives CR LF.
class LineEndRun
{
public:
    // Remembers the line end of `input` and returns `input` with every line end
    // (CR LF, CR, LF) turned into Globals::cr.
    std::string enter(std::string_view input);
    // `result` with every Globals::cr turned into the remembered line end, or
    // as it is when its line ends are a line-break filter's own.
    std::string leave(std::string result, bool ownLineEnds) const;

    const std::string& lineEnd() const { return lineEnd_; }

    // The first line end that `text` holds, "\n" when it holds none.
    static std::string LineEndOf(std::string_view text);

    // True when `text` holds no carriage return, so that its line ends (if
    // any) are line feeds and it can go as it is to a filter that takes them
    // (TextFilter::takesLineFeeds): the result then has the line end that
    // leave would give it. One read of the text, no copy.
    static bool HoldsLineFeedsOnly(std::string_view text);

private:
    std::string lineEnd_ = "\n";
};

// Runs `filter` on `text` the way the document window's cleaner does: with
// the line-end handling above around it, or, when the filter takes line feeds
// and the text holds no carriage return, on the text as it is.
std::string RunFilterOnText(TextFilter& filter, std::string_view text);
