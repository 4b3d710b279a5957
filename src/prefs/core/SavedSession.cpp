#include "prefs/core/SavedSession.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MD5.h"
#include "engine/strings/Utf8.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <unordered_map>
#include <variant>

namespace {

using SettingsTable::Mend;
using SettingsTable::SettingMend;

// The twelve window keys in the order in which they are written, each with
// its field; the ranges of the numbers are the settings table's.
struct WindowKey
{
    std::string_view key;
    std::variant<std::int32_t SessionWindow::*, bool SessionWindow::*, std::string SessionWindow::*,
                 SessionText SessionWindow::*>
        field;
};

constexpr std::array<WindowKey, 12> kWindowKeys = {{
    {"MainWDLeft", &SessionWindow::MainWDLeft},
    {"MainWDTop", &SessionWindow::MainWDTop},
    {"MainWDWidth", &SessionWindow::MainWDWidth},
    {"MainWDHeight", &SessionWindow::MainWDHeight},
    {"MainWDSplitter", &SessionWindow::MainWDSplitter},
    {"ToolbarVisible", &SessionWindow::ToolbarVisible},
    {"MainWDOptionsTab", &SessionWindow::MainWDOptionsTab},
    {"MainWDFieldSelStart", &SessionWindow::MainWDFieldSelStart},
    {"MainWDFieldSelLength", &SessionWindow::MainWDFieldSelLength},
    {"MainWDFieldScrollPos", &SessionWindow::MainWDFieldScrollPos},
    {"MainWDLastTextModified", &SessionWindow::MainWDLastTextModified},
    {"MainWDTitle", &SessionWindow::MainWDTitle},
}};

// Every number among them has its range in the settings table: one missing
// there fails to compile here rather than on a load.
static_assert([] {
    for (const WindowKey& k : kWindowKeys)
        if (std::holds_alternative<std::int32_t SessionWindow::*>(k.field))
            SettingsTable::WindowNumberRule(k.key);
    return true;
}());

constexpr std::string_view kTextKey = "MainWDLastTextModified";
// Beside the window keys: the file that holds the window's text instead, and
// what it takes to tell that file from one cut short or changed since: the
// text's length in bytes and its MD5 (lower-case hex). Records written before
// the last two existed still load, unchecked.
const std::string kTextFileKey = "MainWDLastTextModifiedFile";
const std::string kTextFileLengthKey = "MainWDLastTextModifiedFileLength";
const std::string kTextFileDigestKey = "MainWDLastTextModifiedFileMD5";
const std::string kOpenDocuments = "OpenDocuments";
const std::string kOrderOpenDocuments = "OrderOpenDocuments";

namespace fs = std::filesystem;

// The texts' own files: "com.korvia.Sivlo.text-" eight letters or digits
// ".txt", in the settings file's folder.
const std::string kTextFilePrefix = CFPreferencesMBS::kCurrentApplication + ".text-";
constexpr std::string_view kTextFileSuffix = ".txt";
constexpr std::size_t kTextFileLetters = 8;
constexpr std::string_view kTextFileAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

bool IsTextFileName(std::string_view name)
{
    if (name.size() != kTextFilePrefix.size() + kTextFileLetters + kTextFileSuffix.size()
        || !name.starts_with(kTextFilePrefix) || !name.ends_with(kTextFileSuffix))
        return false;
    const std::string_view letters = name.substr(kTextFilePrefix.size(), kTextFileLetters);
    return letters.find_first_not_of(kTextFileAlphabet) == std::string_view::npos;
}

fs::path Folder(const CFPreferencesMBS& prefs)
{
    return prefs.DomainFile(CFPreferencesMBS::kCurrentApplication).parent_path();
}

// A name no file in `folder` has.
std::string NewTextFileName(const fs::path& folder)
{
    static std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTextFileAlphabet.size() - 1);
    for (;;) {
        std::string name = kTextFilePrefix;
        for (std::size_t i = 0; i < kTextFileLetters; ++i)
            name += kTextFileAlphabet[pick(random)];
        name += kTextFileSuffix;
        // A folder that cannot be looked into cannot be written either: the
        // write says why.
        std::error_code ec;
        if (!fs::exists(folder / name, ec))
            return name;
    }
}

