#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// What a start of the program asks for, read from its arguments:
//
//     sivlo                  reopen (bring the program's windows forward)
//     sivlo FILE...          open each file in a window of its own
//     sivlo --text TEXT      put TEXT into the front document window
//     sivlo --text -         the same with standard input
//     sivlo --new-window, --clean-clipboard-text, --collect-selected-text
//                            the launcher's actions, where it cannot reach
//                            the program over the bus itself
//
// "--" ends the options, so that a file named "--text" can be opened.
// Texts are validated (invalid UTF-8 becomes U+FFFD); files must be readable
// regular files of a kind the program opens, and each refused one is
// reported.
struct CommandLine
{
    enum class Kind
    {
        Reopen,
        Open,
        PlaceText,
        Action, // one of the launcher's actions, named in `action`
        Refused, // nothing acceptable was asked: report `messages` and change nothing
    };

    Kind kind = Kind::Reopen;
    std::vector<std::string> files; // absolute paths, when Open
    std::string text;               // valid UTF-8, when PlaceText
    std::string action;             // "new-window", "clean-clipboard-text" or "collect-selected-text"
    std::vector<std::string> messages; // one line each for standard error
    // Refused, and that ends the start with status 2 whether or not the
    // program runs: a text or an action that was all the start asked for (a
    // program started for it would show what nobody asked for, and `yes |
    // sivlo --text -` would never end). A start whose files were all refused
    // still starts the program, as a file manager's "open with" expects, and
    // says why each did not open.
    bool endsStart = false;

    // Why the program does not open a readable regular file; nullopt when it does.
    using FileRefusal = std::function<std::optional<std::string>(const std::filesystem::path& path)>;

    // The largest text a start takes: what the running program takes in one
    // call over the bus. A larger one is refused, whether or not the program
    // runs, and standard input is read no further than one byte past it
    // (`yes | sivlo --text -` ends at once).
    static constexpr std::size_t kMaxTextBytes = std::size_t(64) << 20;
    // What a start says of a larger text.
    static constexpr const char* kTextTooLarge =
        "the text is larger than Sivlo takes (64 MiB); save it to a file and open that instead";

    // `args` without the program's name; `input` is read for "--text -",
    // kMaxTextBytes and one byte at most. `refuseFile` is asked about each
    // readable regular file.
    static CommandLine Parse(const std::vector<std::string>& args, std::istream& input,
                             const FileRefusal& refuseFile = {});

    // Nullopt when `path` is a regular file whose bytes can be read, else the
    // reason ("not a regular file", a name holding a NUL byte, the system's
    // reason). Never waits on a FIFO or a device.
    static std::optional<std::string> CheckReadableRegularFile(const std::filesystem::path& path);
};
