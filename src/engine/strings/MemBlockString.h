#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A growable UTF-8 byte buffer in which filters build their result. Made with
// the input's byte length, an output of about the same size never grows it;
// otherwise the capacity doubles, so building a result is linear.
class MemBlockString
{
public:
    explicit MemBlockString(std::size_t capacity);

    void append(std::string_view text);
    void append(const MemBlockString& other);
    void append(char c);
    // Drops the last `n` bytes; more than the buffer holds empties it.
    void CutEnd(std::size_t n);
    // Empties the buffer; the capacity stays.
    void reset();
    // Replaces the content by `text`, which must fit the capacity (a longer
    // text fails as out of bounds; this never grows the buffer).
    void reset(std::string_view text);

    // The content as a text; the buffer is unchanged.
    operator std::string() const { return mb_; }
    std::string_view view() const { return mb_; }
    // Moves the content out, leaving the buffer empty; for the end of a run.
    std::string release();

    std::size_t length() const { return mb_.size(); }
    std::size_t capacity() const { return totalLength_; }

private:
    void grow(std::size_t needed);

    std::string mb_;
    std::size_t totalLength_;
};
