#pragma once

#include "engine/strings/RegEx.h"
#include "engine/strings/StringMethods.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TextFilter;
class TextFilterDictionary;

// The text engine's part of the program-wide module Globals.
namespace Globals {

// The engine's line end and tab, Globals::cr and Globals::tb, are declared
// with the string helpers (engine/strings/StringMethods.h), which read them.

// The one expression object shared by the filters, made on first use with
// ReplaceAllMatches on. Its patterns and options persist between users: every
// user sets both patterns before it replaces, and one that changes an option
// sets it back before it returns. Main thread only.
inline std::unique_ptr<RegEx> GlobalRegEx;
RegEx& getRegEx();

// Fills "%1", "%2", ... of `text` with the values in order; only the first
// occurrence of each placeholder is filled.
std::string FormatString(std::string_view text, const std::vector<std::string>& values);
template <class... Values>
std::string FormatString(std::string_view text, const Values&... values)
{
    return FormatString(text, std::vector<std::string>{std::string(values)...});
}

// The whole number at the start of `text` (after leading blanks, with an
// optional sign; a fraction is rounded to the nearest, halves away from zero),
// 0 when there is none, held to the range of a 32-bit integer.
std::int32_t CInt(std::string_view text);

// The filter registry: one shared instance per filter id, in registration
// order, ids compared without regard to case. Null until InitTextFilterMap.
inline std::shared_ptr<TextFilterDictionary> TextFilterMap;
// Stores `filter` under its id, replacing an entry already stored there.
void AddFilterToMap(std::shared_ptr<TextFilter> filter);
// Makes a new registry and registers every filter in its fixed order.
void InitTextFilterMap();

// The encoding of a text file guessed from its first four bytes.
enum class FileEncoding { UTF8, UTF16, UCS4 };
// Nullopt when the file cannot be opened for reading.
std::optional<FileEncoding> GuessFileEncoding(const std::filesystem::path& file);
// The same guess on the file's first bytes (fewer than four for a short file;
// bytes that are not there count for nothing).
FileEncoding GuessFileEncodingOfBytes(std::string_view firstBytes);

// Index of the first row equal to `text` without regard to case, or -1.
std::int32_t Search(const std::vector<std::string>& rows, std::string_view text);
// Binary search of a list sorted by exact (byte) comparison: an index that
// holds exactly `text`, or -1.
std::int32_t SearchWithListSorted(const std::vector<std::string>& list, std::string_view text);

} // namespace Globals
