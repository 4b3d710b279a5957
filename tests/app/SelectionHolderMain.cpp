// Another program that holds the clipboard or the PRIMARY selection, for the
// process tests, as a holder that xsel cannot be: one that gives its text a
// piece at a time and slowly, announces a size it does not give, gives more
// than the program's memory, or never answers at all (SelectionHolder). It
// tells on standard output, one line each, "held" once it holds the
// selection, then each request ("asked FORM") and piece ("gave BYTES", the
// bytes given so far), and "lost" when another program takes the selection,
// after which it exits.
//
// Usage: sivlo_selection_holder DISPLAY clipboard|primary [OPTION...] TEXT
//   --piece=BYTES      gives the text in pieces of this size (INCR)
//   --pause-ms=MS      waits this long between two pieces
//   --announce=BYTES   announces this size before the pieces
//   --repeat=N         the text is TEXT this many times over
//   --stall-after=N    stops giving after N pieces
//   --forms=A,B        the forms it offers (UTF8_STRING)
//   --silent           answers no request at all

#include "SelectionHolder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_out;

void Say(const std::string& line)
{
    const std::lock_guard lock(g_out);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool Option(const char* arg, const char* name, std::string& value)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0 || arg[length] != '=')
        return false;
    value = arg + length + 1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DISPLAY clipboard|primary [OPTION...] TEXT\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    Holding holding;
    holding.bytes = argv[argc - 1];
    for (int k = 3; k < argc - 1; ++k) {
        std::string value;
        if (Option(argv[k], "--piece", value))
            holding.piece = std::stoull(value);
        else if (Option(argv[k], "--pause-ms", value))
            holding.pause = std::chrono::milliseconds(std::stoll(value));
        else if (Option(argv[k], "--announce", value))
            holding.announced = static_cast<std::uint32_t>(std::stoul(value));
        else if (Option(argv[k], "--repeat", value))
            holding.repeat = std::stoull(value);
        else if (Option(argv[k], "--stall-after", value))
            holding.stallAfter = std::stoull(value);
        else if (Option(argv[k], "--forms", value)) {
            holding.forms.clear();
            for (std::size_t from = 0; from <= value.size();) {
                const std::size_t comma = std::min(value.find(',', from), value.size());
                holding.forms.push_back(value.substr(from, comma - from));
                from = comma + 1;
            }
        } else if (std::strcmp(argv[k], "--silent") == 0)
            holding.silent = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[k]);
            return 2;
        }
    }
    const bool primary = std::strcmp(argv[2], "primary") == 0;
    SelectionHolder holder(argv[1], primary ? "PRIMARY" : "CLIPBOARD", holding, Say);
    if (!holder.Held()) {
        std::fprintf(stderr, "could not take the selection\n");
        return 1;
    }
    Say("held");
    while (!holder.Lost())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
