/*
 * Copies an array of Int32 values and converts it to and from a highest index followed by the
 * values.
 */
#include "presets/PrefsIntArray.h"

#include "presets/BigEndianStream.h"

std::shared_ptr<PrefsIntArray> PrefsIntArray::clone() const
{
    auto copy = std::make_shared<PrefsIntArray>();
    copy->arr = arr;
    return copy;
}

bool PrefsIntArray::read(BigEndianReader& in)
{
    std::int32_t highest;
    if (!in.readInt32(highest) || highest < -1)
        return false;
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(highest) + 1);
    // Checked before anything is allocated: a damaged count never sizes memory.
    if (count > in.remaining() / 4)
        return false;
    // The check above leaves 4 bytes for each value, so the reads below need no test: with 10
    // bytes left, a count of 2 passes and 3 is refused.
    std::vector<std::int32_t> values(count);
    for (auto& value : values)
        in.readInt32(value);
    arr = std::move(values);
    return true;
}

void PrefsIntArray::write(BigEndianWriter& out) const
{
    out.writeInt32(static_cast<std::int32_t>(static_cast<std::int64_t>(arr.size()) - 1));
    for (const auto value : arr)
        out.writeInt32(value);
}
