#pragma once

// What the command-line tools that run an engine step on standard input
// share: reading the input (checked to be UTF-8, as the document window's
// text always is) and writing the result to standard output.

#include "engine/strings/Utf8.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace cli {

// Standard input. A file given as standard input is mapped rather than read,
// so that a large text costs no copy in memory; a pipe is read.
class Input
{
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (map_) munmap(map_, size_);
    }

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
        return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(buffer_);
    }

private:
    bool read(std::FILE* in)
    {
        struct stat st;
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            size_ = static_cast<std::size_t>(st.st_size);
            void* map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(in), 0);
            if (map != MAP_FAILED) {
                map_ = map;
                return true;
            }
            buffer_.reserve(size_ + 1);
        }
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            buffer_.append(buffer, n);
        return !std::ferror(in);
    }

    void* map_ = nullptr;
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
