#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and all-or-nothing writes: of the program's own files
// (presets, settings) and of the user's documents.
namespace AtomicFile
{
enum class ReadStatus
{
    Ok,
    Missing,  // no file at the path
    TooLarge, // larger than the limit the caller gave
    Failed,   // exists but could not be read (permissions, a folder, an I/O error)
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;
    std::string error; // the system's reason when Failed
};

ReadResult ReadWhole(const std::filesystem::path& path, std::size_t maxBytes);

// Writes `bytes` to a new file in the same folder and renames it over `path`, so
// that the previous file stays whole until the new one is complete. For the
// program's own files (presets, settings): the new file keeps the old one's
// permissions, made writable for its owner. It replaces nothing but a
// regular file, and follows a symbolic link only to a file in the same
// folder (OwnFileTarget): anything else is refused. False, with the
// system's reason (or why it is refused), on failure; the previous file is
// then untouched.
//
// The new file has no name until it is complete (O_TMPFILE), where the file
// system allows it: a write killed on its way, however large, leaves nothing
// in the folder. Elsewhere it is written under a temporary name, "." + the
// file's name + ".tmp-" and 8 letters or digits; each write first removes
// those of the same file that a killed write left (RemoveStaleTemporaries).
// Over an existing file the new one is made 0600 and given its final
// permissions before its first byte, so that the text is never readable by
// more people than the old file allowed.
bool Write(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Where a write of one of the program's own files at `path` goes: `path`
// itself, or the file that a symbolic link there leads to in the same
// folder. Empty, with the reason in `why`, where no write of the program's
// may go: a link that leads out of the folder (never followed, whatever it
// leads to) and anything but a regular file (a FIFO, a device, a folder),
// which the write would replace.
std::filesystem::path OwnFileTarget(const std::filesystem::path& path, std::string& why);

// The steps of Write and WriteUserFile at which the system can fail.
enum class Step
{
    CreateTemp,    // the new file in the target's folder (a folder the user cannot
                   // write: WriteUserFile writes an existing file in place instead)
    CreateUnnamed, // a file with no name (a file system that has none): the
                   // write goes on under a temporary name instead
    WriteBytes,    // the content (a full disk, a quota)
    Sync,          // flushing it to the disk (an I/O error)
    Link,          // giving the complete file without a name its temporary name
    Rename,        // putting it in place of the old file
    Backup,        // WriteUserFile in place: the safe copy of the old content
    Restore,       // WriteUserFile in place, after a failure: putting the old content back
    CopyAttributes, // WriteUserFile: the old file's ACL and extended attributes onto
                    // the new file (a file system that refuses one): the write
                    // goes on in place instead
};
// Answers 0 to let a step run, or the errno value with which it fails. Lets
// tests make each step fail as the system would, also where they run as root,
// which ignores file permissions.
using FaultHook = std::function<int(Step)>;
bool Write(const std::filesystem::path& path, std::string_view bytes, std::string& error, const FaultHook& fault);
// The same with the content given in pieces, written one after the other, so
// that a caller never joins a large text to a header in a copy of its own.
bool Write(const std::filesystem::path& path, std::span<const std::string_view> pieces, std::string& error,
           const FaultHook& fault);
// The same with the content made while it is written: `source` hands each
// piece in turn to the function it is given, which answers false when the
// piece could not be written (`source` then stops and answers false). A large
// text is so written without a whole copy of it in memory.
using Put = std::function<bool(std::string_view)>;
using Source = std::function<bool(const Put& put)>;
// Who may read the new file: as the old one allowed (above), or its owner
// alone (0600) from the moment it is made, whatever the umask and the old
// file's mode: for the files that hold the user's texts unasked (the
// settings, the session's texts).
enum class Access
{
    AsBefore,
    OwnerOnly,
};
bool Write(const std::filesystem::path& path, const Source& source, std::string& error, const FaultHook& fault,
           Access access = Access::AsBefore);

// Writes a file of the user's (a saved document) as careful editors do, all
// or nothing as Write, and keeps what the user expects of the file:
// - a symbolic link stays, and the file it leads to is written (each link
//   taken relative to its own folder; a link to no file makes that file);
// - the file keeps its mode, and its owner and group where the user may
//   give them (root always; another user the group of a group it is in);
// - it keeps its ACL and its extended attributes ("user.*" and the others
//   the user may read), given to the new file before its first byte; a new
//   file takes no ACL from its folder that the old one did not have, so
//   that no one gains access the old file did not give. A program's
//   capabilities ("security.capability") go, as any write drops them;
// - a file with several names (hard links), one whose owner or group the
//   user could not give back, one whose attributes the new file could not
//   be given, and one in a folder the user may not write, is written in
//   place, after a safe copy of its old content (see SafeCopyFolder) that
//   puts it back when the write fails;
// - a file the user may not write fails with EACCES and stays as it is:
//   one the system would refuse, and one that grants no one write
//   permission (0444), which even root, whom the system lets write
//   anything, does not write over. Something that is not a regular file
//   (a FIFO, a device, a folder) fails too and stays.
bool WriteUserFile(const std::filesystem::path& path, const Source& source, std::string& error,
                   const FaultHook& fault);

// Where a write in place keeps the safe copy of the file's old content:
// "Safe Copies" in the program's own data folder ($XDG_DATA_HOME/Korvia/
// Sivlo), made the user's alone (0700), so that it can be kept whatever
// folder the file is in. The copy (0600) is named by 8 letters or digits, a
// "-" and the file's name ("k3v9x0ab-notes.txt"), and beside it a record
// (the 8 letters or digits and ".record") holds the file's path. The copy
// is whole on the disk, and its record written, before the file is
// touched; both go once the new content is whole on the disk (or the old
// content put back). A write killed on its way, or a machine that stopped,
// leaves them: the file may then be torn, and the copy holds the text it
// had before that write.
std::filesystem::path SafeCopyFolder();

// A safe copy that a write in place left: the file it was made of, as the
// record names it, and the copy.
struct LeftSafeCopy
{
    std::filesystem::path file;
    std::filesystem::path copy;
};
// The safe copies of the writes in place that were cut short, for the user
// to be told: those that a write running now (in any process) holds are
// not, and neither are those that hold nothing the user could miss, which
// go: a copy without a record (its write was cut short before it touched
// the file), one whose file holds the very same content (the write never
// changed it), a record whose copy the user has removed. A copy that is
// told about stays until the user removes it.
std::vector<LeftSafeCopy> LeftSafeCopies();

// Removes the temporary files that Write left beside `path` when its process
// was killed during a write: those of this file only, and only those that no
// write in any process has open now (each write holds a lock on its own until
// the rename). Answers how many were removed.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& path);

// Removes the file; a missing file is no failure.
bool Remove(const std::filesystem::path& path, std::string& error);
} // namespace AtomicFile
