#include "panels/core/WholeTextCount.h"

#include "platform/core/HeapPolicy.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace {

// The first place of a word not known yet.
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

// Bytes compared between two looks at the stop token.
constexpr std::size_t kLookEvery = std::size_t{1} << 20;

// The bytes `a` and `b` have in common at their starts, at most `limit`.
std::optional<std::size_t> CommonPrefix(std::string_view a, std::string_view b, std::size_t limit,
                                        const std::stop_token& stop)
{
    constexpr std::size_t kBlock = 4096;
    std::size_t p = 0;
    while (p + kBlock <= limit && std::memcmp(a.data() + p, b.data() + p, kBlock) == 0) {
        p += kBlock;
        if (p % kLookEvery == 0 && stop.stop_requested()) return std::nullopt;
    }
    while (p < limit && a[p] == b[p])
        ++p;
    return p;
}

// The same at their ends.
std::optional<std::size_t> CommonSuffix(std::string_view a, std::string_view b, std::size_t limit,
                                        const std::stop_token& stop)
{
    constexpr std::size_t kBlock = 4096;
    std::size_t s = 0;
    while (s + kBlock <= limit
           && std::memcmp(a.data() + a.size() - s - kBlock, b.data() + b.size() - s - kBlock, kBlock) == 0) {
        s += kBlock;
        if (s % kLookEvery == 0 && stop.stop_requested()) return std::nullopt;
    }
    while (s < limit && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    return s;
}

std::int64_t LineEndsOf(const StatsComputation::TextFigures& f)
{
    return f.lines == 0 ? 0 : f.lines - 1;
}

} // namespace

std::shared_ptr<const WholeTextCount> WholeTextCount::Make(
    std::shared_ptr<const std::string> text, const std::shared_ptr<const WholeTextCount>& previous,
    std::stop_token stop, const std::function<void(const StatsComputation::TextFigures&)>& figuresReady,
    const std::shared_ptr<const WholeTextCount>& earlier)
{
    if (!text) text = std::make_shared<const std::string>();
    // The text counted already, unchanged (a string is never changed once
    // shared): a selection moved, or an undo showing the text before again.
    for (const std::shared_ptr<const WholeTextCount>& known : {previous, earlier}) {
        if (known && known->text_ == text) {
            if (figuresReady) figuresReady(known->figures_);
            return known;
        }
    }
    for (const std::shared_ptr<const WholeTextCount>& from : {previous, earlier}) {
        if (!from || !from->text_) continue;
        bool tooMuch = false;
        std::shared_ptr<const WholeTextCount> count = recount(text, *from, stop, tooMuch);
        if (count) {
            if (figuresReady) figuresReady(count->figures_);
            return count;
        }
        if (!tooMuch) return nullptr;
    }
    return countWhole(std::move(text), stop, figuresReady);
}

std::shared_ptr<const WholeTextCount> WholeTextCount::countWhole(
    std::shared_ptr<const std::string> text, const std::stop_token& stop,
    const std::function<void(const StatsComputation::TextFigures&)>& figuresReady)
{
    auto count = std::shared_ptr<WholeTextCount>(new WholeTextCount);
    count->text_ = std::move(text);
    const std::string& t = *count->text_;
    // The figures are quick and shown first: they are counted beside the
    // slower word list, on a thread of their own.
    std::optional<StatsComputation::TextFigures> figures;
    std::optional<std::vector<StatsComputation::WordEntry>> table;
    std::exception_ptr figuresFailed;
    {
        std::jthread counting([&] {
            const HeapPolicy::BulkWork bulk;
            try {
                figures = StatsComputation::Figures(t, stop);
                if (figures && figuresReady) figuresReady(*figures);
            } catch (...) {
                figuresFailed = std::current_exception();
            }
        });
        table = StatsComputation::WordTable(t, stop);
    }
    if (figuresFailed) std::rethrow_exception(figuresFailed);
    if (!figures || !table || stop.stop_requested()) return nullptr;
    count->figures_ = *figures;
    count->lineEnds_ = LineEndsOf(*figures);
    count->words_.reserve(table->size());
    for (StatsComputation::WordEntry& e : *table)
        count->words_.emplace(std::move(e.key), Word{e.count, e.first, e.length});
    return count;
}

std::shared_ptr<const WholeTextCount> WholeTextCount::recount(std::shared_ptr<const std::string> text,
                                                              const WholeTextCount& previous,
                                                              const std::stop_token& stop, bool& tooMuch)
{
    const std::string_view before = *previous.text_;
    const std::string_view now = *text;
    tooMuch = true;
    if (before.size() < kRecountFrom || now.size() < kRecountFrom) return nullptr;
    tooMuch = false;
    const std::optional<Stretch> stretch = differingLines(before, now, stop);
    if (!stretch) return nullptr;
    const auto [from, toBefore, toNow] = *stretch;
    if (std::max(toBefore, toNow) - from > now.size() / 4) {
        tooMuch = true;
        return nullptr;
    }
    const std::string_view gone = before.substr(from, toBefore - from);
    const std::string_view came = now.substr(from, toNow - from);

    const std::optional<StatsComputation::TextFigures> goneFigures = StatsComputation::Figures(gone, stop);
    const std::optional<StatsComputation::TextFigures> cameFigures = StatsComputation::Figures(came, stop);
    if (!goneFigures || !cameFigures) return nullptr;
    auto count = std::shared_ptr<WholeTextCount>(new WholeTextCount);
    count->text_ = std::move(text);
    count->recounted_ = true;
    count->from_ = &previous;
    StatsComputation::TextFigures& f = count->figures_;
    f = previous.figures_;
    f.characters += cameFigures->characters - goneFigures->characters;
    f.spaces += cameFigures->spaces - goneFigures->spaces;
    f.words += cameFigures->words - goneFigures->words;
    count->lineEnds_ = previous.lineEnds_ + LineEndsOf(*cameFigures) - LineEndsOf(*goneFigures);
    f.lines = now.empty() ? 0 : count->lineEnds_ + 1;

    count->words_ = previous.words_;
    if (!swapWords(count->words_, gone, came, *stretch)) {
        // Never expected: the previous count is not of the text it holds.
        tooMuch = true;
        return nullptr;
    }
    switch (findFirstSeen(count->words_, now, toNow, stop)) {
    case FirstSeen::Stopped: return nullptr;
    case FirstSeen::Missing: tooMuch = true; return nullptr;
    case FirstSeen::Found: break;
    }
    if (stop.stop_requested()) return nullptr;
    return count;
}

