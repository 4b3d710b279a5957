#include "prefs/core/SavedSession.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MD5.h"
#include "engine/strings/Utf8.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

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
// text's length in bytes and its MD5 (lower-case hex). A record without the
// length (written before it was kept) cannot vouch for its file: the file is
// taken for damage.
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
        // write says why. A name a link takes, even one that leads nowhere,
        // is taken.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(folder / name, ec)))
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
        NotOurs,    // not a file the program made: a link, no regular file, another user's
        Unvouched,  // the record keeps no length to tell a file cut short from the text
    };
    Outcome outcome = Outcome::NoFile;
    SessionText text;
    std::string why;
};

// The length and digest a record keeps, as the program writes them; anything
// else is no record of them.
std::optional<std::uint64_t> RecordedLength(const PrefRef& length)
{
    if (length && length->isNumber())
        if (const std::optional<std::int64_t> n = length->toInteger(); n && *n >= 0)
            return static_cast<std::uint64_t>(*n);
    return std::nullopt;
}

std::string RecordedDigest(const PrefRef& digest)
{
    return digest && digest->isString() ? digest->stringValue() : std::string();
}

// Which file a descriptor or a name is, and how it was when looked at: a
// file written anew or changed in place since is another.
struct FileId
{
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The regular file a name holds now (never what a link there leads to).
std::optional<FileId> IdAt(const fs::path& file)
{
    struct stat info{};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return IdOf(info);
}

// An open file, closed with its owner.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A text's file opened, and checked as far as that goes without reading it;
// Outcome::Text when it may be the text (it is then open in `fd`).
struct OpenedTextFile
{
    TextFromFile::Outcome outcome = TextFromFile::Outcome::NoFile;
    std::string why;
    // The system's reason when the file could not be opened.
    int error = 0;
    Descriptor fd;
    struct stat info{};
};

OpenedTextFile OpenTextFile(const fs::path& file, const std::optional<std::uint64_t>& length)
{
    using Outcome = TextFromFile::Outcome;
    OpenedTextFile opened;
    // The file itself, never what a link in its place leads to, and never
    // waiting on a FIFO put there: the program made a regular file of the
    // user's, and anything else is not the text (a link to another file
    // would read that file into a window and then into the settings).
    const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    auto fail = [&](Outcome outcome, std::string why) {
        opened.outcome = outcome;
        opened.why = std::move(why);
        return std::move(opened);
    };
    if (raw < 0) {
        const int error = opened.error = errno;
        if (error == ENOENT)
            return fail(Outcome::NoFile, file.string() + " is missing");
        if (error == ELOOP)
            return fail(Outcome::NotOurs, "it is a symbolic link");
        return fail(Outcome::Unreadable, file.string() + ": " + std::strerror(error));
    }
    opened.fd.reset(raw);
    if (::fstat(raw, &opened.info) != 0)
        return fail(Outcome::Unreadable, file.string() + ": " + std::strerror(errno));
    if (!S_ISREG(opened.info.st_mode))
        return fail(Outcome::NotOurs, "it is not a regular file");
    if (opened.info.st_uid != ::geteuid())
        return fail(Outcome::NotOurs, "it belongs to another user");
    if (!length)
        return fail(Outcome::Unvouched, "the settings keep no length for it");
    if (static_cast<std::uint64_t>(opened.info.st_size) > *length)
        return fail(Outcome::NotTheText, "it is longer than the " + std::to_string(*length) + " bytes saved");
    opened.outcome = Outcome::Text;
    return opened;
}

// The text of a window kept in a file of its own; `asItIs` tells the file
// as it was read when the text is its very bytes.
TextFromFile ReadTextFile(const fs::path& file, const TextFileRecord& record, std::optional<FileId>& asItIs)
{
    using Outcome = TextFromFile::Outcome;
    const std::optional<std::uint64_t> length = RecordedLength(record.length);
    const std::string digest = RecordedDigest(record.digest);
    OpenedTextFile opened = OpenTextFile(file, length);
    if (opened.outcome != Outcome::Text)
        return {opened.outcome, {}, std::move(opened.why)};
    const int raw = opened.fd.get();
    const std::uint64_t size = static_cast<std::uint64_t>(opened.info.st_size);
    try {
        // No more than the text saved: a file that grows meanwhile is not it.
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(raw, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return {Outcome::Unreadable, {}, file.string() + ": " + std::strerror(errno)};
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        if (bytes.size() != *length)
            return {Outcome::NotTheText, {},
                    "it holds " + std::to_string(bytes.size()) + " of the " + std::to_string(*length)
                        + " bytes saved"};
        if (!digest.empty() && HexDigest(bytes) != digest)
            return {Outcome::NotTheText, {}, "its bytes are not those saved"};
        // Written as UTF-8 by the program; anything else became U+FFFD.
        if (!Utf8::IsValid(bytes))
            bytes = Utf8::Sanitize(bytes);
        else
            asItIs = IdOf(opened.info);
        return {Outcome::Text, SessionText(std::make_shared<const std::string>(std::move(bytes))), {}};
    } catch (const std::bad_alloc&) {
        return {Outcome::Unreadable, {}, file.string() + ": " + std::strerror(ENOMEM)};
    }
}

} // namespace

// A text's file that a session names without holding its text, held open
// with a shared lock for as long as the session does: the settings store
// removes no file so held (another start of the program sharing the folder
// leaves it too), and should it go all the same, its text can be written
// anew from here.
class HeldTextFile
{
public:
    explicit HeldTextFile(int fd) : fd_(fd) {}
    ~HeldTextFile() { ::close(fd_); }
    HeldTextFile(const HeldTextFile&) = delete;
    HeldTextFile& operator=(const HeldTextFile&) = delete;

