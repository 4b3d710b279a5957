// The memory every filter takes on the texts that cost the most a byte
// (empty lines, line ends of both kinds in turn, one-character lines) and on
// ordinary text: the most the filter holds at once, through the document
// window's way of running it, stays within sixteen times the text, the text
// itself counted. What the filters hold is counted at operator new, which
// this test program replaces.

#include "EngineTestSupport.h"
#include "EngineTextGenerator.h"
#include "HostileTexts.h"

#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> mostHeldBytes{0};

void* Counted(void* block)
{
    if (!block) throw std::bad_alloc();
    const std::size_t held = heldBytes += malloc_usable_size(block);
    std::size_t most = mostHeldBytes.load();
    while (held > most && !mostHeldBytes.compare_exchange_weak(most, held)) {
    }
    return block;
}

void Uncounted(void* block)
{
    if (!block) return;
    heldBytes -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t bytes) { return Counted(std::malloc(bytes ? bytes : 1)); }
void* operator new[](std::size_t bytes) { return Counted(std::malloc(bytes ? bytes : 1)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace {

constexpr std::size_t kTextBytes = 256 * 1024;
constexpr double kMostTimesTheText = 16;

std::string Repeat(const std::string& unit) { return HostileTexts::Repeat(unit, kTextBytes); }

// Lines of four characters, no two alike apart from case: a set of distinct
// lines as dense as lines can be.
std::string DistinctShortLines()
{
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789.,;:!?-+*/=()[]{}<>_@#$%&";
    const std::size_t n = sizeof kCharacters - 1;
    std::string text;
    for (std::size_t k = 0; text.size() < kTextBytes; ++k) {
        for (std::size_t d = 0, rest = k; d < 4; ++d, rest /= n)
            text += kCharacters[rest % n];
        text += '\n';
    }
    return text;
}

// Runs `filter` on `text` as the document window does and returns the most it
// held at once, as a multiple of the text, the text included.
double PeakTimesTheText(TextFilter& filter, const std::string& text)
{
    mostHeldBytes = heldBytes.load();
    const std::size_t before = heldBytes;
    {
        const std::string out = RunFilterOnText(filter, text);
        (void)out;
    }
    return 1.0 + static_cast<double>(mostHeldBytes - before) / static_cast<double>(text.size());
}

class FilterMemory : public EngineTest
{
};

TEST_F(FilterMemory, EveryFilterStaysWithinSixteenTimesTheText)
{
    std::string ordinary = GenerateEnglishLikeText(kTextBytes);
    for (char& c : ordinary)
        if (c == '\r') c = '\n';
    const struct
    {
        const char* name;
        std::string text;
    } texts[] = {
        {"empty_lines", Repeat("\n")},
        {"empty_lines_cr", Repeat("\r")},
        {"cr_lf_pairs", Repeat("\r\n")},
        {"lf_cr_pairs", Repeat("\n\r")},
        {"cr_and_lf_in_turn_with_a_letter", Repeat("\ra\n")},
        {"one_character_lines", Repeat("a\n")},
        {"one_character_lines_in_both_cases", HostileTexts::OneCharacterLinesMixed(kTextBytes)},
        {"distinct_short_lines", DistinctShortLines()},
        {"ordinary", ordinary},
    };
    std::vector<std::pair<std::string, std::shared_ptr<TextFilter>>> filters(Globals::TextFilterMap->Entries());
    filters.emplace_back("SpecialTFFixAll", std::make_shared<SpecialTFFixAll>());
    for (const auto& text : texts)
        for (const auto& [id, filter] : filters) {
            const double peak = PeakTimesTheText(*filter, text.text);
            EXPECT_LE(peak, kMostTimesTheText) << id << " on " << text.name;
        }
}

} // namespace
