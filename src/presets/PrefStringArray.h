#pragma once

#include <memory>
#include <string>
#include <vector>

class BigEndianReader;
class BigEndianWriter;

// An array of texts stored under one key of a preset file section, each element
// as its UTF-8 bytes (at most 255 of them).
class PrefStringArray
{
public:
    std::vector<std::string> arr;

    std::shared_ptr<PrefStringArray> clone() const;

    // Reads the highest index u (-1: empty) and u + 1 texts; bytes that are not
    // UTF-8 become U+FFFD. False, with `arr` unchanged, when u is below -1 or the
    // elements run past the bytes left.
    bool read(BigEndianReader& in);

    // Whether every element is valid UTF-8 of at most 255 bytes and the array
    // fits the format's Int32 index.
    bool storable() const;
    // Writes the array; the caller has checked storable().
    void write(BigEndianWriter& out) const;
};
