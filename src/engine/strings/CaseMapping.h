#pragma once

#include <string>
#include <string_view>

// Unicode case mapping of UTF-8 texts through ICU (root locale, full
// mappings: "ß" becomes "SS" in upper case, a final sigma becomes "ς" in lower
// case). Runs of ASCII words are mapped by table, which gives the same result
// as ICU and keeps large mostly-English texts fast. Bytes that are not UTF-8
// are copied unchanged.
namespace CaseMapping {

void AppendUpper(std::string& out, std::string_view text);
void AppendLower(std::string& out, std::string_view text);

// Title case: the first letter of every word in title case, the rest of the
// word in lower case. A word is a run of letters, combining marks and digits;
// an apostrophe (' or ’) between two letters belongs to the word ("don't"), so
// does a combining mark. A word that starts with a digit gets no capital.
void AppendTitle(std::string& out, std::string_view text);

std::string Upper(std::string_view text);
std::string Lower(std::string_view text);
std::string Title(std::string_view text);

} // namespace CaseMapping