    int Fd() const { return fd_; }
    // Whether the name `file` still leads to this very file.
    bool NamedAs(const fs::path& file) const
    {
        struct stat named{}, held{};
        return ::lstat(file.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && S_ISREG(named.st_mode)
               && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    }

private:
    int fd_;
};

namespace {

// Holds the text's file open as `fd` at `file`; null when it was removed
// before the hold was taken.
std::shared_ptr<const HeldTextFile> HoldTextFile(Descriptor fd, const fs::path& file)
{
    // A removal holds the file's lock for a moment: waited for. Where the
    // file system keeps no locks the file is held open all the same.
    for (int tries = 0; tries < 400; ++tries) {
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (errno == EWOULDBLOCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto held = std::make_shared<const HeldTextFile>(fd.release());
    return held->NamedAs(file) ? held : nullptr;
}

// What this process knows of the texts' own files: which text each holds,
// as this process read or wrote it, and the file as it was then. A text
// saved again that is that very text keeps its file as it is, so that a
// session of large texts is not written anew at every quit; a file changed
// or replaced since is not taken for it.
struct KnownTextFile
{
    fs::path folder;
    std::string name;
    std::uint64_t length = 0;
    // Its MD5 (lower-case hex), where known.
    std::string digest;
    FileId id;
    // The very string the text was, while anything holds it: that one is
    // known without working out its digest.
    std::weak_ptr<const std::string> text;
};

std::mutex g_knownMutex;
std::vector<KnownTextFile> g_known;

void RememberTextFile(KnownTextFile known)
{
    const std::lock_guard lock(g_knownMutex);
    std::erase_if(g_known, [&](const KnownTextFile& k) { return k.folder == known.folder && k.name == known.name; });
    g_known.push_back(std::move(known));
}

// The file in `folder`, other than those `taken`, that holds as it was read
// or written the text of `length` bytes that `same` recognises.
std::optional<KnownTextFile> KnownTextFileOf(const fs::path& folder, std::uint64_t length,
                                             const std::function<bool(const KnownTextFile&)>& same,
                                             const std::set<std::string>& taken)
{
    const std::lock_guard lock(g_knownMutex);
    std::erase_if(g_known, [](const KnownTextFile& k) { return IdAt(k.folder / k.name) != k.id; });
    for (const KnownTextFile& k : g_known)
        if (k.folder == folder && k.length == length && !taken.contains(k.name) && same(k))
            return k;
    return std::nullopt;
}

// Writes a new text's file in `folder` under a fresh name with what `source`
// gives: the user's alone, as the settings file. Its name, or why not.
bool WriteTextFile(const fs::path& folder, const AtomicFile::Source& source, std::vector<fs::path>& made,
                   std::string& name, std::string& error)
{
    name = NewTextFileName(folder);
    const fs::path& file = made.emplace_back(folder / name);
    if (AtomicFile::Write(file, source, error, {}, AtomicFile::Access::OwnerOnly))
        return true;
    error = "Could not write " + file.string() + ": " + error;
    return false;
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
// into a file of its own, with the text's length and digest. A text that
// stays in its file (Held) keeps that file and its record.
struct Placed
{
    const SessionWindow* window;
    std::string textFile;
    std::string textDigest;

    const SessionTextFile* Held() const { return window->MainWDLastTextModified.File(); }
};

Placed PlaceOf(const SessionWindow& w)
{
    if (const SessionTextFile* file = w.MainWDLastTextModified.File())
        return {&w, file->name, file->digest};
    return {&w, {}, {}};
}

PrefRef TextOf(const Placed& p, bool withTexts)
{
    if (!withTexts || !p.textFile.empty())
        return PrefValue::MakeString(std::string());
    // The window's own string: no copy of it while the file is written.
    return PrefValue::MakeSharedString(p.window->MainWDLastTextModified.Shared());
}

// The keys of one window's text file record, for a window written with
// `withTexts` (without, none: the room they take is counted apart).
std::array<std::pair<const std::string*, PrefRef>, 3> TextFileRecordOf(const Placed& p, bool withTexts)
{
    const bool inFile = withTexts && !p.textFile.empty();
    PrefRef length;
    if (inFile) {
        const SessionTextFile* held = p.Held();
        if (!held)
            length = PrefValue::MakeInteger(static_cast<std::int64_t>(p.window->MainWDLastTextModified.size()));
        else if (held->length)
            length = PrefValue::MakeInteger(static_cast<std::int64_t>(*held->length));
    }
    return {{
        {&kTextFileKey, inFile ? PrefValue::MakeString(p.textFile) : nullptr},
        {&kTextFileLengthKey, std::move(length)},
        {&kTextFileDigestKey, inFile && !p.textDigest.empty() ? PrefValue::MakeString(p.textDigest) : nullptr},
    }};
}

// One window as a dictionary of "OpenDocuments".
PrefRef WindowDictionary(const Placed& p, bool withTexts)
{
    PrefValue::Dictionary d;
    for (const WindowKey& k : kWindowKeys)
        d.emplace(k.key, k.key == kTextKey ? TextOf(p, withTexts) : ToPref(*p.window, k));
    for (auto& [key, value] : TextFileRecordOf(p, withTexts))
        if (value)
            d.emplace(*key, std::move(value));
    return PrefValue::MakeDictionary(std::move(d));
}

// Writes the session keys, the texts left out unless `withTexts`. The first
// window goes to the top level when `firstAtTopLevel`; else the top-level
// window keys stay as they are.
void PutSession(CFPreferencesMBS& prefs, const std::vector<Placed>& placed, const std::vector<std::string>& order,
                bool withTexts, bool firstAtTopLevel)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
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
    PrefValue::Array titles;
    titles.reserve(order.size());
    for (const std::string& title : order)
        titles.push_back(PrefValue::MakeString(title));
    prefs.SetAppValue(kOrderOpenDocuments, PrefValue::MakeArray(std::move(titles)), app);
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

PrefRef At(const PrefValue::Dictionary& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? nullptr : it->second;
}

TextFileRecord RecordIn(const std::function<PrefRef(const std::string&)>& item)
{
    return TextFileRecord{item(kTextFileKey), item(kTextFileLengthKey), item(kTextFileDigestKey)};
}

// One window as stored (its keys read by `item`), or none when none of its
// keys is there; a text in its own file stays there, unread.
std::optional<SessionWindow> StoredWindow(const std::function<PrefRef(const std::string&)>& item)
{
    SessionWindow w;
    bool any = false;
    for (const WindowKey& k : kWindowKeys)
        if (PrefRef stored = item(std::string(k.key))) {
            any = true;
            ReadKey(w, k, stored, std::string(), nullptr);
        }
    const TextFileRecord record = RecordIn(item);
    if (record.name && record.name->isString() && IsTextFileName(record.name->stringValue())) {
        any = true;
        w.MainWDLastTextModified = SessionText::InFile(
            {record.name->stringValue(), RecordedLength(record.length), RecordedDigest(record.digest)});
    }
    if (!any)
        return std::nullopt;
    return w;
}

std::optional<SessionWindow> StoredWindow(const PrefRef& dictionary)
{
    if (!dictionary || dictionary->kind() != PrefValue::Kind::Dictionary)
        return std::nullopt;
    return StoredWindow([&](const std::string& key) { return dictionary->item(key); });
}

// The windows of an array of window dictionaries.
std::vector<SessionWindow> StoredWindows(const PrefRef& array)
{
    std::vector<SessionWindow> windows;
    if (array && array->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : array->arrayValue())
            if (std::optional<SessionWindow> w = StoredWindow(d))
                windows.push_back(std::move(*w));
    return windows;
}

// The windows that a domain's values hold, as stored: window 0 at the top
// level (when any of its keys is there), then each dictionary of
// "OpenDocuments".
std::vector<SessionWindow> WindowsIn(const PrefValue::Dictionary& values)
{
    std::vector<SessionWindow> windows;
    if (std::optional<SessionWindow> first = StoredWindow([&](const std::string& key) { return At(values, key); }))
        windows.push_back(std::move(*first));
    for (SessionWindow& w : StoredWindows(At(values, kOpenDocuments)))
        windows.push_back(std::move(w));
    return windows;
}

std::vector<std::string> TitlesIn(const PrefRef& order)
{
    std::vector<std::string> titles;
    if (order && order->kind() == PrefValue::Kind::Array)
        for (const PrefRef& title : order->arrayValue())
            if (title && title->isString())
                titles.push_back(title->stringValue());
    return titles;
}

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
        if (inA && inB)
            return inA->name == inB->name
                   || (inA->length && inA->length == inB->length && !inA->digest.empty()
                       && inA->digest == inB->digest);
        const SessionTextFile& file = inA ? *inA : *inB;
        const std::string& text = inA ? b.str() : a.str();
        return file.length == text.size() && !file.digest.empty() && digestOf(text) == file.digest;
    }

private:
    const std::string& digestOf(const std::string& text)
    {
        auto [it, fresh] = digests_.try_emplace(&text);
        if (fresh)
            it->second = HexDigest(text);
        return it->second;
    }
    std::unordered_map<const std::string*, std::string> digests_;
};

// The windows of other starts of the program (sharing the user's folders,
// each on a session bus of its own) that this one carries in what it
// writes: a later save never replaces what another start saved. They live
// in the settings store's kept values between writes, each under a title
// that no other window has, with their stacking order, front first.
const std::string kCarriedWindows = "CarriedWindows";
const std::string kCarriedOrder = "CarriedOrder";

struct Carried
{
    std::vector<SessionWindow> windows;
    std::vector<std::string> order;
};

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
    PrefValue::Array order;
    for (const std::string& title : carried.order)
        order.push_back(PrefValue::MakeString(title));
    kept[kCarriedWindows] = PrefValue::MakeArray(std::move(windows));
    kept[kCarriedOrder] = PrefValue::MakeArray(std::move(order));
}

bool HeldBy(SameTexts& same, const SessionText& text, const std::vector<SessionWindow>& windows)
{
    return std::any_of(windows.begin(), windows.end(),
                       [&](const SessionWindow& w) { return same(text, w.MainWDLastTextModified); });
}

bool HeldBy(SameTexts& same, const SessionText& text, const std::vector<const SessionText*>& texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const SessionText* t) { return same(text, *t); });
}

// The windows to carry once another start has written the settings file
// (`theirs`) since this one read or wrote it (`base`): each of its windows
// with a text that this one does not write itself (`own`), and that either
// was not in the file before (the other start made or changed it) or is
// carried already. A window both had, and the other left as it was, is this
// one's to keep or close; one the other closed goes.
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
    for (const std::string& title : TitlesIn(At(theirs, kOrderOpenDocuments)))
        for (std::size_t j = 0; j < carried.windows.size(); ++j)
            if (!listed[j] && CaseFold::Equal(carried.windows[j].MainWDTitle, title)) {
                listed[j] = true;
                carried.order.push_back(carried.windows[j].MainWDTitle);
            }
    return carried;
}