std::string HexDigest(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : MD5Digest(bytes)) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

// What a window's record says of its text's file.
struct TextFileRecord
{
    PrefRef name;
    PrefRef length;
    PrefRef digest;
};

// What a text's file gives back: the text, or why not. A file that is there
// but cannot be taken for the text is set aside by the caller.
struct TextFromFile
{
    enum class Outcome
    {
        Text,
        NoFile,     // the record names no file of ours, or it is missing
        Unreadable, // there, but it could not be read (permissions, I/O, memory)
        NotTheText, // it is not the text that was saved (cut short, changed)
    };
    Outcome outcome = Outcome::NoFile;
    SessionText text;
    std::string why;
};

TextFromFile ReadTextFile(const fs::path& file, const TextFileRecord& record)
{
    using Outcome = TextFromFile::Outcome;
    // Recorded by the program: anything else is no record, and checks nothing.
    std::optional<std::uint64_t> length;
    if (record.length && record.length->isNumber())
        if (const std::optional<std::int64_t> n = record.length->toInteger(); n && *n >= 0)
            length = static_cast<std::uint64_t>(*n);
    const std::string* digest = record.digest && record.digest->isString() ? &record.digest->stringValue() : nullptr;
    try {
        // No more than the text saved: a longer file is not it, however long.
        AtomicFile::ReadResult read = AtomicFile::ReadWhole(
            file, length && *length < std::numeric_limits<std::size_t>::max() ? static_cast<std::size_t>(*length) + 1
                                                                               : std::numeric_limits<std::size_t>::max());
        if (read.status == AtomicFile::ReadStatus::Missing)
            return {Outcome::NoFile, {}, file.string() + " is missing"};
        if (read.status == AtomicFile::ReadStatus::TooLarge)
            return {Outcome::NotTheText, {}, "it is longer than the " + std::to_string(*length) + " bytes saved"};
        if (read.status != AtomicFile::ReadStatus::Ok)
            return {Outcome::Unreadable, {}, file.string() + ": " + read.error};
        if (length && read.bytes.size() != *length)
            return {Outcome::NotTheText, {},
                    "it holds " + std::to_string(read.bytes.size()) + " of the " + std::to_string(*length)
                        + " bytes saved"};
        if (digest && HexDigest(read.bytes) != *digest)
            return {Outcome::NotTheText, {}, "its bytes are not those saved"};
        // Written as UTF-8 by the program; anything else became U+FFFD.
        if (!Utf8::IsValid(read.bytes))
            read.bytes = Utf8::Sanitize(read.bytes);
        return {Outcome::Text, SessionText(std::make_shared<const std::string>(std::move(read.bytes))), {}};
    } catch (const std::bad_alloc&) {
        return {Outcome::Unreadable, {}, file.string() + ": " + std::strerror(ENOMEM)};
    }
}

// What the first window still takes from the settings when it opens at the
// default place.
bool IsKeptAtTheDefaultPlace(std::string_view key)
{
    return key == "MainWDSplitter" || key == kTextKey || key == "MainWDTitle";
}

PrefRef ToPref(const SessionWindow& w, const WindowKey& k)
{
    return std::visit(
        [&](auto field) -> PrefRef {
            const auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                return PrefValue::MakeInteger(v);
            else if constexpr (std::is_same_v<T, bool>)
                return PrefValue::MakeBoolean(v);
            else if constexpr (std::is_same_v<T, SessionText>)
                return PrefValue::MakeString(v.str());
            else
                return PrefValue::MakeString(v);
        },
        k.field);
}

