#include "engine/strings/CodePoints.h"

namespace CodePoints {

std::int64_t Count(std::string_view utf8)
{
    // A plain sum over the bytes, which the compiler vectorises: positions
    // deep into a large text are counted in blocks with it.
    std::size_t count = 0;
    for (unsigned char b : utf8)
        count += !Utf8::IsContinuation(b);
    return static_cast<std::int64_t>(count);
}

std::int64_t Count(std::u16string_view utf16)
{
    const auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::size_t pairs = 0;
    for (std::size_t i = 1; i < utf16.size(); ++i)
        pairs += (isLow(utf16[i]) && isHigh(utf16[i - 1])) ? 1 : 0;
    return static_cast<std::int64_t>(utf16.size() - pairs);
}

} // namespace CodePoints
