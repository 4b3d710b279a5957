/*
 * Indexes the text's characters once in the constructor, then cuts each one out between two
 * neighbouring offsets, whatever the step. The text is only viewed, so its bytes must outlive the
 * iterator.
 */
#include "engine/strings/NormalStringIterator.h"

#include "engine/strings/Utf8.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

NormalStringIterator::NormalStringIterator(std::string_view text, std::int32_t step)
    : inc(step), lenstrng(0), pos(0)
{
    Guarded("NormalStringIterator.Constructor", [&] {
        if (step == 0) throw UnsupportedFormatException("A step of 0 walks nowhere");
        std::size_t i = 0;
        while (i < text.size()) {
            offsets_.push_back(i);
            i += Utf8::ValidSequenceLength(text, i);
        }
        // The end offset closes the last character: "aé" gives 0, 1, 3, so lenstrng is 2.
        offsets_.push_back(text.size());
        lenstrng = static_cast<std::int64_t>(offsets_.size()) - 1;
        pos = step > 0 ? 1 : lenstrng;
        strng = text;
    });
}

bool NormalStringIterator::hasNext() const { return pos >= 1 && pos <= lenstrng; }

std::string_view NormalStringIterator::nextChar()
{
    if (!hasNext()) return {};
    const std::size_t s = offsets_[pos - 1];
    const std::size_t e = offsets_[pos];
    pos += inc;
    return strng.substr(s, e - s);
}
