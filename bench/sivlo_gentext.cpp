// sivlo_gentext: writes the benchmarks' English-like text of about the given
// number of bytes to standard output, with line feeds as line ends (the form in
// which Unix tools and a Linux user's files hold it) and a final line end.
//
//   sivlo_gentext <bytes>

#include "EngineTextGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long long bytes = argc == 2 ? std::strtoull(argv[1], &end, 10) : 0;
    if (argc != 2 || !end || *end != '\0' || bytes == 0) {
        std::fprintf(stderr, "usage: sivlo_gentext <bytes>\n");
        return 2;
    }
    std::string text = GenerateEnglishLikeText(static_cast<std::size_t>(bytes));
    for (char& c : text)
        if (c == '\r') c = '\n';
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) return 1;
    return 0;
}
