#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One compiled gettext catalogue (a .mo file): message ids and their
// translations. The file comes from outside the program, so every count, offset
// and length is checked against the file's size before it is used; a catalogue
// that fails any check is refused as a whole rather than half read.
class MoCatalogue {
public:
    // Catalogues larger than this are refused: ours hold a few hundred short texts.
    static constexpr std::size_t kMaxFileSize = 16u * 1024u * 1024u;

    // The catalogue held in `bytes`, or nothing when the bytes are not a sound
    // catalogue whose texts are UTF-8.
    static std::optional<MoCatalogue> Parse(std::string_view bytes);

    // The catalogue in the file at `path`, or nothing when it is missing,
    // unreadable, too large or damaged.
    static std::optional<MoCatalogue> Load(const std::filesystem::path& path);

    // The translation of `messageId`, or null when the catalogue has none.
    // Untranslated (empty) entries count as none.
    const std::string* Find(std::string_view messageId) const;

    std::size_t size() const { return translations_.size(); }

private:
    std::map<std::string, std::string, std::less<>> translations_;
};
