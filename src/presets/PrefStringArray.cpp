/*
 * Copies, reads and writes an array of texts in its stored form: a highest index, then one counted
 * string per element. Reading fills a local vector and moves it into arr only at the end, so a
 * failure halfway leaves arr alone. What write relies on is tested by storable.
 */
#include "presets/PrefStringArray.h"

#include "presets/BigEndianStream.h"
#include "presets/PresetsText.h"

#include <cstdint>
#include <limits>

std::shared_ptr<PrefStringArray> PrefStringArray::clone() const
{
    auto copy = std::make_shared<PrefStringArray>();
    copy->arr = arr;
    return copy;
}

bool PrefStringArray::read(BigEndianReader& in)
{
    std::int32_t highest;
    if (!in.readInt32(highest) || highest < -1)
        return false;
    // Widened to 64 bits first, as adding 1 to the largest Int32 would overflow; a highest index
    // of -1 gives a count of 0.
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(highest) + 1);
    // Every element takes at least its count byte.
    if (count > in.remaining())
        return false;
    std::vector<std::string> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view bytes;
        if (!in.readPString(bytes))
            return false;
        values.push_back(PresetsText::ReplaceInvalidUtf8(bytes));
    }
    arr = std::move(values);
    return true;
}

bool PrefStringArray::storable() const
{
    if (arr.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    for (const auto& element : arr)
        if (element.size() > 255 || !PresetsText::IsValidUtf8(element))
            return false;
    return true;
}

void PrefStringArray::write(BigEndianWriter& out) const
{
    out.writeInt32(static_cast<std::int32_t>(static_cast<std::int64_t>(arr.size()) - 1));
    for (const auto& element : arr)
        out.writePString(element);
}