// Reads one window key into `w`; a value that cannot be taken leaves the
// default in place and is recorded under `where` + the key.
void ReadKey(SessionWindow& w, const WindowKey& k, const PrefRef& stored, const std::string& where,
             std::vector<SettingMend>* mends)
{
    auto note = [&](Mend m) {
        if (mends)
            mends->push_back({where + std::string(k.key), m});
    };
    if (!stored)
        return note(Mend::Absent);
    std::visit(
        [&](auto field) {
            auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>) {
                const std::optional<std::int64_t> n = stored->isNumber() ? stored->toInteger() : std::nullopt;
                if (!n)
                    return note(Mend::WrongKind);
                // Held before anything is worked out from it; a choice out
                // of range keeps the default.
                const std::int64_t held = SettingsTable::Held(*n, SettingsTable::WindowNumberRule(k.key), v);
                v = static_cast<std::int32_t>(held);
                if (held != *n)
                    note(Mend::OutOfRange);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (stored->kind() != PrefValue::Kind::Boolean)
                    return note(Mend::WrongKind);
                v = stored->booleanValue();
            } else if constexpr (std::is_same_v<T, SessionText>) {
                if (!stored->isString())
                    return note(Mend::WrongKind);
                // The domain's own string, shared: no copy of a large text.
                v = SessionText(std::shared_ptr<const std::string>(stored, &stored->stringValue()));
            } else {
                if (!stored->isString())
                    return note(Mend::WrongKind);
                v = stored->stringValue();
            }
        },
        k.field);
}

// One written window and where its text goes: into the domain, or (a name)
// into a file of its own, with the text's length and digest.
struct Placed
{
    const SessionWindow* window;
    std::string textFile;
    std::string textDigest;
};

PrefRef TextOf(const Placed& p, bool withTexts)
{
    if (!withTexts || !p.textFile.empty())
        return PrefValue::MakeString(std::string());
    return PrefValue::MakeString(p.window->MainWDLastTextModified.str());
}

// Writes the session keys, the texts left out unless `withTexts`.
void PutSession(CFPreferencesMBS& prefs, const std::vector<Placed>& placed, const std::vector<std::string>& order,
                bool withTexts)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    PrefValue::Array dictionaries;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        PrefValue::Dictionary d;
        for (const WindowKey& k : kWindowKeys) {
            PrefRef value = k.key == kTextKey ? TextOf(p, withTexts) : ToPref(*p.window, k);
            if (i == 0)
                prefs.SetAppValue(std::string(k.key), std::move(value), app);
            else
                d.emplace(k.key, std::move(value));
        }
        const bool inFile = withTexts && !p.textFile.empty();
        const std::pair<const std::string&, PrefRef> record[] = {
            {kTextFileKey, inFile ? PrefValue::MakeString(p.textFile) : nullptr},
            {kTextFileLengthKey,
             inFile ? PrefValue::MakeInteger(static_cast<std::int64_t>(p.window->MainWDLastTextModified.size()))
                    : nullptr},
            {kTextFileDigestKey, inFile ? PrefValue::MakeString(p.textDigest) : nullptr},
        };
        for (const auto& [key, value] : record) {
            if (i == 0)
                prefs.SetAppValue(key, value, app);
            else if (value)
                d.emplace(key, value);
        }
        if (i != 0)
            dictionaries.push_back(PrefValue::MakeDictionary(std::move(d)));
    }
    PrefValue::Array titles;
    titles.reserve(order.size());
    for (const std::string& title : order)
        titles.push_back(PrefValue::MakeString(title));
    prefs.SetAppValue(kOrderOpenDocuments, PrefValue::MakeArray(std::move(titles)), app);
    prefs.SetAppValue(kOpenDocuments, PrefValue::MakeArray(std::move(dictionaries)), app);
}

// Which texts leave the domain so that its file stays within the limit: the
// largest first, until the rest fits in `room` bytes.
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
    std::vector<std::size_t> largest(placed.size());
    std::iota(largest.begin(), largest.end(), std::size_t(0));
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

// The one warning for the windows whose text a restore leaves out.
std::string LeftOutWarning(const std::vector<std::string>& titles, std::size_t namedTwice, std::size_t pastTheBound,
                           std::uint64_t bound)
{
    const bool one = titles.size() == 1;
    std::string text = one ? "1 window of the last session opens empty ("
                           : std::to_string(titles.size()) + " windows of the last session open empty (";
    constexpr std::size_t kNamed = 5;
    for (std::size_t i = 0; i < titles.size() && i < kNamed; ++i)
        text += (i == 0 ? "\"" : ", \"") + titles[i] + "\"";
    if (titles.size() > kNamed)
        text += " and " + std::to_string(titles.size() - kNamed) + " more";
    text += "): the settings file ";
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

} // namespace

