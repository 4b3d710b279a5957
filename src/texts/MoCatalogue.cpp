#include "texts/MoCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace {

constexpr std::uint32_t kMagic = 0x950412deu;
constexpr std::uint32_t kMagicSwapped = 0xde120495u;
constexpr std::size_t kHeaderSize = 28; // magic, revision, count, two table offsets, hash size and offset

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool ReadMagic()
    {
        std::uint32_t magic = 0;
        if (!Word(0, magic))
            return false;
        if (magic == kMagic)
            return true;
        if (magic == kMagicSwapped) {
            swapped_ = true;
            return true;
        }
        return false;
    }

    // The 32-bit word at `offset` in the file's own byte order.
    bool Word(std::uint64_t offset, std::uint32_t& value) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + offset);
        const std::uint32_t little = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        const std::uint32_t big = std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 |
                                  std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
        // The magic number read little-endian tells which order the writer used.
        value = swapped_ ? big : little;
        return true;
    }

    // String number `index` of the table at `tableOffset`: a length and an
    // offset, both checked against the file before the bytes are taken.
    bool String(std::uint64_t tableOffset, std::uint64_t index, std::string_view& text) const
    {
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        const std::uint64_t entry = tableOffset + index * 8;
        if (!Word(entry, length) || !Word(entry + 4, offset))
            return false;
        if (offset > bytes_.size() || bytes_.size() - offset < length)
            return false;
        text = bytes_.substr(offset, length);
        return true;
    }

private:
    std::string_view bytes_;
    bool swapped_ = false;
};

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            extra = 1;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            extra = 2;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    });
    return lower;
}

// The header entry names the character set of the translations. Our texts are
// UTF-8 throughout, so a catalogue in any other set would show as garbage:
// it is refused. A header without a charset is taken as UTF-8.
bool HeaderCharsetIsUtf8(std::string_view header)
{
    const std::string lower = Lower(header);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return true;
    std::size_t start = at + 8;
    std::size_t end = start;
    while (end < lower.size() && lower[end] != '\n' && lower[end] != ';' && lower[end] != ' ' &&
           lower[end] != '\r' && lower[end] != '\t')
        ++end;
    const std::string charset = lower.substr(start, end - start);
    return charset == "utf-8" || charset == "utf8" || charset == "us-ascii" || charset == "ascii" ||
           charset == "ansi_x3.4-1968";
}

// A plural entry holds its forms separated by NULs; the first is the one we use.
std::string_view FirstForm(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

std::optional<MoCatalogue> MoCatalogue::Parse(std::string_view bytes)
{
    if (bytes.size() < kHeaderSize || bytes.size() > kMaxFileSize)
        return std::nullopt;
    Reader reader(bytes);
    if (!reader.ReadMagic())
        return std::nullopt;
    std::uint32_t revision = 0;
    std::uint32_t count = 0;
    std::uint32_t originals = 0;
    std::uint32_t translations = 0;
    if (!reader.Word(4, revision) || !reader.Word(8, count) || !reader.Word(12, originals) ||
        !reader.Word(16, translations))
        return std::nullopt;
    if ((revision >> 16) > 1)
        return std::nullopt;
    // Both tables must lie inside the file: checked once here, in 64 bits, so
    // that a huge count can neither overflow nor make us loop for nothing.
    const std::uint64_t tableBytes = std::uint64_t(count) * 8;
    if (originals > bytes.size() || bytes.size() - originals < tableBytes ||
        translations > bytes.size() || bytes.size() - translations < tableBytes)
        return std::nullopt;

    MoCatalogue catalogue;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view original;
        std::string_view translation;
        if (!reader.String(originals, i, original) || !reader.String(translations, i, translation))
            return std::nullopt;
        if (original.empty()) {
            if (!HeaderCharsetIsUtf8(translation))
                return std::nullopt;
            continue;
        }
        const std::string_view id = FirstForm(original);
        const std::string_view text = FirstForm(translation);
        if (!IsValidUtf8(id) || !IsValidUtf8(text))
            return std::nullopt;
        if (text.empty())
            continue;
        catalogue.translations_.emplace(std::string(id), std::string(text));
    }
    return catalogue;
}

std::optional<MoCatalogue> MoCatalogue::Load(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto fileSize = std::filesystem::file_size(path, error);
    if (error || fileSize > kMaxFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(fileSize), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while we read it is taken as damaged, not as short.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return std::nullopt;
    return Parse(bytes);
}

const std::string* MoCatalogue::Find(std::string_view messageId) const
{
    const auto found = translations_.find(messageId);
    return found == translations_.end() ? nullptr : &found->second;
}
