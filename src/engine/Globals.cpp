/*
 * Helpers shared across the engine: a regular expression made on demand, placeholder filling,
 * lenient number reading, an encoding guess and two list searches. Apart from getRegEx, which
 * fills GlobalRegEx and leaves it in place for later callers, they keep no state between calls.
 * The encoding guess is split in two: GuessFileEncoding does the reading and hands the bytes to
 * GuessFileEncodingOfBytes, which touches no file. A search without a hit gives -1 instead of
 * throwing.
 */
#include "engine/Globals.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "engine/strings/CaseFold.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

namespace Globals {

RegEx& getRegEx()
{
    // The lambda passes out a plain pointer; GlobalRegEx remains the owner, so callers must not
    // delete what they get.
    RegEx* shared = Guarded("Globals.getRegEx", []() -> RegEx* {
        if (!GlobalRegEx) {
            GlobalRegEx = std::make_unique<RegEx>();
            GlobalRegEx->Options.ReplaceAllMatches = true;
        }
        return GlobalRegEx.get();
    });
    if (!shared) throw NilObjectException("No shared regular expression");
    return *shared;
}

std::string FormatString(std::string_view text, const std::vector<std::string>& values)
{
    return Guarded("Globals.FormatString", [&] {
        std::string out(text);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Built with append: GCC 12 warns falsely about "%" + string at -O2.
            std::string token = "%";
            // Placeholders count from 1 and the vector from 0, so values[0] goes to "%1". A value
            // whose placeholder is absent is skipped.
            token += std::to_string(i + 1);
            const std::size_t p = out.find(token);
            if (p != std::string::npos) out.replace(p, token.size(), values[i]);
        }
        return out;
    });
}

std::int32_t CInt(std::string_view text)
{
    return Guarded("Globals.CInt", [&]() -> std::int32_t {
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        // Gathered as a double so that a long row of digits cannot overflow an integer on the way.
        // "-12.5kg" reads 12, adds 5 * 0.1, stops at "k" and rounds -12.5 to -13.
        double value = 0;
        bool digits = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            digits = true;
        }
        if (i < text.size() && text[i] == '.') {
            double scale = 0.1;
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
                value += (text[i] - '0') * scale;
                digits = true;
            }
        }
        // Reached by "", "-" and "." alike; ".5" does have a digit and rounds to 1.
        if (!digits) return 0;
        value = std::round(negative ? -value : value);
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        // Both limits are tested before the cast, because converting a double outside the target's
        // range is undefined. "3000000000" gives 2147483647.
        if (value < lo) return std::numeric_limits<std::int32_t>::min();
        if (value > hi) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(value);
    });
}

FileEncoding GuessFileEncodingOfBytes(std::string_view firstBytes)
{
    const std::string_view b = firstBytes.substr(0, 4);
    // The size test comes first, so a signature longer than the input fails without reading past
    // it. The cast is needed where char is signed: 0xEF would compare as a negative number.
    auto at = [&](std::size_t k, unsigned char v) { return k < b.size() && static_cast<unsigned char>(b[k]) == v; };
    if (at(0, 0xEF) && at(1, 0xBB) && at(2, 0xBF)) return FileEncoding::UTF8;
    if (at(0, 0xFE) && at(1, 0xFF)) return FileEncoding::UTF16;
    if (at(0, 0xFF) && at(1, 0xFE)) return FileEncoding::UTF16;
    // Both tests for leading zeros must stay ahead of the loop below, which would report 00 00 FE
    // FF as UTF-16.
    if (at(0, 0x00) && at(1, 0x00) && at(2, 0xFE) && at(3, 0xFF)) return FileEncoding::UCS4;
    if (at(0, 0x00) && at(1, 0x00) && at(2, 0xFF) && at(3, 0xFE)) return FileEncoding::UCS4;
    // Only bytes that the file has count: a short file is never UTF-16 for
    // want of bytes.
    for (std::size_t k = 0; k < b.size(); ++k)
        if (b[k] == '\0') return FileEncoding::UTF16;
    return FileEncoding::UTF8;
}

std::optional<FileEncoding> GuessFileEncoding(const std::filesystem::path& file)
{
    return Guarded("Globals.GuessFileEncoding", [&]() -> std::optional<FileEncoding> {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        char bytes[4];
        // A file under four bytes sets the fail and end flags but not bad, so it still gets a
        // guess from the gcount bytes that arrived.
        in.read(bytes, 4);
        if (in.bad()) return std::nullopt;
        return GuessFileEncodingOfBytes(std::string_view(bytes, static_cast<std::size_t>(in.gcount())));
    });
}

std::int32_t Search(const std::vector<std::string>& rows, std::string_view text)
{
    return Guarded("Globals.Search", [&]() -> std::int32_t {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (CaseFold::Equal(rows[i], text)) return static_cast<std::int32_t>(i);
        return -1;
    });
}

std::int32_t SearchWithListSorted(const std::vector<std::string>& list, std::string_view text)
{
    return Guarded("Globals.SearchWithListSorted(String(),String) as Integer", [&]() -> std::int32_t {
        std::int64_t lo = 0;
        // Signed on purpose: an empty list starts with hi at -1 and skips the loop, where an
        // unsigned value would wrap.
        std::int64_t hi = static_cast<std::int64_t>(list.size()) - 1;
        while (hi >= lo) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            // Among duplicates, whichever the halving meets first is returned. Searching "b" in
            // "a", "c", "e" looks at 1, then 0, then lo passes hi and the result is -1.
            const int c = std::string_view(list[static_cast<std::size_t>(mid)]).compare(text);
            if (c == 0) return static_cast<std::int32_t>(mid);
            if (c > 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return -1;
    });
}

} // namespace Globals
