// The session's load: the windows of the settings, each key held to its
// range, and the texts in files of their own read back and checked, up to
// what a session restores.

#include "prefs/core/SavedSession.h"

#include "prefs/core/SessionTextFiles.h"
#include "prefs/core/SessionWindowKeys.h"

#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/SetAside.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
using namespace SessionWindowKeys;
using SettingsTable::Mend;
using SettingsTable::SettingMend;
using SessionTextFiles::TextFromFile;

const std::string& app = CFPreferencesMBS::kCurrentApplication;

// How a warning about windows that open empty begins: their count and the
// first five titles, up to the closing parenthesis.
std::string OpenEmptyText(const std::vector<std::string>& titles)
{
    std::string text = titles.size() == 1 ? "1 window of the last session opens empty ("
                                          : std::to_string(titles.size()) + " windows of the last session open empty (";
    constexpr std::size_t kNamed = 5;
    for (std::size_t i = 0; i < titles.size() && i < kNamed; ++i)
        text += (i == 0 ? "\"" : ", \"") + titles[i] + "\"";
    if (titles.size() > kNamed)
        text += " and " + std::to_string(titles.size() - kNamed) + " more";
    return text + ")";
}

// The one warning for the windows whose text a restore leaves out.
std::string LeftOutWarning(const std::vector<std::string>& titles, std::size_t namedTwice, std::size_t pastTheBound,
                           std::uint64_t bound)
{
    const bool one = titles.size() == 1;
    std::string text = OpenEmptyText(titles) + ": the settings file ";
    const bool both = namedTwice > 0 && pastTheBound > 0;
    const std::string them = one ? "it" : "them";
    if (namedTwice > 0)
        text += "names for " + (both ? std::to_string(namedTwice) + " of them" : them)
                + " a text file that an earlier window takes, which is damage";
    if (both)
        text += ", and ";
    if (pastTheBound > 0)
        text += "gives " + (both ? std::to_string(pastTheBound) + " of them" : them)
                + " texts that other windows hold too, past the " + CFPreferencesMBS::SizeText(bound)
                + " of texts that a session restores";
    return text + ".";
}

// The one warning for the windows whose texts stay in their files.
std::string StayInFilesWarning(const std::vector<std::string>& titles, std::uint64_t bound)
{
    const bool one = titles.size() == 1;
    return OpenEmptyText(titles)
           + (one ? ": its text, in a file of its own beside the settings file, would pass the "
                  : ": their texts, in files of their own beside the settings file, would pass the ")
           + CFPreferencesMBS::SizeText(bound) + " of texts that a session restores. "
           + (one ? "The file stays for the next start as long as the window's text is left as it is."
                  : "The files stay for the next start as long as these windows' texts are left as they are.");
}


// One read of the session, window after window, with what it tells the user
// once it is done.
class SessionRead
{
public:
    SessionRead(const CFPreferencesMBS& prefs, std::int32_t mode, std::vector<SettingMend>* mends)
        : prefs_(prefs), mode_(mode), mends_(mends), folder_(SessionTextFiles::Folder(prefs)),
          bound_(prefs.SizeLimit())
    {
    }

    SavedSession Run();

private:
    void Note(const std::string& key, Mend m);
    void ReadFirstWindow();
    void ReadOpenDocuments();
    void ReadOrder();
    void TakeText(std::size_t index, const TextFileRecord& record, const std::string& where);
    void HoldToTheBound(SessionWindow& w, const std::string& where);
    void ReadTextFile(SessionWindow& w, const TextFileRecord& record, const std::string& where);
    void LeaveInItsFile(SessionWindow& w, const std::string& name, std::uint64_t length, const std::string& digest,
                        const std::string& where);
    void Tell(const SessionWindow& w, const fs::path& file, const std::string& where, TextFromFile::Outcome outcome,
              const std::string& why);
    std::string Keep(const fs::path& file);

