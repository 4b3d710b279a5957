#include "engine/filters/TFRemoveDuplicateLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <cstdint>
#include <vector>

namespace {

// The distinct lines met so far, each held as where it starts in the text:
// 8 bytes a slot, open addressing, at most 70 % full. A text of short
// distinct lines costs a few times its size here, where a set of string
// views cost a node of 48 bytes and a bucket a line.
class SeenLines
{
public:
    SeenLines(std::string_view text, char cut) : text_(text), cut_(cut) { slots_.resize(std::size_t{1} << bits_); }

    // Adds the line that starts at `start`; false when a line equal to it
    // apart from case was added before.
    bool Insert(std::size_t start, std::string_view line)
    {
        const std::uint64_t mixed = Mixed(line);
        const std::uint64_t tag = mixed >> (64 - kTagBits);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = Index(mixed);; k = (k + 1) & mask) {
            const std::uint64_t slot = slots_[k];
            if (slot == 0) {
                slots_[k] = Slot(start, tag);
                if (++count_ * 10 > slots_.size() * 7) grow();
                return true;
            }
            if ((slot & kTagMask) == tag && CaseFold::Equal(line, lineAt(slot))) return false;
        }
    }

private:
    static constexpr unsigned kTagBits = 24;
    static constexpr std::uint64_t kTagMask = (std::uint64_t{1} << kTagBits) - 1;

    // The folded hash spread over all 64 bits. The slot's index and the tag
    // are both its top bits, so that while the index takes no more bits than
    // the tag holds, growing the table finds every slot's new place from its
    // tag without hashing its line again.
    static std::uint64_t Mixed(std::string_view line)
    {
        return static_cast<std::uint64_t>(CaseFold::Hash(line)) * 0x9E3779B97F4A7C15ULL;
    }
    std::size_t Index(std::uint64_t mixed) const { return static_cast<std::size_t>(mixed >> (64 - bits_)); }
    // Zero marks a free slot, so the start is kept plus one.
    static std::uint64_t Slot(std::size_t start, std::uint64_t tag)
    {
        return (static_cast<std::uint64_t>(start) + 1) << kTagBits | tag;
    }
    std::string_view lineAt(std::uint64_t slot) const
    {
        const auto start = static_cast<std::size_t>((slot >> kTagBits) - 1);
        const std::size_t end = text_.find(cut_, start);
        return text_.substr(start, (end == std::string_view::npos ? text_.size() : end) - start);
    }
    void grow()
    {
        std::vector<std::uint64_t> old(std::size_t{1} << ++bits_);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0) continue;
            std::size_t k = bits_ <= kTagBits ? static_cast<std::size_t>((slot & kTagMask) >> (kTagBits - bits_))
                                              : Index(Mixed(lineAt(slot)));
            while (slots_[k] != 0)
                k = (k + 1) & mask;
            slots_[k] = slot;
        }
    }

    std::string_view text_;
    char cut_;
    unsigned bits_ = 10;
    std::size_t count_ = 0;
    std::vector<std::uint64_t> slots_;
};

} // namespace

TFRemoveDuplicateLines::TFRemoveDuplicateLines() : TextFilter("TFRemoveDuplicateLines")
{
    Guarded("TFRemoveDuplicateLines.Constructor", [&] {
        name = Locales::kMainWDRemoveDuplicateLinesTEXT();
        tooltipText = Locales::kMainWDRemoveDuplicateLinesEXPLANATION();
        uniqId = "TFRemoveDuplicateLines";
    });
}

std::string TFRemoveDuplicateLines::Transformation(std::string_view text)
{
    if (text.empty()) return {};
    const std::string& eol = StringMethods::myEndOfLine();
    const char cut = eol[0];

    // The lines are read one by one from the text, with no list of them: the
    // memory is that of the distinct lines, however many lines there are.
    SeenLines seen(text, cut);
    MemBlockString out(text.size() + eol.size());
    // Written in the order of first occurrence, as the help text promises.
    for (std::size_t g = 0; g < text.size();) {
        std::size_t h = text.find(cut, g);
        if (h == std::string_view::npos) h = text.size();
        const std::string_view line = text.substr(g, h - g);
        if (seen.Insert(g, line)) {
            out.append(line);
            out.append(eol);
        }
        g = h + 1;
    }
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}
