/*
 * Names, checks, reads, holds and writes the files that carry session texts, and finds which of
 * them the settings name. A read goes through Open, which judges the file without reading it, and
 * then Read compares length and digest before it gives the text out. Write draws a fresh name and
 * leaves the writing to AtomicFile, with CopyOf as a source when the bytes come from a file held
 * open. Remember and KnownOf share one list under a mutex, and an entry counts only while the file
 * on disk keeps the identity noted for it.
 */
#include "prefs/core/SessionTextFiles.h"

#include "engine/strings/MD5.h"
#include "engine/strings/Utf8.h"
#include "prefs/core/SessionWindowKeys.h"

#include "platform/core/CFPreferencesMBS.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <thread>

#include <fcntl.h>

namespace fs = std::filesystem;

namespace SessionTextFiles {

namespace {

// Made on first use: the application's name is another file's constant,
// which may not be made yet while this file's constants are.
const std::string& Prefix()
{
    static const std::string prefix = CFPreferencesMBS::kCurrentApplication + ".text-";
    return prefix;
}
constexpr std::string_view kSuffix = ".txt";
constexpr std::size_t kLetters = 8;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// A name no file in `folder` has.
std::string NewName(const fs::path& folder)
{
    static std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    // Draws again while the name is taken; 36 characters in 8 places give about 2.8 million
    // million names, so a second draw is rare. The name is only chosen here, not reserved.
    for (;;) {
        std::string name = Prefix();
        for (std::size_t i = 0; i < kLetters; ++i)
            name += kAlphabet[pick(random)];
        name += kSuffix;
        // A folder that cannot be looked into cannot be written either: the
        // write says why. A name a link takes, even one that leads nowhere,
        // is taken.
        std::error_code ec;
        // When the look itself fails, the status is of unknown type, which exists() counts as
        // absent, so the loop ends instead of drawing for ever.
        if (!fs::exists(fs::symlink_status(folder / name, ec)))
            return name;
    }
}

std::mutex g_knownMutex;
std::vector<KnownTextFile> g_known;

} // namespace

bool IsName(std::string_view name)
{
    const std::string& prefix = Prefix();
    // The exact length comes first, so that prefix, letters and suffix cannot overlap and the
    // substr below takes just the eight in the middle.
    if (name.size() != prefix.size() + kLetters + kSuffix.size() || !name.starts_with(prefix)
        || !name.ends_with(kSuffix))
        return false;
    const std::string_view letters = name.substr(prefix.size(), kLetters);
    return letters.find_first_not_of(kAlphabet) == std::string_view::npos;
}

std::set<std::string> NamesIn(std::string_view bytes)
{
    std::set<std::string> found;
    const std::string& prefix = Prefix();
    const std::size_t length = prefix.size() + kLetters + kSuffix.size();
    // The search resumes one byte after each hit, not after a whole name, so a damaged name does
    // not hide a good one that starts inside its length. A name cut off by the end of the bytes is
    // passed over.
    for (std::size_t at = bytes.find(prefix); at != std::string_view::npos; at = bytes.find(prefix, at + 1))
        if (at + length <= bytes.size() && IsName(bytes.substr(at, length)))
            found.emplace(bytes.substr(at, length));
    return found;
}

fs::path Folder(const CFPreferencesMBS& prefs)
{
    return prefs.DomainFile(CFPreferencesMBS::kCurrentApplication).parent_path();
}

std::string HexDigest(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // High half first, two characters for each byte: 0x0b gives "0b". Read compares digests as
    // strings, so the lower case matters.
    for (const std::uint8_t b : MD5Digest(bytes)) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

FileId IdOf(const struct stat& info)
{
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::optional<FileId> IdAt(const fs::path& file)
{
    struct stat info{};
    // lstat looks at a link itself, which then fails the regular file test. Missing and not
    // regular both give nullopt, which equals no FileId.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return IdOf(info);
}

OpenedTextFile Open(const fs::path& file, const std::optional<std::uint64_t>& length)
{
    using Outcome = TextFromFile::Outcome;
    OpenedTextFile opened;
    // The file itself, never what a link in its place leads to, and never
    // waiting on a FIFO put there: the program made a regular file of the
    // user's, and anything else is not the text (a link to another file
    // would read that file into a window and then into the settings).
    const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // A failed result still carries what was gathered so far, the open descriptor included; it is
    // closed when the result goes.
    auto fail = [&](Outcome outcome, std::string why) {
        opened.outcome = outcome;
        opened.why = std::move(why);
        return std::move(opened);
    };
    if (raw < 0) {
        // Copied at once, since building the message may change errno.
        const int error = opened.error = errno;
        if (error == ENOENT)
            return fail(Outcome::NoFile, file.string() + " is missing");
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
        if (error == ELOOP)
            return fail(Outcome::NotOurs, "it is a symbolic link");
        return fail(Outcome::Unreadable, file.string() + ": " + std::strerror(error));
    }
    opened.fd.reset(raw);
    // Asked of the descriptor, not the path, so the checks below concern the very file opened even
    // if its name is given to another meanwhile.
    if (::fstat(raw, &opened.info) != 0)
        return fail(Outcome::Unreadable, file.string() + ": " + std::strerror(errno));
    if (!S_ISREG(opened.info.st_mode))
        return fail(Outcome::NotOurs, "it is not a regular file");
    if (opened.info.st_uid != ::geteuid())
        return fail(Outcome::NotOurs, "it belongs to another user");
    if (!length)
        return fail(Outcome::Unvouched, "the settings keep no length for it");
    // Only a longer file is refused here. With 100 bytes recorded, 120 stops at this test, while
    // 80 passes and is turned down by Read.
    if (static_cast<std::uint64_t>(opened.info.st_size) > *length)
        return fail(Outcome::NotTheText, "it is longer than the " + std::to_string(*length) + " bytes saved");
    opened.outcome = Outcome::Text;
    return opened;
}

TextFromFile Read(const fs::path& file, const std::optional<std::uint64_t>& length, const std::string& digest,
                  std::optional<FileId>& asItIs)
{
    using Outcome = TextFromFile::Outcome;
    OpenedTextFile opened = Open(file, length);
    // Past this point `length` holds a value, because Open gives Text only when it does; the uses
    // of *length below rely on that.
    if (opened.outcome != Outcome::Text)
        return {opened.outcome, {}, std::move(opened.why)};
    const int raw = opened.fd.get();
    const std::uint64_t size = static_cast<std::uint64_t>(opened.info.st_size);
    try {
        // No more than the text saved: a file that grows meanwhile is not it.
        std::string bytes;
        // Sized by the file, which Open found no longer than the length recorded, so a huge
        // recorded number alone allocates nothing.
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(raw, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return {Outcome::Unreadable, {}, file.string() + ": " + std::strerror(errno)};
            // The file became shorter after fstat; the length test below then rejects it.
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        if (bytes.size() != *length)
            return {Outcome::NotTheText, {},
                    "it holds " + std::to_string(bytes.size()) + " of the " + std::to_string(*length)
                        + " bytes saved"};
        // An empty digest means none was recorded, and the length alone decides.
        if (!digest.empty() && HexDigest(bytes) != digest)
            return {Outcome::NotTheText, {}, "its bytes are not those saved"};
        // Written as UTF-8 by the program; anything else became U+FFFD.
        if (!Utf8::IsValid(bytes))
            bytes = Utf8::Sanitize(bytes);
        else
            asItIs = IdOf(opened.info);
        return {Outcome::Text, SessionText(std::make_shared<const std::string>(std::move(bytes))), {}};
    } catch (const std::bad_alloc&) {
        // Lack of memory for a large text is reported as a failure of this one file.
        return {Outcome::Unreadable, {}, file.string() + ": " + std::strerror(ENOMEM)};
    }
}

std::shared_ptr<const HeldTextFile> Hold(Descriptor fd, const fs::path& file)
{
    // A removal holds the file's lock for a moment: waited for. Where the
    // file system keeps no locks the file is held open all the same.
    for (int tries = 0; tries < 400; ++tries) {
        // LOCK_NB with pauses of 5 ms bounds the wait to about two seconds in 400 tries, where a
        // blocking lock could wait without end. An interrupted call is tried again without a
        // pause.
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (errno == EWOULDBLOCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto held = std::make_shared<const HeldTextFile>(fd.release());
    // Looked at after the wait for the lock, because a removal may have taken the name away
    // meanwhile. On null the descriptor is closed with `held`.
    return held->NamedAs(file) ? held : nullptr;
}

void Remember(KnownTextFile known)
{
    const std::lock_guard lock(g_knownMutex);
    // Replaces an older entry for the same file, so the list has at most one for each folder and
    // name.
    std::erase_if(g_known, [&](const KnownTextFile& k) { return k.folder == known.folder && k.name == known.name; });
    g_known.push_back(std::move(known));
}

std::optional<KnownTextFile> KnownOf(const fs::path& folder, std::uint64_t length,
                                     const std::function<bool(const KnownTextFile&)>& same,
                                     const std::set<std::string>& taken)
{
    const std::lock_guard lock(g_knownMutex);
    // Forgets files that are gone, replaced or changed, in whatever folder, before any is offered.
    std::erase_if(g_known, [](const KnownTextFile& k) { return IdAt(k.folder / k.name) != k.id; });
    // `same` runs last, only for entries that pass the cheaper tests. It runs with the mutex held,
    // so it must not call Remember or KnownOf. A copy is returned, as the list may change once the
    // lock is let go.
    for (const KnownTextFile& k : g_known)
        if (k.folder == folder && k.length == length && !taken.contains(k.name) && same(k))
            return k;
    return std::nullopt;
}

bool Write(const fs::path& folder, const AtomicFile::Source& source, std::vector<fs::path>& made, std::string& name,
           std::string& error)
{
    name = NewName(folder);
    // Noted before the write, so that the caller can take back a failed one too. The reference
    // holds only until `made` grows again.
    const fs::path& file = made.emplace_back(folder / name);
    if (AtomicFile::Write(file, source, error, {}, AtomicFile::Access::OwnerOnly))
        return true;
    error = "Could not write " + file.string() + ": " + error;
    return false;
}

AtomicFile::Source CopyOf(const HeldTextFile& held, std::uint64_t length)
{
    // Only the descriptor's number is captured: the HeldTextFile must outlive the source made from
    // it.
    return [fd = held.Fd(), length](const AtomicFile::Put& put) {
        std::string piece(std::size_t(1) << 20, '\0');
        for (std::uint64_t at = 0; at < length;) {
            // pread takes its own offset, so each run starts at byte 0 wherever the descriptor
            // stands. With a length of 2.5 MiB the pieces are 1, 1 and 0.5 MiB.
            const ssize_t got = ::pread(fd, piece.data(), std::min<std::uint64_t>(piece.size(), length - at),
                                        static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            // An end of file before `length` is a failure as well, so a shortened file is not
            // copied as if it were the whole text.
            if (got <= 0 || !put(std::string_view(piece.data(), static_cast<std::size_t>(got))))
                return false;
            at += static_cast<std::uint64_t>(got);
        }
        return true;
    };
}

} // namespace SessionTextFiles

bool HeldTextFile::NamedAs(const std::filesystem::path& file) const
{
    struct stat named{}, held{};
    // Inode numbers are unique only within one device, so both are compared. Size and time are
    // not: a file changed in place is still the same file here.
    return ::lstat(file.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && S_ISREG(named.st_mode)
           && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

std::set<std::string> SavedSession::NamedTextFiles(const PrefValue::Dictionary& values)
{
    std::set<std::string> named;
    auto note = [&](const PrefRef& file) {
        // Anything but a string of the exact form is left out, so a damaged entry names no file.
        if (file && file->isString() && SessionTextFiles::IsName(file->stringValue()))
            named.insert(file->stringValue());
    };
    // One window's keys lie at the top level of the settings, the others' in the array of open
    // documents; both places have to be searched.
    if (const auto top = values.find(SessionWindowKeys::kTextFileKey); top != values.end())
        note(top->second);
    if (const auto documents = values.find(SessionWindowKeys::kOpenDocuments);
        documents != values.end() && documents->second && documents->second->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : documents->second->arrayValue())
            if (d && d->kind() == PrefValue::Kind::Dictionary)
                note(d->item(SessionWindowKeys::kTextFileKey));
    return named;
}

void SavedSession::RemoveKilledTextWrites(const CFPreferencesMBS& prefs)
{
    const fs::path folder = SessionTextFiles::Folder(prefs);
    std::error_code ec;
    // With `ec`, a folder that cannot be opened gives an empty walk instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // ".NAME.tmp-…": a write of a text's file killed on its way; the
        // write itself, once whole, has a name that the settings name.
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("." + SessionTextFiles::Prefix()))
            continue;
        const std::size_t tmp = name.find(".tmp-");
        // For ".NAME.tmp-1" the part between the leading dot and ".tmp-" is NAME. Only if IsName
        // accepts it is it handed on, so temporaries of other files are left alone.
        if (tmp != std::string::npos && SessionTextFiles::IsName(name.substr(1, tmp - 1)))
            AtomicFile::RemoveStaleTemporaries(folder / name.substr(1, tmp - 1));
    }
}