    const CFPreferencesMBS& prefs_;
    const std::int32_t mode_;
    std::vector<SettingMend>* const mends_;
    const fs::path folder_;
    SavedSession session_;
    std::vector<std::string> warnings_;
    std::string tooMany_;
    // The windows whose text is left out (a text file that another window
    // takes already, or a text past what a session restores): one warning
    // for all of them.
    std::vector<std::string> leftOut_;
    std::size_t namedTwice_ = 0;
    std::size_t pastTheBound_ = 0;
    // The texts' files the windows read so far name.
    std::set<std::string> taken_;
    // The texts of a session come back together up to what the settings
    // file may hold, those in files of their own included: a session of
    // more (many texts in files, or one text that the file gives to many
    // windows, which the format shares) would take several times that in
    // memory, and be written again at the next save.
    const std::uint64_t bound_;
    std::uint64_t restored_ = 0;
    // What each text of the settings file takes there, by its string.
    std::unordered_map<const std::string*, std::uint64_t> stored_;
    // The windows whose texts stay in their files, past the bound.
    std::vector<std::string> stayInFiles_;
    // The windows whose text is in a file of its own, read once the texts
    // of the settings file are counted.
    struct FromFile
    {
        std::size_t window;
        TextFileRecord record;
        std::string where;
    };
    std::vector<FromFile> fromFiles_;
};

void SessionRead::Note(const std::string& key, Mend m)
{
    if (mends_)
        mends_->push_back({key, m});
}

SavedSession SessionRead::Run()
{
    ReadFirstWindow();
    ReadOpenDocuments();
    // The texts of the settings file first: they are in memory already, and
    // those held once take no more than the file; the texts' own files then
    // come back in the room left.
    for (const FromFile& f : fromFiles_)
        ReadTextFile(session_.windows[f.window], f.record, f.where);
    if (!tooMany_.empty())
        warnings_.insert(warnings_.begin(), tooMany_);
    if (!leftOut_.empty())
        warnings_.push_back(LeftOutWarning(leftOut_, namedTwice_, pastTheBound_, bound_));
    if (!stayInFiles_.empty())
        warnings_.push_back(StayInFilesWarning(stayInFiles_, bound_));
    ReadOrder();
    for (const std::string& w : warnings_)
        session_.warning += (session_.warning.empty() ? "" : "\n") + w;
    return std::move(session_);
}

void SessionRead::ReadFirstWindow()
{
    SessionWindow& first = session_.windows.emplace_back();
    // The first window saved at a place left of the screen's edge, or on it,
    // opens where a new one would: its geometry, toolbar, tab, selection and
    // scroll position are not read at all (its splitter, text and title are).
    ReadKey(first, kWindowKeys.front(), prefs_.CopyAppValue(std::string(kWindowKeys.front().key), app),
            std::string(), mends_);
    const bool defaultPlace = first.MainWDLeft <= 0;
    if (defaultPlace)
        first = SessionWindow{};
    for (const WindowKey& k : kWindowKeys) {
        if (k.key == kWindowKeys.front().key || (k.key == kTextKey && mode_ != 0))
            continue;
        if (defaultPlace && !IsKeptAtTheDefaultPlace(k.key))
            continue;
        ReadKey(first, k, prefs_.CopyAppValue(std::string(k.key), app), std::string(), mends_);
    }
    if (mode_ == 0)
        TakeText(0, RecordIn([&](const std::string& key) { return prefs_.CopyAppValue(key, app); }), std::string());
    session_.firstWindowTakesClipboard = mode_ == 2;
}

void SessionRead::ReadOpenDocuments()
{
    const PrefRef documents = prefs_.CopyAppValue(kOpenDocuments, app);
    if (!documents)
        return Note(kOpenDocuments, Mend::Absent);
    if (documents->kind() != PrefValue::Kind::Array)
        return Note(kOpenDocuments, Mend::WrongKind);
    const PrefValue::Array& items = documents->arrayValue();
    std::size_t named = 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string where = kOpenDocuments + "/" + std::to_string(i);
        if (!items[i] || items[i]->kind() != PrefValue::Kind::Dictionary) {
            Note(where, Mend::WrongKind);
            continue;
        }
        if (++named > SavedSession::maxWindows)
            continue;
        SessionWindow& w = session_.windows.emplace_back();
        for (const WindowKey& k : kWindowKeys)
            ReadKey(w, k, items[i]->item(std::string(k.key)), where + "/", mends_);
        TakeText(session_.windows.size() - 1, RecordIn([&](const std::string& key) { return items[i]->item(key); }),
                 where + "/");
    }
    if (named > SavedSession::maxWindows)
        tooMany_ = "The last session has " + std::to_string(named) + " document windows: the first "
                   + std::to_string(SavedSession::maxWindows) + " are restored, the others left out.";
}

