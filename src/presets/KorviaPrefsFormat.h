#pragma once

#include "presets/KorviaPrefsValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sectioned key/value file format of the preset files.
//
// A file is the records of every section, one section after the other from
// offset 0, then a directory with one entry per section in the same order (its
// name, then the Int32 offset where its records end), and nothing else: the last
// 4 bytes are the last section's end, which is where the directory starts. A
// record is a key, a type code and a value. Numbers are big-endian; names, keys
// and String values are Mac OS Roman with the two halves of every byte swapped;
// the elements of String arrays are plain UTF-8.
namespace KorviaPrefsFormat
{
enum TypeCode : std::uint8_t
{
    kInt32 = 2,
    kDouble = 5,
    kDate = 7,
    kString = 8,
    kBoolean = 11,
    kIntArray = 20,
    kStringArray = 21,
};

// Field limits that follow from the count widths.
constexpr std::size_t kMaxNameBytes = 255;    // section names and keys
constexpr std::size_t kMaxStringBytes = 32767; // String values
constexpr std::size_t kMaxFileBytes = 0x7FFFFFFF;

// Swaps the two 4-bit halves of every byte; its own inverse.
std::string Scramble(std::string_view bytes);

enum class TextProblem
{
    None,
    NotMacRoman, // not valid UTF-8, or a character Mac OS Roman has no byte for
    TooLong,
};
// Whether a UTF-8 text can be stored in a Mac OS Roman field of `maxBytes`.
TextProblem CheckMacRomanField(std::string_view utf8, std::size_t maxBytes);

struct SectionSpan
{
    std::string name;    // as text (UTF-8)
    std::string rawName; // the scrambled bytes as they stand in the file
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct Layout
{
    std::vector<SectionSpan> sections;
};

// Checks a whole file: the directory start, every directory entry, the order
// and bounds of the sections, names that appear twice, and every record of every
// section. A file that passes can be read and rewritten without any offset,
// length or count pointing outside it. False, with a short reason, otherwise.
bool ParseLayout(std::string_view file, Layout& layout, std::string& problem);

// The section of `layout` whose name equals `name` without regard to case.
const SectionSpan* FindSection(const Layout& layout, std::string_view name);

// Reads the records in file[start, end) into `out` (which is cleared first; may
// be null to check only). A later key equal to an earlier one without regard to
// case replaces its value.
bool ParseRecords(std::string_view file, std::size_t start, std::size_t end,
                  KorviaPrefsDictionary* out, std::string& problem);

// The bytes of a section's records, or nothing (with the reason) when a key or
// value cannot be stored: not Mac OS Roman, longer than its count allows, an
// array that is not storable, or a null date or array.
std::optional<std::string> SerializeRecords(const KorviaPrefsDictionary& values, std::string& problem);

// The file after writing one section: every other non-empty section with its
// bytes unchanged and in its order, then `records` under `sectionName`, then the
// directory. The section's entry is left out when `records` is empty; the result
// is empty when no section is left. Nothing when the file would outgrow the
// format's Int32 offsets. The caller has checked that the name can be stored.
std::optional<std::string> Rebuild(std::string_view oldFile, const Layout& oldLayout,
                                   std::string_view sectionName, std::string_view records);
} // namespace KorviaPrefsFormat
