#include "platform/core/CommandLine.h"

#include "engine/strings/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Input { Whole, TooLarge, Unreadable };

// Reads `input` to its end into `text`, unless it holds more than `most`
// bytes: then it is read no further than one byte past them (`yes` and
// /dev/zero never end) and nothing of it is kept. Read in pieces and joined
// once, so that no growing buffer leaves copies of itself behind.
Input ReadUpTo(std::istream& input, std::size_t most, std::string& text)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::vector<std::string> pieces;
    std::size_t total = 0;
    while (total <= most && input) {
        std::string piece(std::min(kPiece, most + 1 - total), '\0');
        input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.resize(static_cast<std::size_t>(input.gcount()));
        total += piece.size();
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    if (input.bad())
        return Input::Unreadable;
    if (total > most)
        return Input::TooLarge;
    text.clear();
    text.reserve(total);
    for (std::string& piece : pieces) {
        text += piece;
        std::string().swap(piece);
    }
    return Input::Whole;
}

} // namespace

std::optional<std::string> CommandLine::CheckReadableRegularFile(const std::filesystem::path& path)
{
    // The system reads a name up to its first NUL: "a.txt\0zzz" would be
    // "a.txt", another file than the one named.
    if (path.native().find('\0') != std::string::npos) return std::string("the name holds a NUL byte");
    // Opening without waiting and asking the open file (not the name) what it
    // is leaves no gap in which the name could be swapped for a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::string(std::strerror(errno));
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return std::string(std::strerror(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::string("not a regular file");
    }
    // Some files open but give no bytes (/proc/self/mem): the first read says so.
    char first = 0;
    const bool read = ::pread(fd, &first, 1, 0) >= 0;
    const int err = errno;
    ::close(fd);
    if (!read) return std::string(std::strerror(err));
    return std::nullopt;
}

CommandLine CommandLine::Parse(const std::vector<std::string>& args, std::istream& input, const FileRefusal& refuseFile)
{
    CommandLine result;
    if (args.empty()) return result;

    for (const char* action : {"new-window", "clean-clipboard-text", "collect-selected-text"}) {
        if (args[0] == std::string("--") + action) {
            if (args.size() == 1) {
                result.kind = Kind::Action;
                result.action = action;
            } else {
                result.kind = Kind::Refused;
                result.endsStart = true;
                result.messages.push_back(args[0] + " takes no argument");
            }
            return result;
        }
    }

    if (args[0] == "--text") {
        if (args.size() != 2) {
            result.kind = Kind::Refused;
            result.endsStart = true;
            result.messages.push_back(args.size() < 2 ? "--text needs a text, or - for standard input"
                                                      : "--text takes one text; quote it");
            return result;
        }
        const bool fromInput = args[1] == "-";
        std::string text = fromInput ? std::string() : args[1];
        const Input read = fromInput ? ReadUpTo(input, kMaxTextBytes, text)
                                     : text.size() > kMaxTextBytes ? Input::TooLarge : Input::Whole;
        if (read != Input::Whole) {
            result.kind = Kind::Refused;
            result.endsStart = true;
            result.messages.push_back(read == Input::Unreadable ? "cannot read standard input" : kTextTooLarge);
            return result;
        }
        result.kind = Kind::PlaceText;
        result.text = Utf8::Sanitize(text);
        return result;
    }

    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg.size() > 1 && arg[0] == '-') {
            result.messages.push_back("unknown option " + Utf8::Sanitize(arg));
            continue;
        }
        std::error_code ec;
        std::filesystem::path path = std::filesystem::absolute(arg, ec);
        if (ec) path = arg;
        std::optional<std::string> refusal = CheckReadableRegularFile(path);
        if (!refusal && refuseFile) refusal = refuseFile(path);
        if (refusal) {
            result.messages.push_back("cannot open " + Utf8::Sanitize(path.string()) + ": " + *refusal);
            continue;
        }
        result.files.push_back(path.lexically_normal().string());
    }
    result.kind = result.files.empty() ? Kind::Refused : Kind::Open;
    return result;
}