// The carried windows whose text this start now writes itself go.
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

// Gives every carried window a title that no window of this start's has,
// nor another carried one: the design title and a number, as the restore
// names its windows.
void Retitle(Carried& carried, const std::vector<std::string>& titlesTaken)
{
    std::unordered_set<std::string, CaseFold::Hasher, CaseFold::Equals> taken(titlesTaken.begin(),
                                                                              titlesTaken.end());
    std::vector<std::string> before;
    for (SessionWindow& w : carried.windows) {
        before.push_back(w.MainWDTitle);
        if (taken.insert(w.MainWDTitle).second)
            continue;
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

// Every key of the session: the window keys and the text file record at the
// top level, and the two arrays.
std::vector<std::string> SessionKeys()
{
    std::vector<std::string> keys;
    for (const WindowKey& k : kWindowKeys)
        keys.emplace_back(k.key);
    keys.insert(keys.end(), {kTextFileKey, kTextFileLengthKey, kTextFileDigestKey, kOpenDocuments,
                             kOrderOpenDocuments});
    return keys;
}

// The settings store's merge of a newer settings file (see
// CFPreferencesMBS::SetMerge), for the session's keys: this process's own
// session as it stands in the domain, with the windows it carries brought up
// to date by the newer file (TakeIn): those no longer carried go, those
// newly carried come after the others. A session write has brought them up
// to date already, and this changes nothing then.
void MergeSession(PrefValue::Dictionary& merged, const PrefValue::Dictionary& ours,
                  const PrefValue::Dictionary& base, const PrefValue::Dictionary& theirs, PrefValue::Dictionary& kept,
                  bool theirsFirst)
{
    for (const std::string& key : SessionKeys())
        if (PrefRef value = At(ours, key))
            merged[key] = std::move(value);
        else
            merged.erase(key);
    SameTexts same;
    const Carried before = CarriedIn(kept);
    const std::vector<SessionWindow> written = WindowsIn(ours);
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
    Retitle(added, taken);
    for (const SessionWindow& w : added.windows)
        documents.push_back(WindowDictionary(PlaceOf(w), true));
    order.insert(theirsFirst ? order.begin() : order.end(), added.order.begin(), added.order.end());
    PrefValue::Array titles;
    for (const std::string& title : order)
        titles.push_back(PrefValue::MakeString(title));
    merged[kOpenDocuments] = PrefValue::MakeArray(std::move(documents));
    merged[kOrderOpenDocuments] = PrefValue::MakeArray(std::move(titles));
    KeepCarried(kept, now);
}

// The names of the texts' own files that some bytes hold (a damaged settings
// file's, read as it is).
std::set<std::string> TextFileNamesIn(std::string_view bytes)
{
    std::set<std::string> found;
    const std::size_t length = kTextFilePrefix.size() + kTextFileLetters + kTextFileSuffix.size();
    for (std::size_t at = bytes.find(kTextFilePrefix); at != std::string_view::npos;
         at = bytes.find(kTextFilePrefix, at + 1))
        if (at + length <= bytes.size() && IsTextFileName(bytes.substr(at, length)))
            found.emplace(bytes.substr(at, length));
    return found;
}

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

} // namespace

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

SavedSession::WriteResult SavedSession::Write(CFPreferencesMBS& prefs, std::int32_t mode,
                                              const std::function<std::string()>& commit) const
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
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

    // The session's keys as the domain holds them now, put back when the
    // write fails on its way (memory running out): the domain then names
    // no file that the failure removes.
    std::vector<std::pair<std::string, PrefRef>> before;
    for (const std::string& key : SessionKeys())
        before.emplace_back(key, prefs.CopyAppValue(key, app));
    const Carried carriedBefore = CarriedIn(prefs.CopyKeptValue(kCarriedWindows, app),
                                            prefs.CopyKeptValue(kCarriedOrder, app));
    Carried carried;
    auto keepCarried = [&prefs, &app](const Carried& c) {
        PrefValue::Dictionary kept;
        KeepCarried(kept, c);
        for (auto& [key, value] : kept)
            prefs.SetKeptValue(key, std::move(value), app);
    };
    const fs::path folder = Folder(prefs);
    std::vector<fs::path> made;
    try {
        std::vector<Placed> placed;
        if (mode == 0) {
            static const SessionWindow kNoWindow;
            placed.push_back(PlaceOf(windows.empty() ? kNoWindow : windows.front()));
            for (std::size_t i = 1; i < windows.size(); ++i)
                if (!windows[i].MainWDLastTextModified.empty())
                    placed.push_back(PlaceOf(windows[i]));
        }
        // The windows of other starts: taken in from a newer file, or
        // carried since an earlier write.
        std::vector<const SessionText*> own;
        std::vector<std::string> titles = order;
        for (const Placed& p : placed) {
            own.push_back(&p.window->MainWDLastTextModified);
            titles.push_back(p.window->MainWDTitle);
        }
        carried = newer ? TakeIn(newer->theirs, newer->base, carriedBefore, own) : StillCarried(carriedBefore, own);
        Retitle(carried, titles);
        const bool theirsFirst = prefs.NewerFileFirst();
        std::vector<Placed> theirs;
        for (const SessionWindow& w : carried.windows)
            theirs.push_back(PlaceOf(w));
        placed.insert(theirsFirst ? placed.begin() : placed.end(), theirs.begin(), theirs.end());
        std::vector<std::string> written = order;
        written.insert(theirsFirst ? written.begin() : written.end(), carried.order.begin(), carried.order.end());
        // Known to the settings store's own merge inside the write, which
        // then has nothing to add.
        keepCarried(carried);
        const bool firstAtTopLevel = mode == 0;
        // First without the texts: what everything else in the file takes.
        // Each text that moves out adds its file's name to the window.
        PutSession(prefs, placed, written, false, firstAtTopLevel);
        constexpr std::uint64_t kFileNameRoom = 256;
        const std::uint64_t others = prefs.FileSizeBound(app) + kFileNameRoom * placed.size();
        const std::uint64_t limit = prefs.SizeLimit();
        const std::uint64_t room = limit > others ? limit - others : 0;
        std::string folderError;
        XdgFolders::CreateFolders(folder, folderError);
        // What this write made, taken back when it fails: the domain holds
        // the whole session again (a later write of the settings file, a
        // window's close writes it, then loses no text; one too large for
        // the file is refused there, and the file stays as it is), and no
        // file of this write is left that nothing names.
        auto withdraw = [&](std::string error) {
            for (Placed& p : placed)
                p.textFile = p.Held() ? p.Held()->name : std::string();
            PutSession(prefs, placed, written, true, firstAtTopLevel);
            std::string ignored;
            for (const fs::path& file : made)
                AtomicFile::Remove(file, ignored);
            made.clear();
            keepCarried(carriedBefore);
            return WriteResult{false, std::move(error)};
        };
        // The texts' files this write names: each holds one window's text.
        std::set<std::string> taken;
        for (const Placed& p : placed)
            if (p.Held())
                taken.insert(p.textFile);
        // A text that stays in its file, gone since (removed by hand, or by
        // a version of the program that did not leave held files alone): its
        // text is written anew from the file this start holds open, once.
        for (Placed& p : placed) {
            const SessionTextFile* held = p.Held();
            if (!held || !held->held || !held->length || held->held->NamedAs(folder / held->name))
                continue;
            const auto same = [&](const KnownTextFile& k) { return !k.digest.empty() && k.digest == held->digest; };
            if (const std::optional<KnownTextFile> known = KnownTextFileOf(folder, *held->length, same, taken)) {
                p.textFile = known->name;
                taken.insert(known->name);
                continue;
            }
            const int fd = held->held->Fd();
            const std::uint64_t length = *held->length;
            const auto copy = [fd, length](const AtomicFile::Put& put) {
                std::string piece(std::size_t(1) << 20, '\0');
                for (std::uint64_t at = 0; at < length;) {
                    const ssize_t got = ::pread(fd, piece.data(), std::min<std::uint64_t>(piece.size(), length - at),
                                                static_cast<off_t>(at));
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got <= 0 || !put(std::string_view(piece.data(), static_cast<std::size_t>(got))))
                        return false;
                    at += static_cast<std::uint64_t>(got);
                }
                return true;
            };
            std::string name, error;
            if (!WriteTextFile(folder, copy, made, name, error))
                return withdraw(std::move(error));
            p.textFile = name;
            taken.insert(name);
            if (const std::optional<FileId> id = IdAt(folder / name))
                RememberTextFile({folder, name, length, held->digest, *id, {}});
        }
        for (std::size_t i : TextsThatDoNotFit(placed, room)) {
            const SessionText& text = placed[i].window->MainWDLastTextModified;
            // Worked out once, and only when needed.
            std::string digest;
            const auto digestOf = [&]() -> const std::string& {
                if (digest.empty())
                    digest = HexDigest(text.str());
                return digest;
            };
            // The very text of a file this process read or wrote, which has
            // not changed since: the file stays as it is.
            const auto same = [&](const KnownTextFile& k) {
                const std::shared_ptr<const std::string> known = k.text.lock();
                return (known && known == text.Shared()) || (!k.digest.empty() && k.digest == digestOf());
            };
            if (const std::optional<KnownTextFile> known = KnownTextFileOf(folder, text.size(), same, taken)) {
                placed[i].textFile = known->name;
                placed[i].textDigest = known->digest.empty() ? digestOf() : known->digest;
                taken.insert(known->name);
                continue;
            }
            const std::string& bytes = text.str();
            std::string name, error;
            if (!WriteTextFile(folder, [&bytes](const AtomicFile::Put& put) { return put(bytes); }, made, name,
                               error))
                return withdraw(std::move(error));
            placed[i].textFile = name;
            placed[i].textDigest = digestOf();
            taken.insert(name);
            if (const std::optional<FileId> id = IdAt(folder / name))
                RememberTextFile({folder, name, text.size(), digestOf(), *id, text.Shared()});
        }
        PutSession(prefs, placed, written, true, firstAtTopLevel);
        if (commit)
            if (std::string error = commit(); !error.empty())
                return withdraw(std::move(error));
        keepCarried(carried);
        return {};
    } catch (...) {
        // Nothing of this write stays: neither its files nor the domain's
        // naming them. Done with what is at hand, memory being short.
        for (const fs::path& file : made)
            ::unlink(file.c_str());
        for (auto& [key, value] : before) {
            try {
                prefs.SetAppValue(key, std::move(value), app);
            } catch (...) {
            }
        }
        try {
            keepCarried(carriedBefore);
        } catch (...) {
        }
        throw;
    }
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
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    prefs.SetNamedFiles(app, &SavedSession::NamedTextFiles, &IsTextFileName, &TextFileNamesIn);
    prefs.SetMerge(app, &MergeSession);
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
    // The texts of a session come back together up to what the settings
    // file may hold, those in files of their own included: a session of
    // more (many texts in files, or one text that the file gives to many
    // windows, which the format shares) would take several times that in
    // memory, and be written again at the next save.
    const std::uint64_t bound = prefs.SizeLimit();
    std::uint64_t restored = 0;
    // The windows whose texts stay in their files, past the bound.
    std::vector<std::string> stayInFiles;
    // A text kept in its own file, read back and checked against its record;
    // a file that cannot be read or is not the text saved leaves the window
    // empty, and the user is told where the file is.
    auto textFromFile = [&](SessionWindow& w, const TextFileRecord& record, const std::string& where) {
        if (!record.name->isString() || !IsTextFileName(record.name->stringValue())) {
            note(where + kTextFileKey, Mend::WrongKind);
            warnings.push_back("The text of the window \"" + w.MainWDTitle
                               + "\" could not be read back (the settings name no text file of the program): the "
                                 "window opens empty.");
            return;
        }
        const std::string& name = record.name->stringValue();
        // Each file holds one window's text: named again, it is damage, and
        // read again it would hold the same text once more in memory.
        if (!taken.insert(name).second) {
            note(where + kTextFileKey, Mend::OutOfRange);
            ++namedTwice;
            leftOut.push_back(w.MainWDTitle);
            return;
        }
        const fs::path file = folder / name;
        const std::string window = "The text of the window \"" + w.MainWDTitle + "\"";
        auto tell = [&](TextFromFile::Outcome outcome, const std::string& why) {
            switch (outcome) {
            case TextFromFile::Outcome::Text: break;
            case TextFromFile::Outcome::NoFile:
                note(where + kTextFileKey, Mend::Absent);
                warnings.push_back(window + " could not be read back (" + why + "): the window opens empty.");
                break;
            case TextFromFile::Outcome::Unreadable:
                note(where + kTextFileKey, Mend::Absent);
                warnings.push_back(window + " could not be read back (" + why + "): the window opens empty, and "
                                   + keep(file) + ".");
                break;
            case TextFromFile::Outcome::NotTheText:
                note(where + kTextFileKey, Mend::WrongKind);
                warnings.push_back(window + " in " + file.string() + " is not the one saved (" + why
                                   + "): the window opens empty, and " + keep(file) + ".");
                break;
            case TextFromFile::Outcome::NotOurs:
                note(where + kTextFileKey, Mend::WrongKind);
                warnings.push_back(window + " is not read from " + file.string()
                                   + ", which is no file of the program's (" + why + "): the window opens empty, and "
                                   + keep(file) + ".");
                break;
            case TextFromFile::Outcome::Unvouched:
                note(where + kTextFileKey, Mend::WrongKind);
                warnings.push_back(window + " in " + file.string() + " cannot be told from a file cut short or changed ("
                                   + why + "): the window opens empty, and " + keep(file) + ".");
                break;
            }
        };
        // Past the bound the text stays in its file, unread, and the session
        // keeps naming it: the next start, with fewer texts, reads it. The
        // file is held meanwhile, so that no other start removes it.
        if (const std::optional<std::uint64_t> length = RecordedLength(record.length);
            length && *length > bound - restored) {
            OpenedTextFile opened = OpenTextFile(file, length);
            // No descriptor left to hold it with (a session of hundreds of
            // such windows): named all the same, as it stands.
            const bool noDescriptor = opened.error == EMFILE || opened.error == ENFILE;
            if (opened.outcome == TextFromFile::Outcome::Text
                && static_cast<std::uint64_t>(opened.info.st_size) != *length)
                return tell(TextFromFile::Outcome::NotTheText, "it holds " + std::to_string(opened.info.st_size)
                                                                   + " of the " + std::to_string(*length)
                                                                   + " bytes saved");
            if (opened.outcome != TextFromFile::Outcome::Text && !noDescriptor)
                return tell(opened.outcome, opened.why);
            std::shared_ptr<const HeldTextFile> held =
                noDescriptor ? nullptr : HoldTextFile(std::move(opened.fd), file);
            if (!held && !noDescriptor)
                return tell(TextFromFile::Outcome::NoFile, file.string() + " is missing");
            note(where + kTextFileKey, Mend::OutOfRange);
            w.MainWDLastTextModified =
                SessionText::InFile({name, length, RecordedDigest(record.digest), std::move(held)});
            stayInFiles.push_back(w.MainWDTitle);
            return;
        }
        std::optional<FileId> asItIs;
        TextFromFile read = ReadTextFile(file, record, asItIs);
        if (read.outcome != TextFromFile::Outcome::Text)
            return tell(read.outcome, read.why);
        restored += read.text.size();
        // This very text, unchanged, keeps this file at the next save.
        if (asItIs)
            RememberTextFile({folder, name, read.text.size(), RecordedDigest(record.digest), *asItIs,
                              read.text.Shared()});
        w.MainWDLastTextModified = std::move(read.text);
    };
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
    // The texts of the settings file first: they are in memory already, and
    // those held once take no more than the file; the texts' own files then
    // come back in the room left.
    struct FromFile
    {
        std::size_t window;
        TextFileRecord record;
        std::string where;
    };
    std::vector<FromFile> fromFiles;
    auto takeText = [&](std::size_t index, const TextFileRecord& record, const std::string& where) {
        SessionWindow& w = session.windows[index];
        if (!record.name) {
            holdToTheBound(w, where);
            return;
        }
        w.MainWDLastTextModified.clear();
        fromFiles.push_back({index, record, where});
    };
    if (mode == 0)
        takeText(0, RecordIn([&](const std::string& key) { return prefs.CopyAppValue(key, app); }), std::string());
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
            takeText(session.windows.size() - 1, RecordIn([&](const std::string& key) { return items[i]->item(key); }),
                     where + "/");
        }
        if (named > maxWindows)
            tooMany = "The last session has " + std::to_string(named) + " document windows: the first "
                      + std::to_string(maxWindows) + " are restored, the others left out.";
    }
    for (const FromFile& f : fromFiles)
        textFromFile(session.windows[f.window], f.record, f.where);
    if (!tooMany.empty())
        warnings.insert(warnings.begin(), tooMany);
    if (!leftOut.empty())
        warnings.push_back(LeftOutWarning(leftOut, namedTwice, pastTheBound, bound));
    if (!stayInFiles.empty())
        warnings.push_back(StayInFilesWarning(stayInFiles, bound));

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
