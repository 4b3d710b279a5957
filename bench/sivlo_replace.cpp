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

#include "CliSupport.h"
#include "document/core/QuickReplace.h"
#include "platform/core/HeapPolicy.h"

#include <chrono>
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

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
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

    // The window's text is always valid UTF-8; so must this one be.
    cli::Input in;
    if (!in.ReadUtf8("sivlo_replace")) return 2;
    const std::string_view input = in.text();

    QuickReplace::Result result;
    const auto start = std::chrono::steady_clock::now();
    try {
        result = QuickReplace::Apply(input, find, replacement, ignoreCase, regEx, wholeWords);
    } catch (const std::exception& e) {
        std::cerr << "sivlo_replace: the replacement failed: " << e.what() << '\n';
        return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!result.Replaced()) {
        std::cerr << "sivlo_replace: the find text is not a usable pattern for this text; nothing was changed\n";
        return 1;
    }
    if (timing)
        std::cerr << "engine step " << std::chrono::duration<double>(end - start).count() << " s, characters "
                  << result.oldLength << " -> " << result.newLength << '\n';
    return cli::WriteOutput(result.newText, "sivlo_replace") ? 0 : 1;
}
