#pragma once

#include "engine/Globals.h"
#include "platform/core/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The plain-text file as a document window reads and writes it. Reading
// guesses the encoding from the first four bytes (Globals::GuessFileEncoding),
// decodes the whole file and drops a leading U+FEFF; line ends and every other
// character stay as the file has them. Writing puts EF BB BF before the text's
// UTF-8 and saves it as a file of the user's (AtomicFile::WriteUserFile): all
// or nothing, keeping the file's mode, owner, ACL and extended attributes,
// links and other names, and leaving alone a file the user may not write.
namespace TextFile
{
// A file larger than this is opened only after the user agreed.
inline constexpr std::uintmax_t kAskAboveBytes = 256ull * 1024 * 1024;

enum class ReadStatus
{
    Ok,
    TooLarge,   // above kAskAboveBytes and the caller did not allow it: ask, then read again
    CannotOpen, // missing, unreadable, or not a regular file (a folder, a FIFO, a device)
    NoMemory,   // the memory to read or decode it could not be had
};

struct ReadResult
{
    ReadStatus status = ReadStatus::CannotOpen;
    std::string text;  // UTF-8, when Ok
    std::string error; // the system's reason, when CannotOpen
    std::uintmax_t bytes = 0; // the file's size, when NoMemory
};

// Reads and decodes `file`. Only readable regular files are read; opening a
// FIFO or a device never waits. Memory that runs out on the way, in any
// encoding, gives NoMemory, everything read so far freed.
ReadResult Read(const std::filesystem::path& file, bool allowLarge = false);

// The text of a file's bytes in the guessed encoding, without a leading U+FEFF.
std::string Decode(std::string_view bytes);
// The same in a given encoding. UTF-8 that is not valid is read as Windows
// Latin 1 (every byte kept, the mark EF BB BF excepted); UTF-16 takes its
// byte order from a mark, else from where the zero bytes of its first units
// fall (Utf16::LooksLittleEndian); UCS-4 takes its order from a mark and is
// big-endian without one; a unit that holds no character (a lone surrogate,
// a cut-off last unit) gives U+FFFD.
std::string Decode(std::string_view bytes, Globals::FileEncoding encoding);

// The bytes written for `text`: EF BB BF and the text (already UTF-8).
std::string Encode(std::string_view text);

// Writes `text` to `file` (AtomicFile::WriteUserFile); False with the
// system's reason when it failed, the previous file then as it was. `fault`
// lets tests fail a step.
bool Save(const std::filesystem::path& file, std::string_view text, std::string& error,
          const AtomicFile::FaultHook& fault = {});
// The same with the text (already UTF-8) handed over in pieces while it is
// written (see AtomicFile::Source), so that a large text is never copied whole.
bool Save(const std::filesystem::path& file, const AtomicFile::Source& text, std::string& error,
          const AtomicFile::FaultHook& fault = {});
} // namespace TextFile
