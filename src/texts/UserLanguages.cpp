/*
 * Turns locale settings into catalogue names, best first and without repeats. FromProcess takes a
 * snapshot of the environment; CatalogueLanguages picks entries from the request or from that
 * snapshot, has each one parsed, and adds its names from most to least specific. Entries stay
 * views into the caller's strings until ParseLocaleName copies their parts.
 */
#include "texts/UserLanguages.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsAsciiLetter(char c)
{
    // Plain comparisons do not depend on the C locale and accept negative chars, which
    // std::isalpha does not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool AllOf(std::string_view text, std::size_t maxLength, bool (*accept)(char))
{
    return !text.empty() && text.size() <= maxLength && std::all_of(text.begin(), text.end(), accept);
}

// One locale name, language[_TERRITORY][.codeset][@modifier], taken apart.
struct LocaleName {
    std::string language;
    std::string territory;
    std::string modifier;
};

std::optional<LocaleName> ParseLocaleName(std::string_view entry)
{
    LocaleName name;
    // The modifier is cut off first because it may hold an underscore, which the territory search
    // would otherwise find.
    if (const std::size_t at = entry.find('@'); at != std::string_view::npos) {
        name.modifier = std::string(entry.substr(at + 1));
        entry = entry.substr(0, at);
        if (!AllOf(name.modifier, 32, [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; }))
            return std::nullopt;
    }
    // The codeset does not choose a catalogue: ours are all UTF-8.
    entry = entry.substr(0, entry.find('.'));
    // "pt_BR.UTF-8" is down to "pt_BR" here and splits into "BR" and "pt"; "pt_" is refused
    // because AllOf fails on empty text.
    if (const std::size_t underscore = entry.find('_'); underscore != std::string_view::npos) {
        name.territory = std::string(entry.substr(underscore + 1));
        entry = entry.substr(0, underscore);
        if (!AllOf(name.territory, 8, IsAsciiAlnum))
            return std::nullopt;
    }
    name.language = std::string(entry);
    if (!AllOf(name.language, 8, IsAsciiLetter))
        return std::nullopt;
    return name;
}

void AddOnce(std::vector<std::string>& names, std::string name)
{
    // A repeat keeps its earlier place: "pt_BR:pt_PT" gives pt_BR, pt, pt_PT.
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

std::vector<std::string_view> SplitAtColons(std::string_view list)
{
    std::vector<std::string_view> entries;
    while (true) {
        const std::size_t colon = list.find(':');
        // Without a colon, npos makes substr take the whole rest. "de::fr" gives three entries,
        // and ParseLocaleName later refuses the empty one.
        entries.push_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        list = list.substr(colon + 1);
    }
    return entries;
}

} // namespace

LocaleEnvironment LocaleEnvironment::FromProcess()
{
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

std::vector<std::string> CatalogueLanguages(std::string_view request, const LocaleEnvironment& environment)
{
    std::vector<std::string_view> entries;
    if (!request.empty()) {
        entries = SplitAtColons(request);
    } else {
        if (!environment.language.empty())
            entries = SplitAtColons(environment.language);
        // The locale follows the LANGUAGE entries rather than replacing them: LANGUAGE "de" with
        // LANG "fr_FR" gives de, fr_FR, fr.
        for (const std::string* locale : {&environment.lcAll, &environment.lcMessages, &environment.lang}) {
            if (!locale->empty()) {
                entries.push_back(*locale);
                break;
            }
        }
    }

    std::vector<std::string> names;
    for (const std::string_view entry : entries) {
        // Checked before parsing, since "C" would pass as a language; the cut makes "C.UTF-8"
        // count too.
        const std::string_view bare = entry.substr(0, entry.find_first_of(".@"));
        if (bare == "C" || bare == "POSIX")
            break;
        const std::optional<LocaleName> name = ParseLocaleName(entry);
        if (!name)
            continue;
        // A modifier outranks the territory: sr@latin is closer to sr_RS@latin
        // than sr_RS, which is written in another script.
        const std::string modifier = name->modifier.empty() ? std::string() : "@" + name->modifier;
        const std::string full =
            name->territory.empty() ? std::string() : name->language + "_" + name->territory;
        if (!full.empty() && !modifier.empty())
            AddOnce(names, full + modifier);
        if (!modifier.empty())
            AddOnce(names, name->language + modifier);
        if (!full.empty())
            AddOnce(names, full);
        AddOnce(names, name->language);
        // The English names are already in the list when it ends: "en_GB:fr" gives en_GB, en.
        if (name->language == "en")
            break;
    }
    return names;
}
