#pragma once

#include "texts/LocalizedText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace texts_test {

// Writes a gettext catalogue (.mo) byte by byte from the format's layout: a
// 28-byte header, the table of message ids, the table of translations, then
// the strings, each followed by a NUL. Kept apart from the reader under test.
inline std::string BuildMo(std::map<std::string, std::string> entries, bool bigEndian = false)
{
    std::string out;
    auto word = [&out, bigEndian](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? (3 - i) * 8 : i * 8;
            out.push_back(static_cast<char>((value >> shift) & 0xff));
        }
    };
    const auto count = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + count * 8;
    std::uint32_t strings = translations + count * 8;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);
    word(strings);
    std::string pool;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idSlots;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> textSlots;
    for (const auto& [id, text] : entries) {
        idSlots.emplace_back(static_cast<std::uint32_t>(id.size()), strings + static_cast<std::uint32_t>(pool.size()));
        pool += id;
        pool.push_back('\0');
    }
    for (const auto& [id, text] : entries) {
        textSlots.emplace_back(static_cast<std::uint32_t>(text.size()), strings + static_cast<std::uint32_t>(pool.size()));
        pool += text;
        pool.push_back('\0');
    }
    for (const auto& [length, offset] : idSlots) {
        word(length);
        word(offset);
    }
    for (const auto& [length, offset] : textSlots) {
        word(length);
        word(offset);
    }
    return out + pool;
}

inline const std::string kUtf8Header = "Content-Type: text/plain; charset=UTF-8\n";

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sivlo-texts.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Puts `bytes` where the lookup looks for the catalogue of `language`.
    void WriteCatalogue(const std::string& language, const std::string& bytes) const
    {
        const auto folder = path_ / language / "LC_MESSAGES";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "sivlo.mo", std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

// Sets the language variables and the catalogue folder for one test and puts
// back what was there before; the lookup forgets what it had read both times.
class ScopedLocaleEnvironment {
public:
    ScopedLocaleEnvironment()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        ResetLocalizedTextsForTesting();
    }
    ~ScopedLocaleEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        ResetLocalizedTextsForTesting();
    }
    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

    // An empty value leaves the variable unset.
    void Set(const char* name, const std::string& value)
    {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
        ResetLocalizedTextsForTesting();
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "SIVLO_LOCALE_DIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace texts_test