const std::string& SessionText::str() const
{
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
}

SavedSession::WriteResult SavedSession::Write(CFPreferencesMBS& prefs, std::int32_t mode,
                                              const std::function<std::string()>& commit) const
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    Attach(prefs);
    std::vector<Placed> placed;
    if (mode == 0) {
        static const SessionWindow kNoWindow;
        placed.push_back({windows.empty() ? &kNoWindow : &windows.front(), {}, {}});
        for (std::size_t i = 1; i < windows.size(); ++i)
            if (!windows[i].MainWDLastTextModified.empty())
                placed.push_back({&windows[i], {}, {}});
    }
    // First without the texts: what everything else in the file takes. Each
    // text that moves out adds its file's name to the window.
    PutSession(prefs, placed, order, false);
    constexpr std::uint64_t kFileNameRoom = 256;
    const std::uint64_t others = prefs.FileSizeBound(app) + kFileNameRoom * placed.size();
    const std::uint64_t limit = prefs.SizeLimit();
    const std::uint64_t room = limit > others ? limit - others : 0;
    const fs::path folder = Folder(prefs);
    std::string folderError;
    XdgFolders::CreateFolders(folder, folderError);
    // What this write made, taken back when it fails: the domain holds the
    // whole session again (a later write of the settings file, a window's
    // close writes it, then loses no text; one too large for the file is
    // refused there, and the file stays as it is), and no file of this write
    // is left that nothing names.
    std::vector<std::string> made;
    auto withdraw = [&](std::string error) {
        for (Placed& p : placed)
            p.textFile.clear();
        PutSession(prefs, placed, order, true);
        std::string ignored;
        for (const std::string& name : made)
            AtomicFile::Remove(folder / name, ignored);
        return WriteResult{false, std::move(error)};
    };
    for (std::size_t i : TextsThatDoNotFit(placed, room)) {
        const std::string name = NewTextFileName(folder);
        const std::string& text = placed[i].window->MainWDLastTextModified.str();
        std::string error;
        // It holds a window's text: the user's alone, as the settings file.
        if (!AtomicFile::Write(folder / name, [&text](const AtomicFile::Put& put) { return put(text); }, error, {},
                               AtomicFile::Access::OwnerOnly))
            return withdraw("Could not write " + (folder / name).string() + ": " + error);
        made.push_back(name);
        placed[i].textFile = name;
        placed[i].textDigest = HexDigest(text);
    }
    PutSession(prefs, placed, order, true);
    if (commit)
        if (std::string error = commit(); !error.empty())
            return withdraw(std::move(error));
    return {};
}

std::set<std::string> SavedSession::NamedTextFiles(const PrefValue::Dictionary& values)
{
    std::set<std::string> named;
    auto note = [&](const PrefRef& file) {
        if (file && file->isString() && IsTextFileName(file->stringValue()))
            named.insert(file->stringValue());
    };
    if (const auto top = values.find(kTextFileKey); top != values.end())
        note(top->second);
    if (const auto documents = values.find(kOpenDocuments);
        documents != values.end() && documents->second && documents->second->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : documents->second->arrayValue())
            if (d && d->kind() == PrefValue::Kind::Dictionary)
                note(d->item(kTextFileKey));
    return named;
}

void SavedSession::Attach(const CFPreferencesMBS& prefs)
{
    prefs.SetNamedFiles(CFPreferencesMBS::kCurrentApplication, &SavedSession::NamedTextFiles);
}

