#pragma once

#include <string>
#include <string_view>

namespace StringMethods {

// The characters of `text` in reverse order. A character is one UTF-8
// sequence, so a multi-byte character stays whole and takes the mirrored
// place. Bytes that are not UTF-8 come out as the backward character walk
// hands them out (UTF8InverseStringIterator): every byte exactly once.
std::string ReverseChar(std::string_view text);

// The same, written into `out`, which must have room for text.size() bytes.
void ReverseCharInto(std::string_view text, char* out);

} // namespace StringMethods
