/*
 * Wraps the POSIX calls for writing, copying, syncing and comparing files, and makes and checks
 * random ids. CopyRest passes each piece it reads to WriteAll, and both retry calls that a signal
 * interrupted.
 */
#include "platform/core/FileCalls.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>

namespace AtomicFile {

std::string SystemError(int err)
{
    return std::strerror(err);
}

int WriteAll(int fd, std::string_view bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take only part of the bytes; the next one goes on from there.
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

int CopyRest(int from, int to, off_t& copied)
{
    copied = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int err = WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return err;
        // Counted only once the whole piece is written, so after a failed write `to` may hold more
        // than `copied` says.
        copied += got;
    }
}

void SyncFolder(const std::filesystem::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: a failure here is not reported.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool SameFile(int fd, const struct stat& old)
{
    struct stat info{};
    // Inode numbers are unique only within one device, so both must match.
    return ::fstat(fd, &info) == 0 && info.st_dev == old.st_dev && info.st_ino == old.st_ino;
}

std::string RandomId()
{
    static std::mt19937_64 generator{std::random_device{}()};
    std::string id;
    // sizeof counts the closing NUL too: 37 - 1 leaves 36 digits, indices 0 to 35.
    for (std::size_t i = 0; i < kIdLength; ++i)
        id += kIdDigits[generator() % (sizeof kIdDigits - 1)];
    return id;
}

bool IsId(std::string_view text)
{
    const std::string_view digits(kIdDigits, sizeof kIdDigits - 1);
    return text.size() == kIdLength && text.find_first_not_of(digits) == std::string_view::npos;
}

} // namespace AtomicFile
