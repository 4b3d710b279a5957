/*
 * Carries windows found in another stored session along with this one's, so that a merge brings
 * their texts into the merged dictionary. Windows are matched by text, not by title, since titles
 * can repeat and are renumbered here. MergeSession reads the carried set from kept, has TakeIn
 * work out the new set, drops documents that are no longer carried, appends the new ones under
 * free titles from Retitle, and stores the set in kept for the next merge. StillCarried is a
 * separate, smaller step that lets go of windows whose text is now among the own ones.
 */
#include "prefs/core/CarriedWindows.h"

#include "prefs/core/SessionTextFiles.h"
#include "prefs/core/SessionWindowKeys.h"

#include "engine/strings/CaseFold.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace CarriedWindows {

using namespace SessionWindowKeys;

namespace {

// Whether two texts of sessions are the same text: the same bytes, the same
// file, or a file whose record vouches for the other's bytes (its length and
// MD5).
class SameTexts
{
public:
    bool operator()(const SessionText& a, const SessionText& b)
    {
        const SessionTextFile* inA = a.File();
        const SessionTextFile* inB = b.File();
        if (!inA && !inB)
            return a.str() == b.str();
        // The same name settles it; otherwise length and digest must both be there and agree. Two
        // records with different names and no digest count as different.
        if (inA && inB)
            return inA->name == inB->name
                   || (inA->length && inA->length == inB->length && !inA->digest.empty()
                       && inA->digest == inB->digest);
        // One text is in a file, the other in memory. The length is compared first, so the digest
        // of the text in memory is needed only when the lengths agree and the file has one
        // recorded.
        const SessionTextFile& file = inA ? *inA : *inB;
        const std::string& text = inA ? b.str() : a.str();
        return file.length == text.size() && !file.digest.empty() && digestOf(text) == file.digest;
    }

private:
    const std::string& digestOf(const std::string& text)
    {
        auto [it, fresh] = digests_.try_emplace(&text);
        if (fresh)
            it->second = SessionTextFiles::HexDigest(text);
        return it->second;
    }
    std::unordered_map<const std::string*, std::string> digests_;
};

bool HeldBy(SameTexts& same, const SessionText& text, const std::vector<SessionWindow>& windows)
{
    return std::any_of(windows.begin(), windows.end(),
                       [&](const SessionWindow& w) { return same(text, w.MainWDLastTextModified); });
}

bool HeldBy(SameTexts& same, const SessionText& text, const std::vector<const SessionText*>& texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const SessionText* t) { return same(text, *t); });
}

} // namespace

Carried CarriedIn(const PrefRef& windows, const PrefRef& order)
{
    return {StoredWindows(windows), TitlesIn(order)};
}

Carried CarriedIn(const PrefValue::Dictionary& kept)
{
    return CarriedIn(At(kept, kCarriedWindows), At(kept, kCarriedOrder));
}

void KeepCarried(PrefValue::Dictionary& kept, const Carried& carried)
{
    PrefValue::Array windows;
    for (const SessionWindow& w : carried.windows)
        windows.push_back(WindowDictionary(PlaceOf(w), true));
    kept[kCarriedWindows] = PrefValue::MakeArray(std::move(windows));
    kept[kCarriedOrder] = TitlesArray(carried.order);
}

// Only windows in theirs can be carried, so one that vanished there drops out here. A text known
// from base is skipped unless it was already being carried. With A and B in base, B carried
// before, and A, B and C in theirs, none of them own, A is skipped, B stays and C is taken in. A
// window with an empty text is not carried.
Carried TakeIn(const PrefValue::Dictionary& theirs, const PrefValue::Dictionary& base, const Carried& before,
               const std::vector<const SessionText*>& own)
{
    const std::vector<SessionWindow> known = WindowsIn(base);
    SameTexts same;
    Carried carried;
    for (SessionWindow& w : WindowsIn(theirs)) {
        const SessionText& text = w.MainWDLastTextModified;
        if (text.empty() || HeldBy(same, text, own)
            || (HeldBy(same, text, known) && !HeldBy(same, text, before.windows)))
            continue;
        carried.windows.push_back(std::move(w));
    }
    // Their stacking order, each window at the place of its title.
    std::vector<bool> listed(carried.windows.size(), false);
    // A flag in listed keeps a window from entering the order twice when a title repeats. A window
    // whose title the order lacks is still carried, but gets no place in it.
    for (const std::string& title : TitlesIn(At(theirs, kOrderOpenDocuments)))
        for (std::size_t j = 0; j < carried.windows.size(); ++j)
            if (!listed[j] && CaseFold::Equal(carried.windows[j].MainWDTitle, title)) {
                listed[j] = true;
                carried.order.push_back(carried.windows[j].MainWDTitle);
            }
    return carried;
}

