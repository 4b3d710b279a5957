#include "document/core/TextFile.h"

#include "engine/strings/Utf16.h"
#include "engine/strings/Utf8.h"
#include "engine/strings/WesternCharsets.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace TextFile
{
namespace
{
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::uint8_t At(std::string_view bytes, std::size_t k)
{
    return static_cast<std::uint8_t>(bytes[k]);
}

std::string DecodeWindowsLatin1(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            text.push_back(c);
            continue;
        }
        // The five bytes the code page leaves undefined are kept as the C1
        // control characters of the same number, so that no byte is lost.
        const char32_t ch = WesternCharsets::WindowsLatin1Char(b);
        Utf8::Append(text, ch != 0 || b == 0 ? ch : static_cast<char32_t>(b));
    }
    return text;
}

std::string DecodeUtf8(std::string_view bytes)
{
    if (Utf8::IsValid(bytes)) return std::string(bytes);
    // A legacy file read as UTF-8 would turn its accented letters into U+FFFD.
    // A leading mark says the file meant to be UTF-8: it is no character of
    // the text, so it is dropped rather than read as three letters.
    const bool marked = bytes.substr(0, 3) == kUtf8Mark;
    return DecodeWindowsLatin1(marked ? bytes.substr(3) : bytes);
}

void AppendChecked(std::string& text, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    Utf8::Append(text, c);
}

std::string DecodeUtf16(std::string_view bytes)
{
    // A mark says the order; without one, the zero bytes of the text's
    // characters below U+0100 tell it.
    const bool markedLittle = bytes.size() >= 2 && At(bytes, 0) == 0xFF && At(bytes, 1) == 0xFE;
    const bool markedBig = bytes.size() >= 2 && At(bytes, 0) == 0xFE && At(bytes, 1) == 0xFF;
    const bool little = markedLittle || (!markedBig && Utf16::LooksLittleEndian(bytes));
    auto unit = [&](std::size_t k) -> char16_t {
        return little ? static_cast<char16_t>(At(bytes, k) | At(bytes, k + 1) << 8)
                      : static_cast<char16_t>(At(bytes, k) << 8 | At(bytes, k + 1));
    };
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    std::size_t k = 0;
    for (; k + 1 < bytes.size(); k += 2) {
        const char16_t u = unit(k);
        if (u < 0x80) {
            text.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && k + 3 < bytes.size()) {
            const char16_t low = unit(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                Utf8::Append(text, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                k += 2;
                continue;
            }
        }
        AppendChecked(text, u);
    }
    if (k < bytes.size()) Utf8::Append(text, 0xFFFD); // an odd last byte
    return text;
}

std::string DecodeUcs4(std::string_view bytes)
{
    // 00 00 FE FF is the big-endian mark (also the order without a mark);
    // 00 00 FF FE is the mark in the order that swaps the bytes of each half.
    const bool swappedHalves = bytes.size() >= 4 && At(bytes, 0) == 0 && At(bytes, 1) == 0 &&
                               At(bytes, 2) == 0xFF && At(bytes, 3) == 0xFE;
    std::string text;
    text.reserve(bytes.size());
    std::size_t k = 0;
    for (; k + 3 < bytes.size(); k += 4) {
        const std::uint32_t b0 = At(bytes, k), b1 = At(bytes, k + 1), b2 = At(bytes, k + 2), b3 = At(bytes, k + 3);
        const std::uint32_t c = swappedHalves ? (b1 << 24 | b0 << 16 | b3 << 8 | b2) : (b0 << 24 | b1 << 16 | b2 << 8 | b3);
        AppendChecked(text, static_cast<char32_t>(c));
    }
    if (k < bytes.size()) Utf8::Append(text, 0xFFFD); // a cut-off last unit
    return text;
}
} // namespace

std::string Decode(std::string_view bytes, Globals::FileEncoding encoding)
{
    std::string text;
    switch (encoding) {
    case Globals::FileEncoding::UTF8: text = DecodeUtf8(bytes); break;
    case Globals::FileEncoding::UTF16: text = DecodeUtf16(bytes); break;
    case Globals::FileEncoding::UCS4: text = DecodeUcs4(bytes); break;
    }
    if (text.starts_with(kUtf8Mark)) text.erase(0, kUtf8Mark.size());
    return text;
}

std::string Decode(std::string_view bytes)
{
    return Decode(bytes, Globals::GuessFileEncodingOfBytes(bytes.substr(0, 4)));
}

namespace
{
// Decode for bytes the caller gives up: valid UTF-8 (the usual file) becomes
// the text itself instead of a copy, which on a large file saves the time of
// the copy and as much memory again at the peak of opening it.
std::string DecodeOwned(std::string&& bytes)
{
    const Globals::FileEncoding encoding = Globals::GuessFileEncodingOfBytes(std::string_view(bytes).substr(0, 4));
    if (encoding != Globals::FileEncoding::UTF8 || !Utf8::IsValid(bytes)) return Decode(bytes, encoding);
    std::string text = std::move(bytes);
    if (text.starts_with(kUtf8Mark)) text.erase(0, kUtf8Mark.size());
    return text;
}

ReadResult OutOfMemory(const std::filesystem::path& file)
{
    ReadResult result;
    result.status = ReadStatus::NoMemory;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    result.bytes = error ? 0 : size;
    return result;
}
} // namespace

ReadResult Read(const std::filesystem::path& file, bool allowLarge)
{
    ReadResult result;
    const std::size_t limit = allowLarge ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(kAskAboveBytes);
    try {
        AtomicFile::ReadResult read = AtomicFile::ReadWhole(file, limit);
        switch (read.status) {
        case AtomicFile::ReadStatus::Ok:
            result.status = ReadStatus::Ok;
            result.text = DecodeOwned(std::move(read.bytes));
            break;
        case AtomicFile::ReadStatus::TooLarge:
            result.status = ReadStatus::TooLarge;
            break;
        case AtomicFile::ReadStatus::Missing:
        case AtomicFile::ReadStatus::Failed:
            result.status = ReadStatus::CannotOpen;
            result.error = read.error;
            break;
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory(file);
    } catch (const std::length_error&) {
        // A text longer than a string can hold: memory it could never have.
        return OutOfMemory(file);
    }
    return result;
}

std::string Encode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(kUtf8Mark.size() + text.size());
    bytes.append(kUtf8Mark);
    bytes.append(text);
    return bytes;
}

bool Save(const std::filesystem::path& file, std::string_view text, std::string& error, const AtomicFile::FaultHook& fault)
{
    // The mark and the text go out one after the other: a large text is not
    // copied once more only to put three bytes before it.
    return AtomicFile::WriteUserFile(file, [text](const AtomicFile::Put& put) { return put(kUtf8Mark) && put(text); },
                                     error, fault);
}

bool Save(const std::filesystem::path& file, const AtomicFile::Source& text, std::string& error,
          const AtomicFile::FaultHook& fault)
{
    return AtomicFile::WriteUserFile(file, [&text](const AtomicFile::Put& put) { return put(kUtf8Mark) && text(put); },
                                     error, fault);
}

} // namespace TextFile
