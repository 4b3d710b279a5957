#include "document/core/TextPositions.h"

#include "engine/strings/Utf8.h"

namespace TextPositions {

std::int64_t Chars(std::string_view text) { return static_cast<std::int64_t>(Utf8::CountCodePoints(text)); }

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
        const std::size_t n = Utf8::CountCodePoints(text.substr(pos, kBlock));
        if (n > index) break;
        index -= n;
        pos += kBlock;
    }
    return pos + Utf8::ByteOffsetOfCodePoint(text.substr(pos), index);
}

} // namespace TextPositions
