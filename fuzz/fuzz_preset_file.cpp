// Fuzzes the preset file reader: any bytes must either be refused as damaged or
// read without touching memory outside the file; a file that is accepted must
// survive a rewrite of any of its sections with the other sections unchanged.
#include "presets/KorviaPrefsFormat.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameValue(const KorviaPrefsValue& a, const KorviaPrefsValue& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* d = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    if (const auto* date = std::get_if<std::shared_ptr<KorviaDate>>(&a))
        return std::bit_cast<std::uint64_t>((*date)->TotalSeconds)
               == std::bit_cast<std::uint64_t>(std::get<std::shared_ptr<KorviaDate>>(b)->TotalSeconds);
    if (const auto* ints = std::get_if<std::shared_ptr<PrefsIntArray>>(&a))
        return (*ints)->arr == std::get<std::shared_ptr<PrefsIntArray>>(b)->arr;
    if (const auto* texts = std::get_if<std::shared_ptr<PrefStringArray>>(&a))
        return (*texts)->arr == std::get<std::shared_ptr<PrefStringArray>>(b)->arr;
    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    KorviaPrefsFormat::Layout layout;
    std::string problem;
    if (!KorviaPrefsFormat::ParseLayout(file, layout, problem))
        return 0;

    for (const auto& span : layout.sections) {
        KorviaPrefsDictionary values;
        Check(KorviaPrefsFormat::ParseRecords(file, span.start, span.end, &values, problem));
        Check(KorviaPrefsFormat::FindSection(layout, span.name) == &span);

        const auto records = KorviaPrefsFormat::SerializeRecords(values, problem);
        if (!records)
            continue; // a text array element that grew past 255 bytes when made valid UTF-8
        const auto rebuilt = KorviaPrefsFormat::Rebuild(file, layout, span.name, *records);
        Check(rebuilt.has_value());
        if (rebuilt->empty())
            continue;

        KorviaPrefsFormat::Layout after;
        Check(KorviaPrefsFormat::ParseLayout(*rebuilt, after, problem));
        const auto* written = KorviaPrefsFormat::FindSection(after, span.name);
        KorviaPrefsDictionary back;
        if (written)
            Check(KorviaPrefsFormat::ParseRecords(*rebuilt, written->start, written->end, &back, problem));
        Check(back.size() == values.size());
        for (std::size_t i = 0; i < back.size(); ++i)
            Check(SameValue(back.entries()[i].second, values.entries()[i].second));

        // Every other section keeps its bytes.
        for (const auto& other : layout.sections) {
            if (&other == &span || other.start == other.end)
                continue;
            const auto* moved = KorviaPrefsFormat::FindSection(after, other.name);
            Check(moved != nullptr);
            Check(file.substr(other.start, other.end - other.start)
                  == std::string_view(*rebuilt).substr(moved->start, moved->end - moved->start));
        }
    }
    return 0;
}