void SessionRead::ReadOrder()
{
    const PrefRef order = prefs_.CopyAppValue(kOrderOpenDocuments, app);
    if (!order)
        return Note(kOrderOpenDocuments, Mend::Absent);
    if (order->kind() != PrefValue::Kind::Array)
        return Note(kOrderOpenDocuments, Mend::WrongKind);
    const PrefValue::Array& items = order->arrayValue();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i] || !items[i]->isString()) {
            Note(kOrderOpenDocuments + "/" + std::to_string(i), Mend::WrongKind);
            continue;
        }
        session_.order.push_back(items[i]->stringValue());
    }
}

// A text of the settings file is counted at once; one in a file of its own
// is read once all of those are.
void SessionRead::TakeText(std::size_t index, const TextFileRecord& record, const std::string& where)
{
    SessionWindow& w = session_.windows[index];
    if (!record.name) {
        HoldToTheBound(w, where);
        return;
    }
    w.MainWDLastTextModified.clear();
    fromFiles_.push_back({index, record, where});
}

void SessionRead::HoldToTheBound(SessionWindow& w, const std::string& where)
{
    const std::shared_ptr<const std::string>& text = w.MainWDLastTextModified.Shared();
    if (!text || text->empty())
        return;
    auto [size, fresh] = stored_.try_emplace(text.get(), 0);
    if (fresh)
        size->second = BinaryPlist::StringSize(*text);
    if (size->second > bound_ - restored_) {
        w.MainWDLastTextModified.clear();
        Note(where + std::string(kTextKey), Mend::OutOfRange);
        ++pastTheBound_;
        leftOut_.push_back(w.MainWDTitle);
        return;
    }
    restored_ += size->second;
}

// A text kept in its own file, read back and checked against its record; a
// file that cannot be read or is not the text saved leaves the window empty,
// and the user is told where the file is.
void SessionRead::ReadTextFile(SessionWindow& w, const TextFileRecord& record, const std::string& where)
{
    if (!record.name->isString() || !SessionTextFiles::IsName(record.name->stringValue())) {
        Note(where + kTextFileKey, Mend::WrongKind);
        warnings_.push_back("The text of the window \"" + w.MainWDTitle
                            + "\" could not be read back (the settings name no text file of the program): the "
                              "window opens empty.");
        return;
    }
    const std::string& name = record.name->stringValue();
    // Each file holds one window's text: named again, it is damage, and read
    // again it would hold the same text once more in memory.
    if (!taken_.insert(name).second) {
        Note(where + kTextFileKey, Mend::OutOfRange);
        ++namedTwice_;
        leftOut_.push_back(w.MainWDTitle);
        return;
    }
    const std::optional<std::uint64_t> length = RecordedLength(record.length);
    const std::string digest = RecordedDigest(record.digest);
    if (length && *length > bound_ - restored_)
        return LeaveInItsFile(w, name, *length, digest, where);
    const fs::path file = folder_ / name;
    std::optional<SessionTextFiles::FileId> asItIs;
    TextFromFile read = SessionTextFiles::Read(file, length, digest, asItIs);
    if (read.outcome != TextFromFile::Outcome::Text)
        return Tell(w, file, where, read.outcome, read.why);
    restored_ += read.text.size();
    // This very text, unchanged, keeps this file at the next save.
    if (asItIs)
        SessionTextFiles::Remember({folder_, name, read.text.size(), digest, *asItIs, read.text.Shared()});
    w.MainWDLastTextModified = std::move(read.text);
}