void SavedSession::RemoveKilledTextWrites(const CFPreferencesMBS& prefs)
{
    const fs::path folder = Folder(prefs);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // ".NAME.tmp-…": a write of a text's file killed on its way; the
        // write itself, once whole, has a name that the settings name.
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("." + kTextFilePrefix))
            continue;
        const std::size_t tmp = name.find(".tmp-");
        if (tmp != std::string::npos && IsTextFileName(name.substr(1, tmp - 1)))
            AtomicFile::RemoveStaleTemporaries(folder / name.substr(1, tmp - 1));
    }
}

SavedSession SavedSession::Read(const CFPreferencesMBS& prefs, std::int32_t mode,
                                std::vector<SettingMend>* mends)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    const fs::path folder = Folder(prefs);
    Attach(prefs);
    SavedSession session;
    std::vector<std::string> warnings;

    auto note = [&](const std::string& key, Mend m) {
        if (mends)
            mends->push_back({key, m});
    };
    // A file that is there but cannot be taken for its text is kept for the
    // user where no save removes it: aside, like a damaged settings file, or
    // where it is, when it cannot be moved.
    auto keep = [&](const fs::path& file) -> std::string {
        const SetAside::Result aside = SetAside::Move(file);
        if (aside)
            return "the file is kept as " + aside.aside.string();
        prefs.KeepFile(app, file.filename().string());
        return "the file stays where it is (" + aside.error + ")";
    };
    // The windows whose text is left out (a text file that another window
    // takes already, or a text past what a session restores): one warning
    // for all of them.
    std::vector<std::string> leftOut;
    std::size_t namedTwice = 0;
    std::size_t pastTheBound = 0;
    std::set<std::string> taken;
    // A text kept in its own file, read back and checked against its record;
    // a file that cannot be read or is not the text saved leaves the window
    // empty, and the user is told where the file is. True when the window
    // names a file, whatever came of it.
    auto textFromFile = [&](SessionWindow& w, const TextFileRecord& record, const std::string& where) {
        if (!record.name)
            return false;
        w.MainWDLastTextModified.clear();
        if (!record.name->isString() || !IsTextFileName(record.name->stringValue())) {
            note(where + kTextFileKey, Mend::WrongKind);
            warnings.push_back("The text of the window \"" + w.MainWDTitle
                               + "\" could not be read back (the settings name no text file of the program): the "
                                 "window opens empty.");
            return true;
        }
        const std::string& name = record.name->stringValue();
        // Each file holds one window's text: named again, it is damage, and
        // read again it would hold the same text once more in memory.
        if (!taken.insert(name).second) {
            note(where + kTextFileKey, Mend::OutOfRange);
            ++namedTwice;
            leftOut.push_back(w.MainWDTitle);
            return true;
        }
        const fs::path file = folder / name;
        TextFromFile read = ReadTextFile(file, record);
        switch (read.outcome) {
        case TextFromFile::Outcome::Text:
            w.MainWDLastTextModified = std::move(read.text);
            break;
        case TextFromFile::Outcome::NoFile:
            note(where + kTextFileKey, Mend::Absent);
            warnings.push_back("The text of the window \"" + w.MainWDTitle + "\" could not be read back (" + read.why
                               + "): the window opens empty.");
            break;
        case TextFromFile::Outcome::Unreadable:
            note(where + kTextFileKey, Mend::Absent);
            warnings.push_back("The text of the window \"" + w.MainWDTitle + "\" could not be read back (" + read.why
                               + "): the window opens empty, and " + keep(file) + ".");
            break;
        case TextFromFile::Outcome::NotTheText:
            note(where + kTextFileKey, Mend::WrongKind);
            warnings.push_back("The text of the window \"" + w.MainWDTitle + "\" in " + file.string()
                               + " is not the one saved (" + read.why + "): the window opens empty, and "
                               + keep(file) + ".");
            break;
        }
        return true;
    };
    // The texts in the settings file itself come back together up to what
    // the file may hold: more can only be one text given to many windows
    // (the format shares it), each of which would hold it once more in
    // memory and write it once more at the next save.
    const std::uint64_t bound = prefs.SizeLimit();
    std::uint64_t restored = 0;
    std::unordered_map<const std::string*, std::uint64_t> stored;
    auto holdToTheBound = [&](SessionWindow& w, const std::string& where) {
        const std::shared_ptr<const std::string>& text = w.MainWDLastTextModified.Shared();
        if (!text || text->empty())
            return;
        auto [size, fresh] = stored.try_emplace(text.get(), 0);
        if (fresh)
            size->second = BinaryPlist::StringSize(*text);
        if (size->second > bound - restored) {
            w.MainWDLastTextModified.clear();
            note(where + std::string(kTextKey), Mend::OutOfRange);
            ++pastTheBound;
            leftOut.push_back(w.MainWDTitle);
            return;
        }
        restored += size->second;
    };
    auto recordOf = [](auto&& item) {
        return TextFileRecord{item(kTextFileKey), item(kTextFileLengthKey), item(kTextFileDigestKey)};
    };

    SessionWindow& first = session.windows.emplace_back();
    // The first window saved at a place left of the screen's edge, or on it,
    // opens where a new one would: its geometry, toolbar, tab, selection and
    // scroll position are not read at all (its splitter, text and title are).
    ReadKey(first, kWindowKeys.front(), prefs.CopyAppValue(std::string(kWindowKeys.front().key), app), std::string(),
            mends);
    const bool defaultPlace = first.MainWDLeft <= 0;
    if (defaultPlace)
        first = SessionWindow{};
    for (const WindowKey& k : kWindowKeys) {
        if (k.key == kWindowKeys.front().key || (k.key == kTextKey && mode != 0))
            continue;
        if (defaultPlace && !IsKeptAtTheDefaultPlace(k.key))
            continue;
        ReadKey(first, k, prefs.CopyAppValue(std::string(k.key), app), std::string(), mends);
    }
    if (mode == 0
        && !textFromFile(first, recordOf([&](const std::string& key) { return prefs.CopyAppValue(key, app); }),
                         std::string()))
        holdToTheBound(first, std::string());
    session.firstWindowTakesClipboard = mode == 2;

    const PrefRef documents = prefs.CopyAppValue(kOpenDocuments, app);
    std::string tooMany;
    if (!documents)
        note(kOpenDocuments, Mend::Absent);
    else if (documents->kind() != PrefValue::Kind::Array)
        note(kOpenDocuments, Mend::WrongKind);
    else {
        const PrefValue::Array& items = documents->arrayValue();
        std::size_t named = 1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string where = kOpenDocuments + "/" + std::to_string(i);
            if (!items[i] || items[i]->kind() != PrefValue::Kind::Dictionary) {
                note(where, Mend::WrongKind);
                continue;
            }
            if (++named > maxWindows)
                continue;
            SessionWindow& w = session.windows.emplace_back();
            for (const WindowKey& k : kWindowKeys)
                ReadKey(w, k, items[i]->item(std::string(k.key)), where + "/", mends);
            if (!textFromFile(w, recordOf([&](const std::string& key) { return items[i]->item(key); }), where + "/"))
                holdToTheBound(w, where + "/");
        }
        if (named > maxWindows)
            tooMany = "The last session has " + std::to_string(named) + " document windows: the first "
                      + std::to_string(maxWindows) + " are restored, the others left out.";
    }
    if (!tooMany.empty())
        warnings.insert(warnings.begin(), tooMany);
    if (!leftOut.empty())
        warnings.push_back(LeftOutWarning(leftOut, namedTwice, pastTheBound, bound));

    const PrefRef order = prefs.CopyAppValue(kOrderOpenDocuments, app);
    if (!order)
        note(kOrderOpenDocuments, Mend::Absent);
    else if (order->kind() != PrefValue::Kind::Array)
        note(kOrderOpenDocuments, Mend::WrongKind);
    else {
        const PrefValue::Array& items = order->arrayValue();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i] || !items[i]->isString()) {
                note(kOrderOpenDocuments + "/" + std::to_string(i), Mend::WrongKind);
                continue;
            }
            session.order.push_back(items[i]->stringValue());
        }
    }
    for (const std::string& w : warnings)
        session.warning += (session.warning.empty() ? "" : "\n") + w;
    return session;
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
