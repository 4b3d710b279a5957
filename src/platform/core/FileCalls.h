#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

// The system calls that the atomic writes (AtomicFile) are made of, each
// answering 0 or the errno value, and the random names of the files they
// make.
namespace AtomicFile {

std::string SystemError(int err);

// An open file, closed with its owner.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error
    // can show up only here).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all of `bytes` to `fd`: 0, or the errno value.
int WriteAll(int fd, std::string_view bytes);
// Copies what `from` holds from its current offset to its end to `to`, at
// its current offset; `copied` counts the bytes. 0, or the errno value.
int CopyRest(int from, int to, off_t& copied);
// Makes the folder's entries (a rename in it) durable.
void SyncFolder(const std::filesystem::path& folder);
// Whether `fd` is the file `old` describes.
bool SameFile(int fd, const struct stat& old);

// The random part of the names of the files a write makes: 8 letters or
// digits.
inline constexpr char kIdDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t kIdLength = 8;
std::string RandomId();
bool IsId(std::string_view text);

} // namespace AtomicFile
