#pragma once

#include "prefs/core/SavedSession.h"

#include "platform/core/AtomicFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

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
    bool NamedAs(const std::filesystem::path& file) const;

private:
    int fd_;
};

// The session's texts in files of their own beside the settings file: their
// names, reading one back, writing one, and what this process knows of those
// it read or wrote.
namespace SessionTextFiles {

namespace fs = std::filesystem;

// "com.korvia.Sivlo.text-" eight letters or digits ".txt", in the settings
// file's folder.
bool IsName(std::string_view name);
// The names of such files that some bytes hold (a damaged settings file's,
// read as it is).
std::set<std::string> NamesIn(std::string_view bytes);
// The settings file's folder, where they are.
fs::path Folder(const CFPreferencesMBS& prefs);

// MD5 in lower-case hex, as the settings record it.
std::string HexDigest(std::string_view bytes);

// Which file a descriptor or a name is, and how it was when looked at: a
// file written anew or changed in place since is another.
struct FileId
{
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileId&) const = default;
};
FileId IdOf(const struct stat& info);
// The regular file a name holds now (never what a link there leads to).
std::optional<FileId> IdAt(const fs::path& file);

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
// `length` is the text's length that the settings record, when they do.
OpenedTextFile Open(const fs::path& file, const std::optional<std::uint64_t>& length);

// The text of a window kept in a file of its own, checked against the
// length and digest recorded; `asItIs` tells the file as it was read when
// the text is its very bytes.
TextFromFile Read(const fs::path& file, const std::optional<std::uint64_t>& length, const std::string& digest,
                  std::optional<FileId>& asItIs);

// Holds the text's file open as `fd` at `file`; null when it was removed
// before the hold was taken.
std::shared_ptr<const HeldTextFile> Hold(Descriptor fd, const fs::path& file);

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
void Remember(KnownTextFile known);
// The file in `folder`, other than those `taken`, that holds as it was read
// or written the text of `length` bytes that `same` recognises.
std::optional<KnownTextFile> KnownOf(const fs::path& folder, std::uint64_t length,
                                     const std::function<bool(const KnownTextFile&)>& same,
                                     const std::set<std::string>& taken);

// Writes a new text's file in `folder` under a fresh name with what `source`
// gives: the user's alone, as the settings file. Its name, or why not; the
// file goes into `made` either way, for the caller to take back.
bool Write(const fs::path& folder, const AtomicFile::Source& source, std::vector<fs::path>& made, std::string& name,
           std::string& error);
// What a held file gives for a write anew: its first `length` bytes.
AtomicFile::Source CopyOf(const HeldTextFile& held, std::uint64_t length);

} // namespace SessionTextFiles