Carried StillCarried(const Carried& before, const std::vector<const SessionText*>& own)
{
    SameTexts same;
    Carried carried;
    std::vector<std::string> gone;
    for (const SessionWindow& w : before.windows)
        if (HeldBy(same, w.MainWDLastTextModified, own))
            gone.push_back(w.MainWDTitle);
        else
            carried.windows.push_back(w);
    for (const std::string& title : before.order)
        if (std::none_of(gone.begin(), gone.end(), [&](const std::string& g) { return CaseFold::Equal(g, title); }))
            carried.order.push_back(title);
    return carried;
}

// Earlier windows win: the first with a free title keeps it, and a later one with the same title,
// case aside, gets a number.
void Retitle(Carried& carried, const std::vector<std::string>& titlesTaken)
{
    std::unordered_set<std::string, CaseFold::Hasher, CaseFold::Equals> taken(titlesTaken.begin(),
                                                                              titlesTaken.end());
    // Old titles by position, because carried.order still names the windows by them when it is
    // rebuilt with the new ones.
    std::vector<std::string> before;
    for (SessionWindow& w : carried.windows) {
        before.push_back(w.MainWDTitle);
        if (taken.insert(w.MainWDTitle).second)
            continue;
        // If "Notes 3" is taken, it is cut to "Notes" and tried as "Notes 1", "Notes 2" and so on
        // until one is free. A title of digits alone leaves nothing, so the default title of a
        // SessionWindow is numbered instead.
        std::string design = w.MainWDTitle;
        while (!design.empty() && design.back() >= '0' && design.back() <= '9')
            design.pop_back();
        while (!design.empty() && design.back() == ' ')
            design.pop_back();
        if (design.empty())
            design = SessionWindow{}.MainWDTitle;
        std::string title;
        for (std::size_t n = 1;; ++n)
            if (title = design + " " + std::to_string(n); !taken.contains(title))
                break;
        taken.insert(title);
        w.MainWDTitle = std::move(title);
    }
    std::vector<std::string> order;
    std::vector<bool> listed(carried.windows.size(), false);
    for (const std::string& title : carried.order)
        for (std::size_t j = 0; j < carried.windows.size(); ++j)
            if (!listed[j] && CaseFold::Equal(before[j], title)) {
                listed[j] = true;
                order.push_back(carried.windows[j].MainWDTitle);
            }
    carried.order = std::move(order);
}

// kept is both input and output: the earlier carried set has to be read from it before the new one
// replaces it at the end.
void MergeSession(PrefValue::Dictionary& merged, const PrefValue::Dictionary& ours,
                  const PrefValue::Dictionary& base, const PrefValue::Dictionary& theirs, PrefValue::Dictionary& kept,
                  bool theirsFirst)
{
    // A session key that ours lacks is erased, so an old value does not linger in merged.
    for (const std::string& key : SessionKeys())
        if (PrefRef value = At(ours, key))
            merged[key] = std::move(value);
        else
            merged.erase(key);
    SameTexts same;
    const Carried before = CarriedIn(kept);
    const std::vector<SessionWindow> written = WindowsIn(ours);
    // Points into written, which must stay unchanged while own is in use. Windows carried earlier
    // are also in ours, so they are left out here.
    std::vector<const SessionText*> own;
    for (const SessionWindow& w : written)
        if (!HeldBy(same, w.MainWDLastTextModified, before.windows))
            own.push_back(&w.MainWDLastTextModified);
    Carried now = TakeIn(theirs, base, before, own);

    // The windows of "OpenDocuments" that were carried and are no longer.
    std::vector<std::string> order = TitlesIn(At(ours, kOrderOpenDocuments));
    PrefValue::Array documents;
    if (const PrefRef array = At(ours, kOpenDocuments); array && array->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : array->arrayValue()) {
            const std::optional<SessionWindow> one = StoredWindow(d);
            if (one && HeldBy(same, one->MainWDLastTextModified, before.windows)
                && !HeldBy(same, one->MainWDLastTextModified, now.windows)) {
                std::erase_if(order, [&](const std::string& t) { return CaseFold::Equal(t, one->MainWDTitle); });
                continue;
            }
            documents.push_back(d);
        }
    // The windows newly carried.
    Carried added;
    for (const SessionWindow& w : now.windows)
        if (!HeldBy(same, w.MainWDLastTextModified, written))
            added.windows.push_back(w);
    for (const std::string& title : now.order)
        if (std::any_of(added.windows.begin(), added.windows.end(),
                        [&](const SessionWindow& w) { return CaseFold::Equal(w.MainWDTitle, title); }))
            added.order.push_back(title);
    std::vector<std::string> taken = order;
    for (const SessionWindow& w : written)
        taken.push_back(w.MainWDTitle);
    // Only the copies in added are renamed; now goes into kept with the titles that theirs gave.
    Retitle(added, taken);
    for (const SessionWindow& w : added.windows)
        documents.push_back(WindowDictionary(PlaceOf(w), true));
    order.insert(theirsFirst ? order.begin() : order.end(), added.order.begin(), added.order.end());
    merged[kOpenDocuments] = PrefValue::MakeArray(std::move(documents));
    merged[kOrderOpenDocuments] = TitlesArray(order);
    KeepCarried(kept, now);
}

} // namespace CarriedWindows
