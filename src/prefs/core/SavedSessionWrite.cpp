// The session's save: its windows into the domain, the largest texts into
// files of their own, then the settings file.

#include "prefs/core/SavedSession.h"

#include "prefs/core/CarriedWindows.h"
#include "prefs/core/SessionTextFiles.h"
#include "prefs/core/SessionWindowKeys.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/XdgFolders.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace SessionWindowKeys;
using CarriedWindows::Carried;
using SessionTextFiles::KnownTextFile;

const std::string& app = CFPreferencesMBS::kCurrentApplication;

// Writes the session keys, the texts left out unless `withTexts`. The first
// window goes to the top level when `firstAtTopLevel`; else the top-level
// window keys stay as they are.
void PutSession(CFPreferencesMBS& prefs, const std::vector<Placed>& placed, const std::vector<std::string>& order,
                bool withTexts, bool firstAtTopLevel)
{
    PrefValue::Array dictionaries;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (i != 0 || !firstAtTopLevel) {
            dictionaries.push_back(WindowDictionary(p, withTexts));
            continue;
        }
        for (const WindowKey& k : kWindowKeys)
            prefs.SetAppValue(std::string(k.key), k.key == kTextKey ? TextOf(p, withTexts) : ToPref(*p.window, k),
                              app);
        for (auto& [key, value] : TextFileRecordOf(p, withTexts))
            prefs.SetAppValue(*key, std::move(value), app);
    }
    prefs.SetAppValue(kOrderOpenDocuments, TitlesArray(order), app);
    prefs.SetAppValue(kOpenDocuments, PrefValue::MakeArray(std::move(dictionaries)), app);
}

// Which texts leave the domain so that its file stays within the limit: the
// largest first, until the rest fits in `room` bytes. A text that stays in
// its file is in none of them.
std::vector<std::size_t> TextsThatDoNotFit(const std::vector<Placed>& placed, std::uint64_t room)
{
    // Mostly there is room for twice every text's bytes, more than any text
    // takes in the file: no need to look at their characters.
    std::uint64_t most = 0;
    for (const Placed& p : placed)
        most += BinaryPlist::StringSize({}) + 2 * p.window->MainWDLastTextModified.size();
    if (most <= room)
        return {};
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const Placed& p : placed)
        total += sizes.emplace_back(BinaryPlist::StringSize(p.window->MainWDLastTextModified));
    std::vector<std::size_t> largest;
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (!placed[i].Held())
            largest.push_back(i);
    std::stable_sort(largest.begin(), largest.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<std::size_t> out;
    for (std::size_t i : largest) {
        if (total <= room)
            break;
        total -= sizes[i];
        out.push_back(i);
    }
    return out;
}

// One write of the session, under the settings store's write lock: where
// each window goes, the texts' files it writes, and what it takes back when
// it fails.
class SessionWrite
{
public:
    // The session's keys and the windows carried as the domain holds them
    // now, put back when the write fails on its way (memory running out):
    // the domain then names no file that the failure removes.
    explicit SessionWrite(CFPreferencesMBS& prefs)
        : prefs_(prefs), folder_(SessionTextFiles::Folder(prefs)),
          carriedBefore_(CarriedWindows::CarriedIn(prefs.CopyKeptValue(CarriedWindows::kCarriedWindows, app),
                                                   prefs.CopyKeptValue(CarriedWindows::kCarriedOrder, app)))
    {
        for (const std::string& key : SessionKeys())
            before_.emplace_back(key, prefs.CopyAppValue(key, app));
    }

    // The windows to write: this start's own in mode 0, and those of other
    // starts, taken in from a newer file or carried since an earlier write.
    void Place(const SavedSession& session, std::int32_t mode, const std::optional<CFPreferencesMBS::Newer>& newer);
    // Writes the texts' files and the domain, then `commit` the settings file.
    SavedSession::WriteResult Finish(const std::function<std::string()>& commit);
    // Nothing of this write stays: neither its files nor the domain's naming
    // them. Done with what is at hand, memory being short.
    void TakeBack() noexcept;

private:
    void Keep(const Carried& carried);
    bool RewriteGoneFiles(std::string& error);
    bool MoveOutTexts(std::uint64_t room, std::string& error);
    SavedSession::WriteResult Withdraw(std::string error);

