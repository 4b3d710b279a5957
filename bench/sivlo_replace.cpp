// sivlo_replace: runs the Find & Replace window's Replace All engine step
// (QuickReplace::Apply, the step the document window runs on the whole text)
// on standard input and writes the result to standard output.
//
//   sivlo_replace [-i] [-w] [-x] [-t] FIND REPLACEMENT
//
//   -i  ignore case (the box "Ignore case"; off by default here)
//   -w  whole words only (literal find text between word boundaries)
//   -x  FIND and REPLACEMENT are regular expressions
//   -t  print the engine step's own time (and the number of characters
//       before and after) to standard error
//
// Exit status: 0 done; 1 the pattern is not usable (nothing is written);
// 2 usage, unreadable input or input that is not valid UTF-8.

#include "document/core/QuickReplace.h"
#include "engine/strings/Utf8.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

int Usage()
{
    std::cerr << "usage: sivlo_replace [-i] [-w] [-x] [-t] FIND REPLACEMENT\n"
                 "Reads standard input, replaces every match as Replace All does and writes standard output.\n";
    return 2;
}

// Standard input: a file is mapped rather than read (no copy of a large
// text); a pipe is read.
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
        }
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            buffer_.append(buffer, n);
        return !std::ferror(in);
    }

    std::string_view text() const
    {
        return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(buffer_);
    }

private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string buffer_;
};

} // namespace

int main(int argc, char** argv)
{
    bool ignoreCase = false;
    bool wholeWords = false;
    bool regEx = false;
    bool timing = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
        const std::string_view option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        for (const char c : option.substr(1)) {
            switch (c) {
            case 'i': ignoreCase = true; break;
            case 'w': wholeWords = true; break;
            case 'x': regEx = true; break;
            case 't': timing = true; break;
            default: return Usage();
            }
        }
    }
    if (argc - first != 2) return Usage();
    const std::string_view find = argv[first];
    const std::string_view replacement = argv[first + 1];

    Input in;
    if (!in.read(stdin)) {
        std::cerr << "sivlo_replace: standard input could not be read\n";
        return 2;
    }
    const std::string_view input = in.text();
    // The window's text is always valid UTF-8; so must this one be.
    const std::size_t bad = Utf8::FirstInvalidByte(input);
    if (bad != std::string::npos) {
        std::cerr << "sivlo_replace: standard input is not valid UTF-8 (byte " << bad
                  << " is not part of a well-formed character); nothing was changed\n";
        return 2;
    }

    QuickReplace::Result result;
    const auto start = std::chrono::steady_clock::now();
    try {
        result = QuickReplace::Apply(input, find, replacement, ignoreCase, regEx, wholeWords);
    } catch (const std::exception& e) {
        std::cerr << "sivlo_replace: the replacement failed: " << e.what() << '\n';
        return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!result.validPattern) {
        std::cerr << "sivlo_replace: the find text is not a usable pattern for this text; nothing was changed\n";
        return 1;
    }
    if (timing)
        std::cerr << "engine step " << std::chrono::duration<double>(end - start).count() << " s, characters "
                  << result.oldLength << " -> " << result.newLength << '\n';
    if (std::fwrite(result.newText.data(), 1, result.newText.size(), stdout) != result.newText.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "sivlo_replace: standard output could not be written\n";
        return 1;
    }
    return 0;
}
