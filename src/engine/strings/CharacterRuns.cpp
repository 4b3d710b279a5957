/*
 * Answers run-end queries from a ring of recent runs, and runs the expression only when no kept
 * run covers the position.
 */
#include "engine/strings/CharacterRuns.h"

#include <algorithm>

std::size_t CharacterRuns::End(std::string_view text, std::size_t at)
{
    if (text.data() != textData_ || text.size() != textSize_) {
        Forget();
        textData_ = text.data();
        textSize_ = text.size();
    }
    for (int k = 0; k < used_; ++k)
        if (start_[k] <= at && at < end_[k]) return end_[k];
    std::size_t end = at;
    if (!run_.MatchAt(text, at, end)) return at;
    start_[next_] = at;
    end_[next_] = end;
    next_ = (next_ + 1) % kSlots;
    // Once next_ wraps to 0, used_ becomes 4 and stays there.
    used_ = std::max(used_, next_ == 0 ? kSlots : next_);
    return end;
}