// Past the bound the text stays in its file, unread, and the session keeps
// naming it: the next start, with fewer texts, reads it. The file is held
// meanwhile, so that no other start removes it.
void SessionRead::LeaveInItsFile(SessionWindow& w, const std::string& name, std::uint64_t length,
                                 const std::string& digest, const std::string& where)
{
    const fs::path file = folder_ / name;
    SessionTextFiles::OpenedTextFile opened = SessionTextFiles::Open(file, length);
    // No descriptor left to hold it with (a session of hundreds of such
    // windows): named all the same, as it stands.
    const bool noDescriptor = opened.error == EMFILE || opened.error == ENFILE;
    if (opened.outcome == TextFromFile::Outcome::Text && static_cast<std::uint64_t>(opened.info.st_size) != length)
        return Tell(w, file, where, TextFromFile::Outcome::NotTheText,
                    "it holds " + std::to_string(opened.info.st_size) + " of the " + std::to_string(length)
                        + " bytes saved");
    if (opened.outcome != TextFromFile::Outcome::Text && !noDescriptor)
        return Tell(w, file, where, opened.outcome, opened.why);
    std::shared_ptr<const HeldTextFile> held =
        noDescriptor ? nullptr : SessionTextFiles::Hold(std::move(opened.fd), file);
    if (!held && !noDescriptor)
        return Tell(w, file, where, TextFromFile::Outcome::NoFile, file.string() + " is missing");
    Note(where + kTextFileKey, Mend::OutOfRange);
    w.MainWDLastTextModified = SessionText::InFile({name, length, digest, std::move(held)});
    stayInFiles_.push_back(w.MainWDTitle);
}

// Why the window's text could not be taken from `file`, for the user, and
// where the file is kept.
void SessionRead::Tell(const SessionWindow& w, const fs::path& file, const std::string& where,
                       TextFromFile::Outcome outcome, const std::string& why)
{
    const std::string window = "The text of the window \"" + w.MainWDTitle + "\"";
    switch (outcome) {
    case TextFromFile::Outcome::Text: break;
    case TextFromFile::Outcome::NoFile:
        Note(where + kTextFileKey, Mend::Absent);
        warnings_.push_back(window + " could not be read back (" + why + "): the window opens empty.");
        break;
    case TextFromFile::Outcome::Unreadable:
        Note(where + kTextFileKey, Mend::Absent);
        warnings_.push_back(window + " could not be read back (" + why + "): the window opens empty, and "
                            + Keep(file) + ".");
        break;
    case TextFromFile::Outcome::NotTheText:
        Note(where + kTextFileKey, Mend::WrongKind);
        warnings_.push_back(window + " in " + file.string() + " is not the one saved (" + why
                            + "): the window opens empty, and " + Keep(file) + ".");
        break;
    case TextFromFile::Outcome::NotOurs:
        Note(where + kTextFileKey, Mend::WrongKind);
        warnings_.push_back(window + " is not read from " + file.string() + ", which is no file of the program's ("
                            + why + "): the window opens empty, and " + Keep(file) + ".");
        break;
    case TextFromFile::Outcome::Unvouched:
        Note(where + kTextFileKey, Mend::WrongKind);
        warnings_.push_back(window + " in " + file.string() + " cannot be told from a file cut short or changed ("
                            + why + "): the window opens empty, and " + Keep(file) + ".");
        break;
    }
}

// A file that is there but cannot be taken for its text is kept for the user
// where no save removes it: aside, like a damaged settings file, or where it
// is, when it cannot be moved.
std::string SessionRead::Keep(const fs::path& file)
{
    const SetAside::Result aside = SetAside::Move(file);
    if (aside)
        return "the file is kept as " + aside.aside.string();
    prefs_.KeepFile(app, file.filename().string());
    return "the file stays where it is (" + aside.error + ")";
}

} // namespace

SavedSession SavedSession::Read(const CFPreferencesMBS& prefs, std::int32_t mode, std::vector<SettingMend>* mends)
{
    Attach(prefs);
    return SessionRead(prefs, mode, mends).Run();
}
