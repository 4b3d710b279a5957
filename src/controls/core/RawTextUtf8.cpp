/*
 * Turns raw document text, where one block break stands for every line end, back into UTF-8 with
 * the real line ends. Whole measures the result first, then has one encoder write straight into a
 * string of that size. Encode keeps its place in the list of line ends between calls, so pieces
 * must be encoded in order, each from where the last one stopped.
 */
#include "controls/core/RawTextUtf8.h"

#include "engine/strings/Utf16.h"

#include <algorithm>

namespace {

std::size_t Utf8Length(LineEnd end)
{
    switch (end) {
    case LineEnd::None: return 0;
    case LineEnd::LF:
    case LineEnd::CR: return 1;
    case LineEnd::CRLF: return 2;
    // U+2029, U+FDD0 and U+FDD1 remain, each three bytes in UTF-8.
    default: return 3;
    }
}

} // namespace

RawTextUtf8::RawTextUtf8(std::u16string_view raw, std::optional<LineEnd> uniform, std::vector<LineEnd> ends)
    : raw_(raw), uniform_(uniform), ends_(std::move(ends))
{
}

char* RawTextUtf8::Encode(std::size_t& i, std::size_t to, char* o)
{
    to = std::min(to, raw_.size());
    if (to > i && to < raw_.size() && Utf16::IsHighSurrogate(raw_[to - 1]) && Utf16::IsLowSurrogate(raw_[to]))
        ++to;
    while (i < to) {
        // The line up to its break goes through the program's one encoder.
        const std::u16string_view rest = raw_.substr(i, to - i);
        const std::size_t line = std::min(rest.find(kBlockBreak), rest.size());
        o = Utf16::Encode(rest.substr(0, line), o);
        i += line;
        if (i == to)
            break;
        ++i;
        // A break past the end of the list becomes LF. Whole counts it the same way, or the bytes
        // written would not match the size.
        const LineEnd end = uniform_ ? *uniform_ : next_ < ends_.size() ? ends_[next_] : LineEnd::LF;
        ++next_;
        o = Utf16::Encode(LineEndText(end), o);
    }
    return o;
}

std::string RawTextUtf8::Whole(std::u16string_view raw, std::optional<LineEnd> uniform,
                               const std::function<std::vector<LineEnd>(std::size_t breaks)>& endsFor)
{
    const std::size_t breaks = static_cast<std::size_t>(std::count(raw.begin(), raw.end(), kBlockBreak));
    // The breaks themselves are three bytes each in the count; their line
    // ends take their place.
    std::size_t bytes = Utf16::Utf8Length(raw) - 3 * breaks;
    std::vector<LineEnd> ends = uniform || breaks == 0 ? std::vector<LineEnd>() : endsFor(breaks);
    if (uniform) {
        // With CR LF throughout, two ASCII letters around one break make 5 - 3 + 2 = 4 bytes.
        bytes += breaks * Utf8Length(*uniform);
    } else {
        for (std::size_t k = 0; k < breaks; ++k)
            bytes += Utf8Length(k < ends.size() ? ends[k] : LineEnd::LF);
    }
    std::string out(bytes, '\0');
    RawTextUtf8 encoder(raw, uniform, std::move(ends));
    std::size_t i = 0;
    encoder.Encode(i, raw.size(), out.data());
    return out;
}