    CFPreferencesMBS& prefs_;
    const fs::path folder_;
    const Carried carriedBefore_;
    std::vector<std::pair<std::string, PrefRef>> before_;
    Carried carried_;
    bool firstAtTopLevel_ = false;
    std::vector<Placed> placed_;
    // The stacking order written, front first.
    std::vector<std::string> written_;
    // The texts' files this write made, and those it names.
    std::vector<fs::path> made_;
    std::set<std::string> taken_;
};

void SessionWrite::Keep(const Carried& carried)
{
    PrefValue::Dictionary kept;
    CarriedWindows::KeepCarried(kept, carried);
    for (auto& [key, value] : kept)
        prefs_.SetKeptValue(key, std::move(value), app);
}

void SessionWrite::Place(const SavedSession& session, std::int32_t mode,
                         const std::optional<CFPreferencesMBS::Newer>& newer)
{
    firstAtTopLevel_ = mode == 0;
    if (mode == 0) {
        static const SessionWindow kNoWindow;
        placed_.push_back(PlaceOf(session.windows.empty() ? kNoWindow : session.windows.front()));
        for (std::size_t i = 1; i < session.windows.size(); ++i)
            if (!session.windows[i].MainWDLastTextModified.empty())
                placed_.push_back(PlaceOf(session.windows[i]));
    }
    std::vector<const SessionText*> own;
    std::vector<std::string> titles = session.order;
    for (const Placed& p : placed_) {
        own.push_back(&p.window->MainWDLastTextModified);
        titles.push_back(p.window->MainWDTitle);
    }
    carried_ = newer ? CarriedWindows::TakeIn(newer->theirs, newer->base, carriedBefore_, own)
                     : CarriedWindows::StillCarried(carriedBefore_, own);
    CarriedWindows::Retitle(carried_, titles);
    const bool theirsFirst = prefs_.NewerFileFirst();
    std::vector<Placed> theirs;
    for (const SessionWindow& w : carried_.windows)
        theirs.push_back(PlaceOf(w));
    placed_.insert(theirsFirst ? placed_.begin() : placed_.end(), theirs.begin(), theirs.end());
    written_ = session.order;
    written_.insert(theirsFirst ? written_.begin() : written_.end(), carried_.order.begin(), carried_.order.end());
    // Known to the settings store's own merge inside the write, which then
    // has nothing to add.
    Keep(carried_);
}

SavedSession::WriteResult SessionWrite::Finish(const std::function<std::string()>& commit)
{
    // First without the texts: what everything else in the file takes.
    // Each text that moves out adds its file's name to the window.
    PutSession(prefs_, placed_, written_, false, firstAtTopLevel_);
    constexpr std::uint64_t kFileNameRoom = 256;
    const std::uint64_t others = prefs_.FileSizeBound(app) + kFileNameRoom * placed_.size();
    const std::uint64_t limit = prefs_.SizeLimit();
    const std::uint64_t room = limit > others ? limit - others : 0;
    std::string folderError;
    XdgFolders::CreateFolders(folder_, folderError);
    // The texts' files this write names: each holds one window's text.
    for (const Placed& p : placed_)
        if (p.Held())
            taken_.insert(p.textFile);
    if (std::string error; !RewriteGoneFiles(error) || !MoveOutTexts(room, error))
        return Withdraw(std::move(error));
    PutSession(prefs_, placed_, written_, true, firstAtTopLevel_);
    if (commit)
        if (std::string error = commit(); !error.empty())
            return Withdraw(std::move(error));
    Keep(carried_);
    return {};
}

// A text that stays in its file, gone since (removed by hand, or by a
// version of the program that did not leave held files alone): its text is
// written anew from the file this start holds open, once.
bool SessionWrite::RewriteGoneFiles(std::string& error)
{
    for (Placed& p : placed_) {
        const SessionTextFile* held = p.Held();
        if (!held || !held->held || !held->length || held->held->NamedAs(folder_ / held->name))
            continue;
        const auto same = [&](const KnownTextFile& k) { return !k.digest.empty() && k.digest == held->digest; };
        if (const std::optional<KnownTextFile> known =
                SessionTextFiles::KnownOf(folder_, *held->length, same, taken_)) {
            p.textFile = known->name;
            taken_.insert(known->name);
            continue;
        }
        std::string name, why;
        if (!SessionTextFiles::Write(folder_, SessionTextFiles::CopyOf(*held->held, *held->length), made_, name,
                                     why)) {
            error = std::move(why);
            return false;
        }
        p.textFile = name;
        taken_.insert(name);
        if (const std::optional<SessionTextFiles::FileId> id = SessionTextFiles::IdAt(folder_ / name))
            SessionTextFiles::Remember({folder_, name, *held->length, held->digest, *id, {}});
    }
    return true;
}

