#include "prefs/core/SavedSession.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/Utf8.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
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
// Beside the window keys: the file that holds the window's text instead.
const std::string kTextFileKey = "MainWDLastTextModifiedFile";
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

// What the name in a domain's file key makes of a window's text: the file's
// text, or why it could not be read.
struct TextFromFile
{
    SessionText text;
    std::string error;
};

TextFromFile ReadTextFile(const fs::path& folder, const PrefRef& name)
{
    if (!name->isString() || !IsTextFileName(name->stringValue()))
        return {{}, "the settings name no text file of the program"};
    AtomicFile::ReadResult read =
        AtomicFile::ReadWhole(folder / name->stringValue(), std::numeric_limits<std::size_t>::max());
    if (read.status == AtomicFile::ReadStatus::Missing)
        return {{}, (folder / name->stringValue()).string() + " is missing"};
    if (read.status != AtomicFile::ReadStatus::Ok)
        return {{}, (folder / name->stringValue()).string() + ": " + read.error};
    // Written as UTF-8 by the program; anything else became U+FFFD.
    if (!Utf8::IsValid(read.bytes))
        read.bytes = Utf8::Sanitize(read.bytes);
    return {SessionText(std::make_shared<const std::string>(std::move(read.bytes))), {}};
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
// into a file of its own.
struct Placed
{
    const SessionWindow* window;
    std::string textFile;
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
        PrefRef file = p.textFile.empty() ? nullptr : PrefValue::MakeString(p.textFile);
        if (i == 0)
            prefs.SetAppValue(kTextFileKey, std::move(file), app);
        else {
            if (file)
                d.emplace(kTextFileKey, std::move(file));
            dictionaries.push_back(PrefValue::MakeDictionary(std::move(d)));
        }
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

} // namespace

const std::string& SessionText::str() const
{
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
}

SavedSession::WriteResult SavedSession::Write(CFPreferencesMBS& prefs, std::int32_t mode) const
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    std::vector<Placed> placed;
    if (mode == 0) {
        static const SessionWindow kNoWindow;
        placed.push_back({windows.empty() ? &kNoWindow : &windows.front(), {}});
        for (std::size_t i = 1; i < windows.size(); ++i)
            if (!windows[i].MainWDLastTextModified.empty())
                placed.push_back({&windows[i], {}});
    }
    // First without the texts: what everything else in the file takes. Each
    // text that moves out adds its file's name to the window.
    PutSession(prefs, placed, order, false);
    constexpr std::uint64_t kFileNameRoom = 256;
    const std::uint64_t others = prefs.FileSizeBound(app) + kFileNameRoom * placed.size();
    const std::uint64_t limit = prefs.SizeLimit();
    const std::uint64_t room = limit > others ? limit - others : 0;
    const fs::path folder = Folder(prefs);
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (std::size_t i : TextsThatDoNotFit(placed, room)) {
        const std::string name = NewTextFileName(folder);
        std::string error;
        if (!AtomicFile::Write(folder / name, placed[i].window->MainWDLastTextModified.str(), error)) {
            // The domain holds the whole session again, this text and those
            // not tried yet in it: a later write of the settings file (a
            // window's close writes it) then loses no text. One too large
            // for the file is refused there, and the file stays as it is.
            PutSession(prefs, placed, order, true);
            return {false, "Could not write " + (folder / name).string() + ": " + error};
        }
        placed[i].textFile = name;
    }
    PutSession(prefs, placed, order, true);
    return {};
}

void SavedSession::RemoveUnusedTextFiles(const CFPreferencesMBS& prefs)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    std::vector<std::string> named;
    auto note = [&](const PrefRef& file) {
        if (file && file->isString())
            named.push_back(file->stringValue());
    };
    note(prefs.CopyAppValue(kTextFileKey, app));
    if (const PrefRef documents = prefs.CopyAppValue(kOpenDocuments, app);
        documents && documents->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : documents->arrayValue())
            if (d && d->kind() == PrefValue::Kind::Dictionary)
                note(d->item(kTextFileKey));
    const fs::path folder = Folder(prefs);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsTextFileName(name)) {
            if (std::find(named.begin(), named.end(), name) == named.end())
                fs::remove(entry.path(), ec);
        } else if (name.starts_with("." + kTextFilePrefix)) {
            // ".NAME.tmp-…": a write of a text's file killed on its way.
            const std::size_t tmp = name.find(".tmp-");
            if (tmp != std::string::npos && IsTextFileName(name.substr(1, tmp - 1)))
                AtomicFile::RemoveStaleTemporaries(folder / name.substr(1, tmp - 1));
        }
    }
}

SavedSession SavedSession::Read(const CFPreferencesMBS& prefs, std::int32_t mode,
                                std::vector<SettingMend>* mends)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    const fs::path folder = Folder(prefs);
    SavedSession session;
    std::vector<std::string> warnings;

    auto note = [&](const std::string& key, Mend m) {
        if (mends)
            mends->push_back({key, m});
    };
    // A text kept in its own file, read back; a file that cannot be read
    // leaves the window empty, and the user is told.
    auto textFromFile = [&](SessionWindow& w, const PrefRef& file, const std::string& where) {
        if (!file)
            return;
        TextFromFile read = ReadTextFile(folder, file);
        if (read.error.empty()) {
            w.MainWDLastTextModified = std::move(read.text);
            return;
        }
        note(where + kTextFileKey, Mend::Absent);
        warnings.push_back("The text of the window \"" + w.MainWDTitle + "\" could not be read back ("
                           + read.error + "): the window opens empty.");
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
    if (mode == 0)
        textFromFile(first, prefs.CopyAppValue(kTextFileKey, app), std::string());
    session.firstWindowTakesClipboard = mode == 2;

    const PrefRef documents = prefs.CopyAppValue(kOpenDocuments, app);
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
            textFromFile(w, items[i]->item(kTextFileKey), where + "/");
        }
        if (named > maxWindows)
            warnings.insert(warnings.begin(), "The last session has " + std::to_string(named)
                                                  + " document windows: the first " + std::to_string(maxWindows)
                                                  + " are restored, the others left out.");
    }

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
