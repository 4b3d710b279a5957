#include "document/core/TextPositions.h"

#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"

namespace TextPositions {

std::size_t ByteOffset(std::string_view text, std::int64_t chars)
{
    if (chars <= 0) return 0;
    auto index = static_cast<std::size_t>(chars);
    // A block holds exactly as many characters as it holds lead bytes; when
    // the wanted one starts past the block, the whole block is skipped with
    // one count (which the compiler vectorises).
    constexpr std::size_t kBlock = 4096;
    std::size_t pos = 0;
    while (text.size() - pos > kBlock) {
        const auto n = static_cast<std::size_t>(CodePoints::Count(text.substr(pos, kBlock)));
        if (n > index) break;
        index -= n;
        pos += kBlock;
    }
    return pos + Utf8::ByteOffsetOfCodePoint(text.substr(pos), index);
}

} // namespace TextPositions
