#pragma once

#include "controls/core/TextBlockIndex.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A text document's raw text (a block break, U+2029, in place of every line
// end) turned into UTF-8 with each line's own end, in one pass that may be
// cut into pieces. At most three bytes are written for each unit.
class RawTextUtf8
{
public:
    static constexpr char16_t kBlockBreak = u'\u2029';

    // `ends` holds the line end of each break in turn, unless every break has
    // the `uniform` one.
    RawTextUtf8(std::u16string_view raw, std::optional<LineEnd> uniform, std::vector<LineEnd> ends);

    // Encodes from unit `i` up to unit `to` (a surrogate pair that `to` would
    // cut is taken whole) into `o`; advances `i` and returns the end of what
    // was written.
    char* Encode(std::size_t& i, std::size_t to, char* o);

    // The UTF-8 of all of `raw`, written once into a string of its exact size
    // (a record may keep it a long time). `endsFor` gives the line end of each
    // of the text's `breaks` block breaks, unless they are all `uniform`.
    static std::string Whole(std::u16string_view raw, std::optional<LineEnd> uniform,
                             const std::function<std::vector<LineEnd>(std::size_t breaks)>& endsFor);

private:
    std::u16string_view raw_;
    std::optional<LineEnd> uniform_;
    std::vector<LineEnd> ends_;
    std::size_t next_ = 0;
};
