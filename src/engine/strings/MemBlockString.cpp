/*
 * Builds a result in one string whose promised capacity is tracked apart from the string's own.
 * The appends all pass through grow, which raises that number, while reset(text) only checks
 * against it.
 */
#include "engine/strings/MemBlockString.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <utility>

MemBlockString::MemBlockString(std::size_t capacity) : totalLength_(capacity)
{
    mb_.reserve(capacity);
}

void MemBlockString::grow(std::size_t needed)
{
    if (needed <= totalLength_) return;
    // Starts from 1 because doubling 0 would loop forever; a capacity of 10 with 35 needed goes to
    // 20, then 40.
    std::size_t total = totalLength_ == 0 ? 1 : totalLength_;
    while (total < needed)
        total *= 2;
    totalLength_ = total;
    mb_.reserve(total);
}

void MemBlockString::append(std::string_view text)
{
    grow(mb_.size() + text.size());
    mb_.append(text);
}

void MemBlockString::append(const MemBlockString& other)
{
    // A view of this buffer would dangle if grow moved it, so the content is copied first.
    if (&other == this) {
        const std::string copy = other.mb_;
        append(std::string_view(copy));
        return;
    }
    append(std::string_view(other.mb_));
}

void MemBlockString::append(char c)
{
    grow(mb_.size() + 1);
    mb_.push_back(c);
}

void MemBlockString::CutEnd(std::size_t n)
{
    Guarded("MemBlockString.CutEnd", [&] { mb_.resize(n >= mb_.size() ? 0 : mb_.size() - n); });
}

void MemBlockString::reset()
{
    Guarded("MemBlockString.reset", [&] { mb_.clear(); });
}

void MemBlockString::reset(std::string_view text)
{
    Guarded("MemBlockString.reset(String)", [&] {
        if (text.size() > totalLength_) throw OutOfBoundsException("The text is longer than the buffer");
        mb_.assign(text);
    });
}

std::string MemBlockString::release()
{
    // totalLength_ keeps its value, so a later reset(text) is still checked against it.
    std::string out = std::move(mb_);
    mb_.clear();
    return out;
}
