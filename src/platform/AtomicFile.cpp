/*
 * Fills a temporary file beside the target and swaps it in as the last step, so a failure on the
 * way leaves the target untouched. Once the temporary file exists, a failing step unlinks it
 * before reporting.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace AtomicFile {

bool Write(const fs::path& file, std::string_view bytes, std::string* error)
{
    auto failed = [&](const std::string& why) {
        if (error)
            *error = "Could not write " + file.string() + ": " + why;
        return false;
    };

    std::error_code ec;
    // A bare name such as "notes.txt" has an empty parent path, which cannot be created as a
    // folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec)
        return failed(ec.message());

    // Same folder, as rename cannot cross file systems.
    std::string tmpl = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return failed(std::strerror(errno));

    // Keep the permissions of the file we replace; new files get the usual ones.
    struct stat st {};
    const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // May take fewer bytes than asked: 4 of 10 leaves 6 for the next round.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Read before close and unlink, which may change errno; a return of 0 sets none.
            const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return failed(why);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return failed(why);
    }
    if (std::rename(tmpl.c_str(), file.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return failed(why);
    }
    return true;
}

} // namespace AtomicFile
