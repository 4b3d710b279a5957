#include "prefs/core/SavedSession.h"

#include "prefs/core/CarriedWindows.h"
#include "prefs/core/SessionTextFiles.h"

#include "engine/strings/CaseFold.h"
#include "platform/core/CFPreferencesMBS.h"

#include <limits>
#include <unordered_map>

SessionText SessionText::InFile(SessionTextFile file)
{
    SessionText text;
    text.file_ = std::make_shared<const SessionTextFile>(std::move(file));
    return text;
}

const std::string& SessionText::str() const
{
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
}

void SavedSession::Attach(const CFPreferencesMBS& prefs)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    prefs.SetNamedFiles(app, &SavedSession::NamedTextFiles, &SessionTextFiles::IsName, &SessionTextFiles::NamesIn);
    prefs.SetMerge(app, &CarriedWindows::MergeSession);
}

std::vector<std::size_t> SavedSession::ShowOrder() const
{
    // The windows of each title, in creation order.
    std::unordered_map<std::string_view, std::vector<std::size_t>, CaseFold::Hasher, CaseFold::Equals> byTitle;
    for (std::size_t j = 0; j < windows.size(); ++j)
        byTitle[windows[j].MainWDTitle].push_back(j);
    // A window named twice takes the place of the title nearer the front.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> nearest(windows.size(), kNone);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (const auto it = byTitle.find(order[i]); it != byTitle.end())
            for (std::size_t j : it->second)
                if (nearest[j] == kNone)
                    nearest[j] = i;
    // From the last title to the first: the window of the first title is shown
    // last and ends in front.
    std::vector<std::size_t> shown;
    for (std::size_t i = order.size(); i-- > 0;)
        if (const auto it = byTitle.find(order[i]); it != byTitle.end())
            for (std::size_t j : it->second)
                if (nearest[j] == i)
                    shown.push_back(j);
    if (shown.empty() && !windows.empty())
        shown.push_back(0);
    return shown;
}
