/*
 * Turns the bytes of a prefs file into sections and records and back. The records of the sections
 * lie one after another from offset 0, followed by a directory that gives each section's scrambled
 * name and its end; a section starts where the one before it ended. Reading goes through
 * ParseLayout, which checks the entire file, then FindSection and ParseRecords for one span.
 * Writing goes through SerializeRecords for one section, then Rebuild, which joins it to the old
 * file's other sections. The functions share no state.
 */
#include "presets/KorviaPrefsFormat.h"

#include "engine/strings/CaseFold.h"
#include "presets/BigEndianStream.h"
#include "presets/MacRoman.h"
#include "presets/PresetsText.h"

#include <limits>
#include <unordered_set>

namespace KorviaPrefsFormat
{
namespace
{
// Takes the steps of writing in reverse: scrambling was done on the Mac OS Roman bytes, so it is
// undone before they are decoded.
std::string TextOf(std::string_view scrambled)
{
    return MacRoman::Decode(Scramble(scrambled));
}

// The least record (an empty key, its type code and a one-byte Boolean) and the
// least directory entry (an empty name and its end).
constexpr std::size_t kLeastRecord = 3;
constexpr std::size_t kLeastEntry = 5;

// A break out of the switch means that the bytes ran out and leads to the shared message at the
// end; cases with a reason of their own return at once. `value` is set only on success.
bool ReadValue(BigEndianReader& in, std::uint8_t type, KorviaPrefsValue& value, std::string& problem)
{
    switch (type) {
    case kInt32: {
        std::int32_t v;
        if (!in.readInt32(v))
            break;
        value = v;
        return true;
    }
    case kDouble: {
        double v;
        if (!in.readDouble(v))
            break;
        value = v;
        return true;
    }
    case kDate: {
        double seconds;
        if (!in.readDouble(seconds))
            break;
        auto date = std::make_shared<KorviaDate>();
        date->TotalSeconds = seconds;
        value = std::move(date);
        return true;
    }
    case kString: {
        std::int16_t count;
        std::string_view bytes;
        if (!in.readInt16(count))
            break;
        // Tested before the cast to size_t, which would turn -1 into an enormous length.
        if (count < 0) {
            problem = "negative text length";
            return false;
        }
        if (!in.readBytes(static_cast<std::size_t>(count), bytes))
            break;
        value = TextOf(bytes);
        return true;
    }
    case kBoolean: {
        bool v;
        if (!in.readBoolean(v))
            break;
        value = v;
        return true;
    }
    case kIntArray: {
        auto array = std::make_shared<PrefsIntArray>();
        if (!array->read(in)) {
            problem = "integer array runs past its section";
            return false;
        }
        value = std::move(array);
        return true;
    }
    case kStringArray: {
        auto array = std::make_shared<PrefStringArray>();
        if (!array->read(in)) {
            problem = "text array runs past its section";
            return false;
        }
        value = std::move(array);
        return true;
    }
    default:
        problem = "unknown type code " + std::to_string(type);
        return false;
    }
    problem = "value runs past its section";
    return false;
}
} // namespace

// Swaps the two halves of each byte, so it is its own inverse and serves both reading and writing:
// 0x41 becomes 0x14, and 0x14 becomes 0x41 again.
std::string Scramble(std::string_view bytes)
{
    std::string out(bytes);
    for (auto& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        ch = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
    }
    return out;
}

TextProblem CheckMacRomanField(std::string_view utf8, std::size_t maxBytes)
{
    const auto encoded = MacRoman::Encode(utf8);
    if (!encoded)
        return TextProblem::NotMacRoman;
    if (encoded->size() > maxBytes)
        return TextProblem::TooLong;
    return TextProblem::None;
}

bool ParseLayout(std::string_view file, Layout& layout, std::string& problem)
{
    layout.sections.clear();
    if (file.size() < kLeastRecord + kLeastEntry) {
        problem = "file too short";
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        problem = "file too large";
        return false;
    }
    // The last four bytes are the end of the last section, which is also where the directory
    // starts. With sections of 10 and 6 bytes the ends are 10 and 16, and that 16 leads to the
    // directory. The read cannot run short, as the size check above leaves at least eight bytes.
    BigEndianReader tail(file, file.size() - 4, file.size());
    std::int32_t directoryStart;
    tail.readInt32(directoryStart);
    if (directoryStart < static_cast<std::int32_t>(kLeastRecord)
        || static_cast<std::size_t>(directoryStart) > file.size() - kLeastEntry) {
        problem = "directory start out of the file";
        return false;
    }
    const auto dirStart = static_cast<std::uint32_t>(directoryStart);

    std::vector<SectionSpan> sections;
    std::unordered_set<std::string> seen;
    BigEndianReader dir(file, dirStart, file.size());
    std::uint32_t previousEnd = 0;
    while (!dir.atEnd()) {
        std::string_view rawName;
        std::int32_t end;
        if (!dir.readPString(rawName) || !dir.readInt32(end)) {
            problem = "directory entry runs past the end of the file";
            return false;
        }
        // An end equal to the previous one is allowed and gives an empty section, which the next
        // Rebuild drops.
        if (end < 0 || static_cast<std::uint32_t>(end) < previousEnd || static_cast<std::uint32_t>(end) > dirStart) {
            problem = "section end out of order or out of the file";
            return false;
        }
        SectionSpan span;
        span.rawName = std::string(rawName);
        span.name = TextOf(rawName);
        span.start = previousEnd;
        span.end = static_cast<std::uint32_t>(end);
        // Names are compared folded, as in FindSection; of two that differ only in case, a lookup
        // would reach just the first.
        if (!seen.insert(CaseFold::Fold(span.name)).second) {
            problem = "two sections with one name";
            return false;
        }
        previousEnd = span.end;
        sections.push_back(std::move(span));
    }
    // Ensures that every byte before the directory belongs to a section. Rebuild copies sections
    // only, so bytes in a gap would be lost.
    if (previousEnd != dirStart) {
        problem = "sections do not reach the directory";
        return false;
    }
    for (const auto& span : sections)
        if (!ParseRecords(file, span.start, span.end, nullptr, problem))
            return false;
    // Handed over last, so that a file failing any check leaves the layout empty.
    layout.sections = std::move(sections);
    return true;
}

const SectionSpan* FindSection(const Layout& layout, std::string_view name)
{
    const auto folded = CaseFold::Fold(name);
    for (const auto& span : layout.sections)
        if (span.name == name || CaseFold::Fold(span.name) == folded)
            return &span;
    return nullptr;
}

// With `out` null the records are only checked. After a failure `out` keeps the records read
// before it, so the result matters unless ParseLayout has already passed the file.
bool ParseRecords(std::string_view file, std::size_t start, std::size_t end,
                  KorviaPrefsDictionary* out, std::string& problem)
{
    if (out)
        out->clear();
    if (start > end || end > file.size()) {
        problem = "section out of the file";
        return false;
    }
    BigEndianReader in(file, start, end);
    while (!in.atEnd()) {
        std::string_view rawKey;
        std::uint8_t type;
        if (!in.readPString(rawKey) || !in.readByte(type)) {
            problem = "record runs past its section";
            return false;
        }
        KorviaPrefsValue value;
        if (!ReadValue(in, type, value, problem))
            return false;
        if (out)
            out->set(TextOf(rawKey), std::move(value));
    }
    return true;
}

// Gives the records in the dictionary's order, or nothing at all: a value that fails after its key
// was written discards the whole buffer. An empty dictionary gives an empty string, which Rebuild
// takes as the removal of the section.
std::optional<std::string> SerializeRecords(const KorviaPrefsDictionary& values, std::string& problem)
{
    BigEndianWriter out;
    for (const auto& [key, value] : values.entries()) {
        const auto rawKey = MacRoman::Encode(key);
        if (!rawKey || rawKey->size() > kMaxNameBytes) {
            problem = "key \"" + key + "\" cannot be stored";
            return std::nullopt;
        }
        out.writePString(Scramble(*rawKey));
        bool stored = std::visit(
            [&](const auto& v) -> bool {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    out.writeByte(kInt32);
                    out.writeInt32(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    out.writeByte(kDouble);
                    out.writeDouble(v);
                } else if constexpr (std::is_same_v<T, std::shared_ptr<KorviaDate>>) {
                    if (!v)
                        return false;
                    out.writeByte(kDate);
                    out.writeDouble(v->TotalSeconds);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    const auto raw = MacRoman::Encode(v);
                    if (!raw || raw->size() > kMaxStringBytes)
                        return false;
                    out.writeByte(kString);
                    // The cast keeps the length whole only while kMaxStringBytes is at most 32767;
                    // ReadValue takes a negative length as damage.
                    out.writeInt16(static_cast<std::int16_t>(raw->size()));
                    out.writeBytes(Scramble(*raw));
                } else if constexpr (std::is_same_v<T, bool>) {
                    out.writeByte(kBoolean);
                    out.writeBoolean(v);
                } else if constexpr (std::is_same_v<T, std::shared_ptr<PrefsIntArray>>) {
                    if (!v || v->arr.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                        return false;
                    out.writeByte(kIntArray);
                    v->write(out);
                } else {
                    // Text arrays land here as the kind not named above; a new kind needs a branch
                    // of its own and a case in ReadValue.
                    if (!v || !v->storable())
                        return false;
                    out.writeByte(kStringArray);
                    v->write(out);
                }
                return true;
            },
            value);
        if (!stored) {
            problem = "the value of \"" + key + "\" cannot be stored";
            return std::nullopt;
        }
        if (out.position() > kMaxFileBytes) {
            problem = "section too large";
            return std::nullopt;
        }
    }
    return out.take();
}

std::optional<std::string> Rebuild(std::string_view oldFile, const Layout& oldLayout,
                                   std::string_view sectionName, std::string_view records)
{
    const auto folded = CaseFold::Fold(sectionName);
    // An upper bound reckoned before copying, which counts the replaced and the empty sections
    // too. An old section of 10 bytes with a 4-byte name adds 19.
    std::size_t total = records.size();
    for (const auto& span : oldLayout.sections)
        total += span.end - span.start + span.rawName.size() + kLeastEntry;
    total += sectionName.size() * 3 + kLeastEntry; // Mac OS Roman never takes more bytes than UTF-8
    if (records.size() > kMaxFileBytes || total > kMaxFileBytes)
        return std::nullopt;

    BigEndianWriter out;
    // Holds views of names in oldLayout and in rawName below, so both must live until the
    // directory is written.
    std::vector<std::pair<std::string_view, std::uint32_t>> directory;
    for (const auto& span : oldLayout.sections) {
        if (span.end == span.start || CaseFold::Fold(span.name) == folded)
            continue;
        out.writeBytes(oldFile.substr(span.start, span.end - span.start));
        // Ends are measured in the new file: when a dropped section of 10 bytes came first, one
        // that ended at 16 now ends at 6.
        directory.emplace_back(span.rawName, static_cast<std::uint32_t>(out.position()));
    }
    out.writeBytes(records);
    const auto rawName = Scramble(MacRoman::Encode(sectionName).value_or(std::string()));
    if (!records.empty())
        directory.emplace_back(rawName, static_cast<std::uint32_t>(out.position()));
    if (directory.empty())
        return std::string();
    for (const auto& [name, end] : directory) {
        out.writePString(name);
        // The last end written equals the length of all records and fills the final four bytes,
        // where ParseLayout looks for the directory's start.
        out.writeInt32(static_cast<std::int32_t>(end));
    }
    return out.take();
}
} // namespace KorviaPrefsFormat
