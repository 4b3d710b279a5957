#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class BigEndianReader;
class BigEndianWriter;

// An array of Int32 values stored under one key of a preset file section.
class PrefsIntArray
{
public:
    std::vector<std::int32_t> arr;

    // An independent copy: changing the copy leaves this array as it is.
    std::shared_ptr<PrefsIntArray> clone() const;

    // Reads the highest index u (-1: empty) and u + 1 values. False, with `arr`
    // unchanged, when u is below -1 or the values would run past the bytes left.
    bool read(BigEndianReader& in);
    void write(BigEndianWriter& out) const;
};
