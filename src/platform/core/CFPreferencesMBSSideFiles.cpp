#include "platform/core/CFPreferencesMBS.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// The files beside the domain file that the settings name (the largest
// texts of a session): which are named, and the removal of those no longer
// named.

namespace fs = std::filesystem;

namespace {

// A name that the store may remove beside the domain file: a plain name,
// never a path that leads elsewhere.
bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\0') == std::string::npos;
}

// Whether two looks at a name found the same file.
bool SameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes an owner's file beside the domain file, unless a start of the
// program holds it (open, with a shared lock) for a session that still names
// it without holding its text: the file then stays, for that start to name
// or to remove itself. The lock is held across the removal, so that a start
// taking its hold meanwhile finds the file gone rather than held.
// Only a regular file of the user's is removed, as the program writes them:
// what else has the name (a link, whatever it leads to, a FIFO, a device, a
// socket, a folder, another user's file) was put there by someone else, and
// stays as it is. Nothing else is opened, so that no device is woken.
void RemoveUnlessHeld(const fs::path& file)
{
    struct stat named{};
    if (::lstat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
        return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat opened{};
    int locked = -1;
    if (::fstat(fd, &opened) == 0 && SameNode(opened, named)) {
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        // The name may have been given to another file meanwhile.
        if ((locked == 0 || errno != EWOULDBLOCK) && ::lstat(file.c_str(), &named) == 0 && SameNode(named, opened))
            ::unlink(file.c_str());
    }
    ::close(fd);
}

} // namespace

void CFPreferencesMBS::removeNoLongerNamed(Domain& d, const std::set<std::string>& named) const
{
    for (const std::string& name : d.namedOnDisk)
        if (!named.contains(name) && !d.kept.contains(name) && PlainName(name))
            RemoveUnlessHeld(folder_ / name);
}

bool CFPreferencesMBS::namedByKeptAside(const std::string& appID, Domain& d, std::set<std::string>& named) const
{
    const std::string aside = DomainFile(appID).filename().string() + ".bad";
    std::error_code ec;
    fs::directory_iterator entries(folder_, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : entries) {
        const fs::path path = entry.path();
        if (!path.filename().string().starts_with(aside))
            continue;
        const std::optional<FileStamp> stamp = StampOf(path);
        if (!stamp)
            return false;
        if (const auto cached = keptAsideNames_.find(path); cached != keptAsideNames_.end()
                                                           && cached->second.first == *stamp) {
            named.insert(cached->second.second.begin(), cached->second.second.end());
            continue;
        }
        // Read a piece at a time, each piece overlapping the one before by
        // the longest name: a damaged file of any size, in little memory.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0)
            return false;
        std::set<std::string> found;
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        constexpr std::size_t kOverlap = 255;
        std::string piece;
        bool failed = false;
        struct stat info{};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            failed = true;
        while (!failed) {
            const std::size_t kept = piece.size() > kOverlap ? kOverlap : piece.size();
            piece.erase(0, piece.size() - kept);
            piece.resize(kept + kPiece);
            const ssize_t got = ::read(fd, piece.data() + kept, kPiece);
            if (got < 0 && errno == EINTR) {
                piece.resize(kept);
                continue;
            }
            if (got < 0) {
                failed = true;
                break;
            }
            piece.resize(kept + static_cast<std::size_t>(got));
            if (got == 0)
                break;
            found.merge(d.namesIn(piece));
        }
        ::close(fd);
        if (failed)
            return false;
        named.insert(found.begin(), found.end());
        keptAsideNames_[path] = {*stamp, std::move(found)};
    }
    return true;
}

void CFPreferencesMBS::removeUnnamed(const std::string& appID, Domain& d, const std::set<std::string>& named) const
{
    // A start that could not read the settings file cannot know what it
    // named.
    if (!d.own || !d.namesIn || !d.damage.empty())
        return;
    std::set<std::string> keep = named;
    if (!namedByKeptAside(appID, d, keep))
        return;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (d.own(name) && !keep.contains(name) && !d.kept.contains(name) && PlainName(name))
            RemoveUnlessHeld(entry.path());
    }
}

void CFPreferencesMBS::SetNamedFiles(const std::string& appID, NamedFiles named, OwnFile own, NamesIn namesIn) const
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    // The first time only: later the domain may hold what no file holds yet.
    if (!d.named && named)
        d.namedOnDisk = named(d.values);
    d.named = std::move(named);
    d.own = std::move(own);
    d.namesIn = std::move(namesIn);
}

void CFPreferencesMBS::KeepFile(const std::string& appID, const std::string& name) const
{
    std::lock_guard lock(mutex_);
    domain(appID).kept.insert(name);
}
