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
    // last wrote), and that the new one names no more; no other file: a
    // file that could not be read may have named any of them, and a file
    // this handle never saw named is left alone. Set it before the values
    // that name files change: what the domain names when it is set is taken
    // for what its file names.
    using NamedFiles = std::function<std::set<std::string>(const PrefValue::Dictionary& values)>;
    void SetNamedFiles(const std::string& appID, NamedFiles named) const;
    // A named file that no write of this handle removes: one whose content
    // could not be taken and that could not be kept aside.
    void KeepFile(const std::string& appID, const std::string& name) const;

    // The largest domain file that is read: a larger one is kept aside as
    // damaged. AppSynchronize never writes a larger one. Tests lower it.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;
    std::uint64_t SizeLimit() const;
    void SetSizeLimit(std::uint64_t bytes);
    // A size as the user reads it: "1 GB" for the usual limit.
    static std::string SizeText(std::uint64_t bytes);
    // An upper bound of the size of the file AppSynchronize would write now.
    std::uint64_t FileSizeBound(const std::string& appID) const;

    // From now on the domain's file is written only while it is still the
    // file this handle last read or wrote: a file that another process has
    // written since is newer and stays (AppSynchronize then fails and says
    // so). The program asks for this once it has been cut off from the
    // session bus, since another start of it may have run as its one
    // instance and saved its session meanwhile.
    void KeepNewerFile();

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
        std::filesystem::path keptAside;
        std::string damage;
        // The file there could not be used and is still there: the next
        // write keeps it aside first.
        bool asideAtWrite = false;
        PrefValue::Dictionary values;
        NamedFiles named;
        // What the domain file last read or written names beside it.
        std::set<std::string> namedOnDisk;
        std::set<std::string> kept;
    };
    Domain& domain(const std::string& appID) const;
    void load(const std::string& appID, Domain& d) const;
    bool setAsideBeforeWrite(const std::string& appID, Domain& d);
    void removeNoLongerNamed(Domain& d, const std::set<std::string>& named) const;

    std::filesystem::path folder_;
    Writer writer_;
    std::uint64_t sizeLimit_ = kMaxFileBytes;
    bool keepNewerFile_ = false;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Domain> domains_;
    mutable std::string lastError_;
};
