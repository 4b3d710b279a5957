#pragma once

#include "engine/strings/LineRef.h"
#include "engine/strings/RegEx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Part of the program-wide module Globals, kept here so that the string
// helpers need nothing from the engine above them.
namespace Globals {

// The engine's line end and tab. The application sets them at start-up before
// it builds the filter registry; they start with the same values so that the
// engine also works on its own (tests, sivlo_filter).
inline std::string cr = "\r";
inline std::string tb = "\t";

} // namespace Globals

// String helpers shared by the filters, the find functions, the statistics
// and the preferences. Offsets inside the engine count bytes; the helpers
// that report characters (SubExpressionStart, SetString) count code points.
namespace StringMethods {

// Number of matches of `expression` in `text`. With skipDigits, a match that is
// exactly one decimal digit ("0" to "9") is not counted.
std::int64_t CountOccurrences(std::string_view text, RegEx& expression, bool skipDigits);

// `text` with a backslash before each of \ . + * ? ^ $ { } ( ) [ ] | ' and ":
// usable both as a pattern that matches the text literally and as a
// replacement that inserts it literally.
std::string escapeString(std::string_view text);

// Every match of `expression` in `text`, in text order; `matches` is replaced.
// Never throws for a failing expression: the list is then empty.
void FindAllMatches(RegEx& expression, std::string_view text, std::int32_t unused,
                    std::vector<RegExMatch>& matches);

// 1-based character position in `text` where group `group` of `match` begins;
// 0 when the group did not take part in the match.
std::int64_t SubExpressionStart(const RegExMatch& match, int group, std::string_view text);

// Replaces `length` characters of `text` from the 1-based character position
// `start` by `replacement`; length 0 inserts before `start`.
void SetString(std::string& text, std::int64_t start, std::int64_t length, std::string_view replacement);

// `n` spaces; empty for 0 or less.
std::string Spaces(std::int64_t n);

// The engine's line end, Globals::cr.
const std::string& myEndOfLine();

// True when the token's first character is one of a-z, áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø,
// "_" or a digit, in either case.
bool isThisAWord(std::string_view token);

// A 32-character key made from the MD5 digest of the text: per digest byte,
// the low half then the high half, 0-9 as digits and 10-15 as "o" to "t".
std::string MD5hex(std::string_view text);

// The current date in the user's short (0), medium (1) or long (2) date form;
// empty for any other n.
std::string getDateWithNthFormat(std::int32_t n);
// The current time in the user's short (0) or long (1) time form; empty for
// any other n.
std::string getTimeWithNthFormat(std::int32_t n);
// The same forms of another moment, given as the settings store dates:
// seconds since 1904-01-01 00:00 UTC. Every date and time the program shows
// goes through these, so that all of them follow the same locale.
std::string getDateWithNthFormat(std::int32_t n, double secondsSince1904);
std::string getTimeWithNthFormat(std::int32_t n, double secondsSince1904);

// Seconds from 1904-01-01 to 1970-01-01, both at 00:00 UTC.
inline constexpr double kSecondsFrom1904To1970 = 2082844800.0;

// One LineRef per line of `text`, cut at every carriage return; the carriage
// returns belong to no line and a final one starts no further line. `lines` is
// replaced.
void DivideLines(std::string_view text, std::vector<LineRef>& lines);

// The word tokens of `text` (runs of a-z, digits, "_" and the accented letters
// of isThisAWord, in either case), and with separators also the runs between
// them, in text order; joining every token then gives the text back.
void SplitWords(std::string_view text, bool withSeparators, std::vector<std::string>& words);

// `text` without the spaces, tabs, carriage returns and line feeds at both ends.
std::string_view Trim(std::string_view text);

// Start of the run of blanks (spaces, tabs, no-break spaces) that ends just
// before byte `end`, going back no further than `limit`; `end` when none.
std::size_t BlankRunStart(std::string_view text, std::size_t end, std::size_t limit);

// `text` with every line end (CR LF, CR, LF) turned into one carriage return.
std::string ReplaceLineEndings(std::string_view text);

} // namespace StringMethods
