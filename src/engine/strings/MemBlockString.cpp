#include "engine/strings/MemBlockString.h"

#include <stdexcept>
#include <utility>

MemBlockString::MemBlockString(std::size_t capacity) : totalLength_(capacity)
{
    mb_.reserve(capacity);
}

void MemBlockString::grow(std::size_t needed)
{
    if (needed <= totalLength_) return;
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

void MemBlockString::CutEnd(std::size_t n) { mb_.resize(n >= mb_.size() ? 0 : mb_.size() - n); }

void MemBlockString::reset() { mb_.clear(); }

void MemBlockString::reset(std::string_view text)
{
    if (text.size() > totalLength_) throw std::length_error("MemBlockString.reset: text longer than the capacity");
    mb_.assign(text);
}

std::string MemBlockString::release()
{
    std::string out = std::move(mb_);
    mb_.clear();
    return out;
}
