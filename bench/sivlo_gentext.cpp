// sivlo_gentext: writes the benchmarks' English-like text of about the given
// number of bytes to standard output, with line feeds as line ends (the form in
// which Unix tools and a Linux user's files hold it) and a final line end.
//
//   sivlo_gentext [--shape lines|paragraphs|spaced|unbroken] <bytes>
//
// --shape paragraphs writes the same text with the lines of each paragraph
// joined into one line (a space for each line end within it), the paragraphs
// still apart by an empty line; --shape spaced the same text as one line, a
// space for every line end; --shape unbroken one line of hex digits without a
// break opportunity. The last two do not end with a line end.

#include "EngineTextGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* shape = "lines";
    if (argc == 4 && std::strcmp(argv[1], "--shape") == 0) {
        shape = argv[2];
        argv += 2;
        argc -= 2;
    }
    char* end = nullptr;
    const unsigned long long bytes = argc == 2 ? std::strtoull(argv[1], &end, 10) : 0;
    const bool paragraphs = std::strcmp(shape, "paragraphs") == 0;
    const bool known = std::strcmp(shape, "lines") == 0 || paragraphs || std::strcmp(shape, "spaced") == 0
                       || std::strcmp(shape, "unbroken") == 0;
    if (argc != 2 || !end || *end != '\0' || bytes == 0 || !known) {
        std::fprintf(stderr, "usage: sivlo_gentext [--shape lines|paragraphs|spaced|unbroken] <bytes>\n");
        return 2;
    }
    std::string text;
    if (std::strcmp(shape, "spaced") == 0) {
        text = GenerateOneLineText(static_cast<std::size_t>(bytes));
    } else if (std::strcmp(shape, "unbroken") == 0) {
        text = GenerateHexDumpLine(static_cast<std::size_t>(bytes));
    } else {
        text = GenerateEnglishLikeText(static_cast<std::size_t>(bytes));
        // A paragraph ends with an empty line: two line ends in a row.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r') continue;
            const bool paragraphEnd = i + 1 < text.size() && text[i + 1] == '\r';
            if (paragraphs && !paragraphEnd) {
                text[i] = ' ';
                continue;
            }
            text[i] = '\n';
            if (paragraphEnd) text[++i] = '\n';
        }
        if (text.empty() || text.back() != '\n') text.push_back('\n');
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) return 1;
    return 0;
}