std::optional<WholeTextCount::Stretch> WholeTextCount::differingLines(std::string_view before, std::string_view now,
                                                                      const std::stop_token& stop)
{
    const std::size_t limit = std::min(before.size(), now.size());
    const std::optional<std::size_t> prefix = CommonPrefix(before, now, limit, stop);
    if (!prefix) return std::nullopt;
    const std::optional<std::size_t> suffix = CommonSuffix(before, now, limit - *prefix, stop);
    if (!suffix) return std::nullopt;

    // The stretch that differs, widened to whole lines in both texts: it
    // starts after a line end the two share (or at the start) and ends after
    // one (or at the end). Nothing counted reaches over such a place: a word
    // ends at a line end, and no CR there can join an LF.
    std::size_t from = *prefix;
    while (from > 0) {
        const char c = before[from - 1];
        if (c == '\n' || (c == '\r' && from < *prefix && before[from] != '\n')) break;
        --from;
    }
    std::size_t toBefore = before.size();
    for (std::size_t i = before.size() - *suffix; i < before.size(); ++i) {
        if (before[i] == '\n' || before[i] == '\r') {
            toBefore = i + (before[i] == '\r' && i + 1 < before.size() && before[i + 1] == '\n' ? 2 : 1);
            break;
        }
    }
    return Stretch{from, toBefore, toBefore - before.size() + now.size()};
}

bool WholeTextCount::swapWords(Words& words, std::string_view gone, std::string_view came, const Stretch& stretch)
{
    // The words of the stretch before go, those of the stretch now come. A
    // word first seen after the stretch moves with the text; one first seen
    // in it is first seen where the stretch now has it, or later.
    const std::size_t from = stretch.from;
    for (auto& [key, word] : words) {
        if (word.first >= stretch.toBefore)
            word.first = word.first - stretch.toBefore + stretch.toNow;
        else if (word.first >= from)
            word.first = kUnknown;
    }
    bool consistent = true;
    StatsComputation::EachWord(gone, [&](std::size_t, std::string_view, std::string_view key) {
        const auto found = words.find(key);
        consistent = found != words.end() && found->second.count > 0;
        if (consistent) --found->second.count;
        return consistent;
    });
    if (!consistent) return false;
    StatsComputation::EachWord(came, [&](std::size_t at, std::string_view word, std::string_view key) {
        auto found = words.find(key);
        if (found == words.end()) found = words.emplace(std::string(key), Word{0, kUnknown, 0}).first;
        Word& w = found->second;
        ++w.count;
        if (w.first == kUnknown || w.first > from + at) {
            w.first = from + at;
            w.length = word.size();
        }
        return true;
    });
    std::erase_if(words, [](const auto& entry) { return entry.second.count == 0; });
    return true;
}

WholeTextCount::FirstSeen WholeTextCount::findFirstSeen(Words& words, std::string_view now, std::size_t toNow,
                                                        const std::stop_token& stop)
{
    // Words that were first seen in the stretch and are not in it any more
    // are first seen after it.
    std::size_t unknown = static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const auto& entry) { return entry.second.first == kUnknown; }));
    if (unknown == 0) return FirstSeen::Found;
    const std::string_view rest = now.substr(toNow);
    std::size_t looked = 0;
    bool stopped = false;
    StatsComputation::EachWord(rest, [&](std::size_t at, std::string_view word, std::string_view key) {
        if ((++looked & 0xFFFF) == 0 && stop.stop_requested()) {
            stopped = true;
            return false;
        }
        const auto found = words.find(key);
        if (found != words.end() && found->second.first == kUnknown) {
            found->second.first = toNow + at;
            found->second.length = word.size();
            return --unknown > 0;
        }
        return true;
    });
    if (stopped) return FirstSeen::Stopped;
    return unknown > 0 ? FirstSeen::Missing : FirstSeen::Found;
}

std::vector<StatsComputation::FrequencyRow> WholeTextCount::Rows() const
{
    std::vector<const Words::value_type*> repeated;
    for (const auto& entry : words_)
        if (entry.second.count > 1) repeated.push_back(&entry);
    std::sort(repeated.begin(), repeated.end(), [](const auto* a, const auto* b) {
        return a->second.count != b->second.count ? a->second.count > b->second.count
                                                  : a->second.first < b->second.first;
    });
    std::vector<StatsComputation::FrequencyRow> rows;
    rows.reserve(repeated.size());
    for (const auto* entry : repeated)
        rows.push_back({entry->second.count, text_->substr(entry->second.first, entry->second.length)});
    return rows;
}
