#include "engine/LineEndRun.h"

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/strings/StringMethods.h"

#include <algorithm>


std::string LineEndRun::LineEndOf(std::string_view text)
{
    const std::size_t p = text.find_first_of("\r\n");
    if (p == std::string_view::npos) return "\n";
    if (text[p] == '\r') return p + 1 < text.size() && text[p + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

bool LineEndRun::HoldsLineFeedsOnly(std::string_view text)
{
    return Globals::cr == "\r" && text.find('\r') == std::string_view::npos;
}

std::string LineEndRun::enter(std::string_view input)
{
    lineEnd_ = LineEndOf(input);
    return StringMethods::ReplaceLineEndings(input);
}

std::string LineEndRun::leave(std::string result, bool ownLineEnds) const
{
    if (ownLineEnds) return result;
    if (lineEnd_ == Globals::cr || Globals::cr.empty()) return result;
    // A line end of one character (LF) takes each CR's place in the text
    // itself, without a second copy of a large text.
    if (lineEnd_.size() == 1 && Globals::cr.size() == 1) {
        const char from = Globals::cr[0], to = lineEnd_[0];
        for (char& c : result)
            c = c == from ? to : c;  // a select, not a branch: many bytes at a time
        return result;
    }
    // Reserved at its exact size: a text of short lines can more than double.
    std::size_t bytes = result.size();
    if (lineEnd_.size() > Globals::cr.size())
        bytes += static_cast<std::size_t>(std::count(result.begin(), result.end(), Globals::cr[0])) *
                 (lineEnd_.size() - Globals::cr.size());
    std::string out;
    out.reserve(bytes);
    std::size_t i = 0;
    for (std::size_t p = result.find(Globals::cr); p != std::string::npos; p = result.find(Globals::cr, i)) {
        out.append(result, i, p - i);
        out.append(lineEnd_);
        i = p + Globals::cr.size();
    }
    out.append(result, i);
    return out;
}

std::string RunFilterOnText(TextFilter& filter, std::string_view text)
{
    if (filter.takesLineFeeds() && LineEndRun::HoldsLineFeedsOnly(text)) return filter.runOnLineFeeds(text).text;
    LineEndRun run;
    const std::string engineText = run.enter(text);
    FilterOutput output = filter.run(engineText);
    return run.leave(std::move(output.text), output.ownLineEnds);
}
