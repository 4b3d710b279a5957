#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class PunctuationRule;
class URLMatcher;

// Searches of "Fix spaces" that try their expression only near the characters
// every match must hold, instead of at every position of a large text. Each
// gives exactly what the plain search gives.
namespace NearMarks {

// The next match of the address pattern from byte `from`, found through the
// "." that every address holds.
bool FindURL(URLMatcher& matcher, std::string_view text, std::size_t from, std::size_t& start, std::size_t& end);

// Every match of `rule` replaced, left to right: a match holds one of its
// marks and before the first of them only blanks and the rule's lead.
std::string Replace(std::string_view text, const PunctuationRule& rule);

// The same, into `out` (emptied first), whose memory serves again: a run of
// such replacements over a large text can take turns between two buffers.
void Replace(std::string_view text, const PunctuationRule& rule, std::string& out);

} // namespace NearMarks
