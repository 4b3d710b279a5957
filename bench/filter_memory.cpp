// Peak memory of one filter on one text: the text is read into memory, the
// process's high-water mark noted, the filter run, and the rise of the mark
// printed as a multiple of the text's size (the text itself not counted; add
// one for the whole). One filter a process, so that no run sees another's.
//
//   filter_memory <filter id | SpecialTFFixAll> <text file>
//   bench/memory_table.sh <build dir> [megabytes]

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "platform/core/HeapPolicy.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

long HighWaterKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    if (argc != 3) {
        std::fprintf(stderr, "usage: filter_memory <filter id> <text file>\n");
        return 2;
    }
    Globals::InitTextFilterMap();
    const std::string id = argv[1];
    std::shared_ptr<TextFilter> filter =
        id == "SpecialTFFixAll" ? std::make_shared<SpecialTFFixAll>() : Globals::TextFilterMap->Lookup(id);
    if (!filter) {
        std::fprintf(stderr, "filter_memory: no filter \"%s\"\n", argv[1]);
        return 2;
    }
    // Read at its exact size, so that no larger buffer of the reading was
    // ever held before the mark is noted.
    std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const long before = HighWaterKiB();
    const std::string out = filter->transform(text);
    const long after = HighWaterKiB();
    const double rise = static_cast<double>(after - before) * 1024.0 / static_cast<double>(text.size());
    std::printf("%-28s %8.2f x text (%ld MB, out %zu MB)\n", id.c_str(), rise, (after - before) >> 10,
                out.size() >> 20);
    return 0;
}
