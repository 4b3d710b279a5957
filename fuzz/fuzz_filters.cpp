// Runs a filter, "Fix all" or a replace entry on texts of up to 1 MB. The
// first byte picks how the text is made: the input itself, or one of the
// hostile families (HostileTexts.h) with the input's bytes as its size and as
// a unit repeated after it; the second byte picks the filter, so that every
// filter meets every family. One filter an input, on at most 1 MB, keeps
// each run well inside the time limit when the filter is linear, so a filter
// that turns super-linear on a long run of anything shows up as a timeout.
//
// The seeds (corpus/filters, made by make_filter_seeds.py) hold the hostile
// shapes as texts of 64 KB to 1 MB: long lines without a break, empty lines,
// runs of carriage returns. The target states its own -max_len and -timeout
// (when the command line gives none), so that the fuzzer keeps inputs as
// large as the seeds:
//
//   fuzz_filters -max_total_time=300 <work dir> fuzz/corpus/filters
#include "HostileTexts.h"

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/strings/Utf8.h"
#include "presets/ReplaceAction.h"
#include "errors/core/AbortCleaningException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The most text one run works on, whatever its input asks for.
constexpr std::size_t kMaxText = std::size_t{1} << 20;
// The largest input: the two bytes that choose, then the text.
constexpr std::size_t kMaxInput = kMaxText + 2;
// Seconds one run may take: a linear filter on 1 MB takes well under one.
constexpr int kTimeoutSeconds = 10;

// The input as valid UTF-8: each byte that starts no valid sequence becomes
// "?", as a text read from a file by the program would be repaired.
std::string Valid(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8::ValidSequenceLength(bytes, i);
        if (n > 1 || static_cast<unsigned char>(bytes[i]) < 0x80)
            text.append(bytes.substr(i, n));
        else
            text.push_back('?');
        i += n ? n : 1;
    }
    return text;
}

std::string MakeText(std::uint8_t choice, std::string_view rest)
{
    const auto& families = HostileTexts::Families();
    choice %= static_cast<std::uint8_t>(families.size() + 2);
    if (choice == 0) return Valid(rest.substr(0, kMaxText));
    // The size: the next two bytes, in steps of 16 bytes, up to 1 MB.
    std::size_t bytes = 1024;
    std::string_view unit = rest;
    if (rest.size() >= 2) {
        bytes = (static_cast<std::size_t>(static_cast<unsigned char>(rest[0])) << 8 |
                 static_cast<unsigned char>(rest[1])) * 16;
        unit = rest.substr(2);
    }
    bytes = std::min(bytes, kMaxText - 4096);
    if (choice == 1) {
        // Any unit, repeated: a family not yet known.
        const std::string valid = Valid(unit.substr(0, 64));
        return valid.empty() ? std::string() : HostileTexts::Repeat(valid, bytes);
    }
    std::string text = families[choice - 2].make(bytes);
    text += Valid(unit.substr(0, 4096));
    return text.substr(0, kMaxText);
}

std::vector<std::shared_ptr<TextFilter>>& Filters()
{
    static std::vector<std::shared_ptr<TextFilter>> filters;
    return filters;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer reads its flags after this: the ones the command line leaves
    // out are added. Without -max_len it would never take an input past its
    // largest seed, and grow the small ones a few bytes at a time.
    static std::vector<std::string> added;
    static std::vector<char*> args;
    const auto given = [&](std::string_view flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::string_view((*argv)[i]).starts_with(flag))
                return true;
        return false;
    };
    if (!given("-max_len="))
        added.push_back("-max_len=" + std::to_string(kMaxInput));
    if (!given("-timeout="))
        added.push_back("-timeout=" + std::to_string(kTimeoutSeconds));
    if (!added.empty()) {
        args.assign(*argv, *argv + *argc);
        for (std::string& flag : added)
            args.push_back(flag.data());
        *argc = static_cast<int>(args.size());
        args.push_back(nullptr);
        *argv = args.data();
    }

    // The filters with a count read it from the settings: a folder of the
    // fuzzer's own, never the user's.
    const auto home = std::filesystem::temp_directory_path() / "sivlo-fuzz-filters";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    Globals::InitTextFilterMap();
    for (const auto& id : Globals::TextFilterMap->Keys())
        Filters().push_back(Globals::TextFilterMap->Lookup(id));
    Filters().push_back(std::make_shared<SpecialTFFixAll>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::string text =
        MakeText(data[0], std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    const std::size_t pick = data[1] % (Filters().size() + 1);
    if (pick < Filters().size()) {
        const std::string out = Filters()[pick]->transform(text);
        // Every filter of valid text gives valid text.
        if (!Utf8::IsValid(out)) std::abort();
        return 0;
    }
    // A replace entry whose pattern backtracks: it replaces, or stops with
    // its message within the budget, the text kept.
    const ReplaceAction replace("(x+x+)+y|z", "-", true, false);
    try {
        replace.performAction(text);
    } catch (const AbortCleaningException&) {
    }
    return 0;
}