// The texts that do not fit in `room` go to files of their own, each to the
// file that holds it already, when one does, unchanged.
bool SessionWrite::MoveOutTexts(std::uint64_t room, std::string& error)
{
    for (std::size_t i : TextsThatDoNotFit(placed_, room)) {
        const SessionText& text = placed_[i].window->MainWDLastTextModified;
        // Worked out once, and only when needed.
        std::string digest;
        const auto digestOf = [&]() -> const std::string& {
            if (digest.empty())
                digest = SessionTextFiles::HexDigest(text.str());
            return digest;
        };
        // The very text of a file this process read or wrote, which has
        // not changed since: the file stays as it is.
        const auto same = [&](const KnownTextFile& k) {
            const std::shared_ptr<const std::string> known = k.text.lock();
            return (known && known == text.Shared()) || (!k.digest.empty() && k.digest == digestOf());
        };
        if (const std::optional<KnownTextFile> known = SessionTextFiles::KnownOf(folder_, text.size(), same, taken_)) {
            placed_[i].textFile = known->name;
            placed_[i].textDigest = known->digest.empty() ? digestOf() : known->digest;
            taken_.insert(known->name);
            continue;
        }
        const std::string& bytes = text.str();
        std::string name, why;
        if (!SessionTextFiles::Write(folder_, [&bytes](const AtomicFile::Put& put) { return put(bytes); }, made_,
                                     name, why)) {
            error = std::move(why);
            return false;
        }
        placed_[i].textFile = name;
        placed_[i].textDigest = digestOf();
        taken_.insert(name);
        if (const std::optional<SessionTextFiles::FileId> id = SessionTextFiles::IdAt(folder_ / name))
            SessionTextFiles::Remember({folder_, name, text.size(), digestOf(), *id, text.Shared()});
    }
    return true;
}

// What this write made, taken back when it fails: the domain holds the
// whole session again (a later write of the settings file, a window's close
// writes it, then loses no text; one too large for the file is refused
// there, and the file stays as it is), and no file of this write is left
// that nothing names.
SavedSession::WriteResult SessionWrite::Withdraw(std::string error)
{
    for (Placed& p : placed_)
        p.textFile = p.Held() ? p.Held()->name : std::string();
    PutSession(prefs_, placed_, written_, true, firstAtTopLevel_);
    std::string ignored;
    for (const fs::path& file : made_)
        AtomicFile::Remove(file, ignored);
    made_.clear();
    Keep(carriedBefore_);
    return {false, std::move(error)};
}

void SessionWrite::TakeBack() noexcept
{
    for (const fs::path& file : made_)
        ::unlink(file.c_str());
    for (auto& [key, value] : before_) {
        try {
            prefs_.SetAppValue(key, std::move(value), app);
        } catch (...) {
        }
    }
    try {
        Keep(carriedBefore_);
    } catch (...) {
    }
}

} // namespace

SavedSession::WriteResult SavedSession::Write(CFPreferencesMBS& prefs, std::int32_t mode,
                                              const std::function<std::string()>& commit) const
{
    // Another start of the program sharing the user's folders writes its
    // texts' files and its settings file as one too: never both at once,
    // and no file that one is writing is taken by the other for one that
    // nothing names.
    const CFPreferencesMBS::WriteLock writing = prefs.LockForWrite();
    if (!writing)
        return {false, "Could not write " + prefs.DomainFile(app).string() + ": " + writing.Error() + "."};
    Attach(prefs);
    // What that other start saved since this one read the settings file:
    // its windows that this session does not hold are written with it.
    std::optional<CFPreferencesMBS::Newer> newer;
    if (std::string error; !prefs.NewerFile(app, newer, error))
        return {false, std::move(error)};
    SessionWrite write(prefs);
    try {
        write.Place(*this, mode, newer);
        return write.Finish(commit);
    } catch (...) {
        write.TakeBack();
        throw;
    }
}
