#pragma once

#include "platform/core/PrefValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The application's preferences domain: a binary property list named after the
// application id ("com.korvia.Sivlo.plist") in $XDG_CONFIG_HOME. Values live in
// memory; AppSynchronize writes the domain atomically.
//
// The domain file is read and written only where it is a regular file, or
// a symbolic link to one in the same folder (AtomicFile::OwnFileTarget): a
// link that leads out of the folder, or a FIFO, a device or a folder in its
// place, is kept aside at the start as a damaged file is, and a write
// meeting one there later fails and says why, replacing nothing.
//
// A domain file that cannot be read or is damaged never stops the program:
// the domain starts empty, and the file is kept aside under the same name
// with ".bad" appended (".bad.1", ".bad.2"... when one was kept before:
// SetAside::Move) so that no write takes its place. A damaged file goes
// aside at once; one that could not be read (its permissions, an I/O error,
// too little memory) is no damage: it stays where it is until this handle
// writes the domain, so that a start cut short before then leaves it as it
// was for the next.
// The first read also removes the temporary files that a write killed on its
// way left beside the domain file (AtomicFile::RemoveStaleTemporaries).
//
// The domain file and what it names beside it (the session's largest texts,
// in files of their own) are written as one: see SetNamedFiles. Both are
// the user's alone (0600), in folders made 0700.
class CFPreferencesMBS
{
public:
    // The current application's identifier; the domain file is this plus ".plist".
    static const std::string kCurrentApplication;

    // A handle over the domains in `folder` (default: $XDG_CONFIG_HOME, else ~/.config).
    explicit CFPreferencesMBS(std::filesystem::path folder = DefaultFolder());
    ~CFPreferencesMBS();
    CFPreferencesMBS(const CFPreferencesMBS&) = delete;
    CFPreferencesMBS& operator=(const CFPreferencesMBS&) = delete;

    static std::filesystem::path DefaultFolder();

    // The program's one handle (MainApp.prefSV); ResetShared makes it anew over
    // the current $XDG_CONFIG_HOME, dropping unsaved values (tests use it).
    static CFPreferencesMBS& Shared();
    static void ResetShared();

    // The value under `key`, or null when the key is absent.
    PrefRef CopyAppValue(const std::string& key, const std::string& appID) const;
    // Stores `value` under `key`; a null value removes the key.
    void SetAppValue(const std::string& key, PrefRef value, const std::string& appID);
    // Writes the domain to its file. False, with LastError set, when it could
    // not be written; the previous file is then left as it was.
    bool AppSynchronize(const std::string& appID);

    std::string LastError() const;
    std::filesystem::path DomainFile(const std::string& appID) const;
    // Whether the domain file existed when the domain was first read.
    bool DomainFileExisted(const std::string& appID) const;
    // Where a damaged domain file was kept aside, or empty.
    std::filesystem::path KeptAsideFile(const std::string& appID) const;
    // Why the domain file could not be used when it was first read (damaged,
    // unreadable) and where it is kept, for the user; empty when it was read
    // or did not exist.
    std::string DamageReport(const std::string& appID) const;

    // The files beside the domain file that a domain's values name (their
    // plain names), as its owner tells them. Once this is set, every write
    // of the domain file that succeeds removes the files that the file it
    // replaced named, as far as this handle knows it (the file it read, or
    // last wrote), and that the new one names no more. Set it before the
    // values that name files change: what the domain names when it is set
    // is taken for what its file names.
    //
    // `own` tells the owner's files by their name, and `namesIn` finds the
    // names of its files in any bytes (a damaged file's). With them, a write
    // that succeeds also removes every file of the owner's beside it that
    // neither the new file nor a settings file kept aside (".bad") names: a
    // file that a write killed on its way, or that failed for memory, left.
    // No file is removed after a start that could not read the settings
    // file (it may have named any of them), nor while a file kept aside
    // cannot be read, nor one that a start of the program holds open with a
    // shared lock (flock) because a session it keeps still names it: that
    // start names it in its own writes, or removes it once it no longer does.
    // Only regular files of the user's go: whatever else has such a name (a
    // link, never followed; a FIFO, a device, a socket, a folder; another
    // user's file) is no file of the owner's and stays.
    using NamedFiles = std::function<std::set<std::string>(const PrefValue::Dictionary& values)>;
    using OwnFile = std::function<bool(std::string_view name)>;
    using NamesIn = std::function<std::set<std::string>(std::string_view bytes)>;
    void SetNamedFiles(const std::string& appID, NamedFiles named, OwnFile own = {}, NamesIn namesIn = {}) const;
    // A named file that no write of this handle removes: one whose content
    // could not be taken and that could not be kept aside.
    void KeepFile(const std::string& appID, const std::string& name) const;

    // Another process of the program (another start on another session bus,
    // sharing the user's folders) may write the domain's file while this
    // handle holds what it read. Each write looks at the file first: when it
    // is no longer the file this handle last read or wrote (its stamp: the
    // same file, size and time), the write takes it in rather than writing
    // over it. Every key that this handle has not changed since takes the
    // newer file's value, every other keeps this handle's; then the owner's
    // `Merge` (when set) settles its own keys, so that what the other
    // process saved there is kept with what this one writes. It is given the
    // owner's kept values (below) to keep what it must remember, and
    // `theirsFirst` (see KeepNewerFile). It runs inside the write: it must
    // not call on the handle.
    using Merge = std::function<void(PrefValue::Dictionary& merged, const PrefValue::Dictionary& ours,
                                     const PrefValue::Dictionary& base, const PrefValue::Dictionary& theirs,
                                     PrefValue::Dictionary& kept, bool theirsFirst)>;
    void SetMerge(const std::string& appID, Merge merge) const;
    // Values that the owner keeps with the domain from one write to the next
    // and that are never written (SavedSession: the windows of other starts
    // that it has taken in).
    PrefRef CopyKeptValue(const std::string& key, const std::string& appID) const;
    void SetKeptValue(const std::string& key, PrefRef value, const std::string& appID);

