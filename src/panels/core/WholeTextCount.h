#pragma once

#include "panels/core/StatsComputation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The figures and the word list of a whole text, kept with the text they
// were counted on, so that the count of the next text, when it differs from
// this one in one stretch (keys typed, a word pasted), recounts the lines of
// that stretch alone and takes the rest from here: on a long text a pause in
// typing then costs the statistics' threads a comparison of the two texts
// instead of a whole count. The result is the one a whole count gives, figure
// for figure and row for row.
class WholeTextCount
{
public:
    // Counts `text`: from `previous` when there is one and the texts differ
    // in one stretch of lines of at most a quarter of the text, else from
    // `earlier` (the count of a text before a large change, which an undo
    // brings back) on the same terms, else whole. A count of the very same
    // text (the same string) is that count itself. `figuresReady`, when
    // given, is told the figures as soon as they are known (a whole count
    // has them before the word list). Nothing when stopped.
    static std::shared_ptr<const WholeTextCount> Make(
        std::shared_ptr<const std::string> text, const std::shared_ptr<const WholeTextCount>& previous,
        std::stop_token stop = {},
        const std::function<void(const StatsComputation::TextFigures&)>& figuresReady = {},
        const std::shared_ptr<const WholeTextCount>& earlier = nullptr);

    const std::shared_ptr<const std::string>& Text() const { return text_; }
    const StatsComputation::TextFigures& Figures() const { return figures_; }
    // The word list, as StatsComputation::WordsFrequency gives it.
    std::vector<StatsComputation::FrequencyRow> Rows() const;
    // Whether this count took the previous one's and recounted a stretch.
    bool Recounted() const { return recounted_; }
    // Whether this count is `other` or was recounted from it.
    bool MadeFrom(const WholeTextCount* other) const { return other && (other == this || other == from_); }
    // Whether keeping this count for the next costs little beside the text:
    // a text of mostly distinct words (a word list, numbers) would keep a
    // word list larger than itself for as long as it is open.
    bool WorthKeeping() const { return words_.size() <= text_->size() / kBytesPerKeptWord; }

    // A text shorter than this is counted whole: that takes no longer than
    // comparing it with the previous one.
    static constexpr std::size_t kRecountFrom = std::size_t{256} << 10;
    // Bytes of text at least for each distinct word of a count worth keeping:
    // a word kept takes some 100 bytes, so the list stays within about
    // half the text.
    static constexpr std::size_t kBytesPerKeptWord = 200;

private:
    struct Word
    {
        std::int64_t count = 0;
        std::size_t first = 0;  // byte offset of the first occurrence
        std::size_t length = 0; // bytes of that spelling
    };
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Words = std::unordered_map<std::string, Word, KeyHash, std::equal_to<>>;

    static std::shared_ptr<const WholeTextCount> countWhole(
        std::shared_ptr<const std::string> text, const std::stop_token& stop,
        const std::function<void(const StatsComputation::TextFigures&)>& figuresReady);
    // The stretch of whole lines in which two texts differ: from `from` to
    // `toBefore` in the text before, to `toNow` in the text now.
    struct Stretch
    {
        std::size_t from = 0;
        std::size_t toBefore = 0;
        std::size_t toNow = 0;
    };
    // Nothing when stopped.
    static std::optional<Stretch> differingLines(std::string_view before, std::string_view now,
                                                 const std::stop_token& stop);
    // Takes the words of `gone` out of `words` and puts those of `came` in,
    // first places moved with the text; a word first seen in the stretch
    // before and not in it now is left without a first place. False when a
    // word of `gone` is not there to take out.
    static bool swapWords(Words& words, std::string_view gone, std::string_view came, const Stretch& stretch);
    // Finds, in `now` after `toNow`, where the words without a first place
    // are first seen: Missing when one is not there.
    enum class FirstSeen { Found, Stopped, Missing };
    static FirstSeen findFirstSeen(Words& words, std::string_view now, std::size_t toNow, const std::stop_token& stop);
    static std::shared_ptr<const WholeTextCount> recount(std::shared_ptr<const std::string> text,
                                                         const WholeTextCount& previous, const std::stop_token& stop,
                                                         bool& tooMuch);

    std::shared_ptr<const std::string> text_;
    StatsComputation::TextFigures figures_;
    // Line ends, as the figures count them (a text's lines are one more).
    std::int64_t lineEnds_ = 0;
    Words words_;
    bool recounted_ = false;
    // The count this one was recounted from; only compared, never followed.
    const WholeTextCount* from_ = nullptr;
};
