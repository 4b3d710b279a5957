#pragma once

// What the command-line tools that run an engine step on standard input
// share: reading the input (checked to be UTF-8, as the document window's
// text always is) and writing the result to standard output.

#include "engine/strings/Utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace cli {

// Standard input. A file given as standard input is read whole into one
// block of its size, taken from the program's heap, as the Unix tools read
// theirs; a pipe is read as it comes. (A file mapped into memory instead costs
// no copy, but on this machine the first touch of each of its small pages
// costs more than the copy into the heap's huge pages: 90 ms against 30 ms
// for 64 MB.)
class Input
{
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Reads standard input; when it cannot be read or is not valid UTF-8,
    // says so on standard error, naming `program`, and returns false.
    bool ReadUtf8(const char* program)
    {
        if (!read(stdin)) {
            std::cerr << program << ": standard input could not be read\n";
            return false;
        }
        const std::size_t bad = Utf8::FirstInvalidByte(text());
        if (bad != std::string::npos) {
            std::cerr << program << ": standard input is not valid UTF-8 (byte " << bad
                      << " is not part of a well-formed character); nothing was changed\n";
            return false;
        }
        return true;
    }

    std::string_view text() const
    {
        return file_ ? std::string_view(file_.get(), size_) : std::string_view(buffer_);
    }

private:
    bool read(std::FILE* in)
    {
        struct stat st;
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // Left uninitialised: filling it first would be one more pass.
            const auto size = static_cast<std::size_t>(st.st_size);
            std::unique_ptr<char[]> file(new char[size]);
            std::size_t got = 0;
            while (got < size) {
                const ssize_t n = ::read(fileno(in), file.get() + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got == size) {
                file_ = std::move(file);
                size_ = size;
                return true;
            }
            // The file changed size while it was read: read it as a pipe.
            if (lseek(fileno(in), 0, SEEK_SET) != 0) return false;
        }
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            buffer_.append(buffer, n);
        return !std::ferror(in);
    }

    std::unique_ptr<char[]> file_;
    std::size_t size_ = 0;
    std::string buffer_;
};

// Writes `text` to standard output; when it cannot, says so on standard
// error, naming `program`, and returns false.
inline bool WriteOutput(std::string_view text, const char* program)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::cerr << program << ": standard output could not be written\n";
        return false;
    }
    return true;
}

} // namespace cli