    // The newer file, for an owner that puts what it carries over into its
    // own values before the write (so that the files beside it are counted):
    // its values, and this handle's as it last read or wrote them.
    struct Newer
    {
        PrefValue::Dictionary base;
        PrefValue::Dictionary theirs;
    };
    // Reads the file when another process has written it since this handle
    // last read or wrote it; `newer` stays empty when it has not, or when
    // that file is damaged (then kept aside at the write, as at a start).
    // False, with the reason, when it cannot be read: no write then takes
    // its place.
    bool NewerFile(const std::string& appID, std::optional<Newer>& newer, std::string& error) const;

    // Held while the domain's file and the files beside it are written, so
    // that two processes of the program never write them at once, and no
    // file that the other is writing is taken for one that nothing names.
    // A write waits for the other's (kLockWaitMs at most, then fails and
    // says why). Writes of one handle may nest; those of another thread wait.
    class WriteLock
    {
    public:
        WriteLock(WriteLock&& other) noexcept;
        WriteLock& operator=(WriteLock&&) = delete;
        ~WriteLock();
        explicit operator bool() const { return error_.empty(); }
        const std::string& Error() const { return error_; }

    private:
        friend class CFPreferencesMBS;
        WriteLock(const CFPreferencesMBS* prefs, std::string error) : prefs_(prefs), error_(std::move(error)) {}
        const CFPreferencesMBS* prefs_;
        std::string error_;
    };
    WriteLock LockForWrite() const;
    static constexpr int kLockWaitMs = 30000;

    // The largest domain file that is read: a larger one is kept aside as
    // damaged. AppSynchronize never writes a larger one. Tests lower it.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;
    std::uint64_t SizeLimit() const;
    void SetSizeLimit(std::uint64_t bytes);
    // A size as the user reads it: "1 GB" for the usual limit.
    static std::string SizeText(std::uint64_t bytes);
    // An upper bound of the size of the file AppSynchronize would write now.
    std::uint64_t FileSizeBound(const std::string& appID) const;

    // From now on a newer file's windows come first in what a write takes
    // in (see SetMerge): the program asks for this once it has been cut off
    // from the session bus, since another start of it may have run as its
    // one instance and saved its session meanwhile.
    void KeepNewerFile();
    bool NewerFileFirst() const;

    // Puts the domain's bytes into its file: AtomicFile::Write. Tests put a
    // failing writer in its place, since file permissions do not stop root.
    using Writer = std::function<bool(const std::filesystem::path& file, std::string_view bytes,
                                      std::string& error)>;
    void SetWriter(Writer writer);

private:
    // Which file a path names, and how it was when last seen: a file
    // written anew (a rename over it) or changed in place differs.
    struct FileStamp
    {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> StampOf(const std::filesystem::path& file);

    struct Domain
    {
        bool loaded = false;
        bool existed = false;
        // The file as this handle last read or wrote it; none when there was
        // none.
        std::optional<FileStamp> stamp;
        // Its values then: what a key held before this handle changed it.
        PrefValue::Dictionary base;
        // A newer file read (NewerFile), for the write that takes it in.
        std::optional<FileStamp> newerStamp;
        PrefValue::Dictionary newer;
        std::filesystem::path keptAside;
        std::string damage;
        // The file there could not be used and is still there: the next
        // write keeps it aside first.
        bool asideAtWrite = false;
        PrefValue::Dictionary values;
        NamedFiles named;
        OwnFile own;
        NamesIn namesIn;
        Merge merge;
        PrefValue::Dictionary keptValues;
        // What the domain file last read or written names beside it.
        std::set<std::string> namedOnDisk;
        std::set<std::string> kept;
    };
    Domain& domain(const std::string& appID) const;
    void load(const std::string& appID, Domain& d) const;
    bool setAsideBeforeWrite(const std::string& appID, Domain& d);
    void removeNoLongerNamed(Domain& d, const std::set<std::string>& named) const;
    // Reads the file when it is no longer the one this handle left: false
    // when it cannot be read. Called with mutex_ held.
    bool readNewer(const std::string& appID, Domain& d, std::string& error) const;
    // Takes the newer file read into the values to write.
    void takeInNewer(Domain& d) const;
    // The owner's files that the settings files kept aside name; false when
    // one of them cannot be read.
    bool namedByKeptAside(const std::string& appID, Domain& d, std::set<std::string>& named) const;
    void removeUnnamed(const std::string& appID, Domain& d, const std::set<std::string>& named) const;
    void unlock() const;

    std::filesystem::path folder_;
    Writer writer_;
    std::uint64_t sizeLimit_ = kMaxFileBytes;
    bool keepNewerFile_ = false;
    mutable std::mutex mutex_;
    // The write lock: held by one thread's writes at a time (they may
    // nest), the folder held open and locked meanwhile.
    mutable std::recursive_mutex writeMutex_;
    mutable int lockFd_ = -1;
    mutable int lockDepth_ = 0;
    // What the settings files kept aside name, by file as last seen.
    mutable std::map<std::filesystem::path, std::pair<FileStamp, std::set<std::string>>> keptAsideNames_;
    mutable std::map<std::string, Domain> domains_;
    mutable std::string lastError_;
};
