#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// A piece of an immutable UTF-8 text that others may hold too: the bytes
// [offset, offset + size) of a shared string. The text area keeps the UTF-8
// of its whole text once per change; an undo record of a change of most of a
// large text holds a piece of that very string instead of a copy, so that a
// whole-text change and its undo keep one UTF-8 copy of each text, not two.
class SharedUtf8
{
public:
    SharedUtf8() = default;
    // Owns `text` alone.
    explicit SharedUtf8(std::string text)
        : whole_(std::make_shared<const std::string>(std::move(text))), size_(whole_->size())
    {
    }
    // The whole of `whole`.
    explicit SharedUtf8(std::shared_ptr<const std::string> whole)
        : whole_(std::move(whole)), size_(whole_ ? whole_->size() : 0)
    {
    }
    // `size` bytes of `whole` from `offset`.
    SharedUtf8(std::shared_ptr<const std::string> whole, std::size_t offset, std::size_t size)
        : whole_(std::move(whole)), offset_(offset), size_(size)
    {
    }

    std::string_view View() const
    {
        return whole_ ? std::string_view(*whole_).substr(offset_, size_) : std::string_view();
    }
    std::size_t Size() const { return size_; }
    // The shared string itself, when the piece is all of it; null otherwise.
    std::shared_ptr<const std::string> Whole() const
    {
        return whole_ && offset_ == 0 && size_ == whole_->size() ? whole_ : nullptr;
    }
    // The string the piece is cut from (null for an empty piece made empty).
    const std::shared_ptr<const std::string>& Holder() const { return whole_; }

    // The part [from, from + size) of the piece. A part much smaller than
    // the string it is cut from gets a string of its own, so that holding a
    // small part never keeps a large text alive.
    SharedUtf8 Part(std::size_t from, std::size_t size) const
    {
        if (!whole_)
            return {};
        if (size * 2 < whole_->size())
            return SharedUtf8(std::string(View().substr(from, size)));
        return SharedUtf8(whole_, offset_ + from, size);
    }

private:
    std::shared_ptr<const std::string> whole_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};
