#pragma once

#include "platform/core/PrefValue.h"

#include <cstdint>
#include <string>
#include <string_view>

// The binary property-list format ("bplist00") of the preferences domain.
// Our own codec: it keeps every string byte-exact, NUL characters included,
// which the property-list library of the platform does not.
namespace BinaryPlist {

// Encodes `top` and everything below it. Strings that are not valid UTF-8
// have their invalid bytes stored as U+FFFD.
std::string Write(const PrefValue& top);

// Decodes a whole file. Every offset, count and reference is checked against
// the data; a file that fails any check gives null and a reason in `error`.
// So does a file that contains itself, and one whose objects, counted once
// per reference, outnumber its bytes (an array that holds another twice, and
// that one the next twice...): what is read, walked or written back is never
// more than linear in the file's size. Objects referred to more than once,
// containers among them, are decoded once and shared.
PrefRef Read(std::string_view bytes, std::string* error = nullptr);

// The bytes a string takes in the file: its marker and count, then its
// characters (ASCII as bytes, anything else as UTF-16 units).
std::uint64_t StringSize(std::string_view utf8);

// An upper bound of the bytes Write gives for `top`, worked out without
// writing it: a caller can tell whether a file would be larger than the
// reader takes before it makes one.
std::uint64_t SizeBound(const PrefValue& top);

} // namespace BinaryPlist
