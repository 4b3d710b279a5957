#include "presets/PresetsAlerts.h"

#include "presets/KorviaPrefsFormat.h"
#include "presets/PresetsLocales.h"
#include "presets/PresetsText.h"
#include "texts/Locales.h"

#include <iostream>
#include <vector>

namespace
{
PresetsAlerts::Handler& CurrentHandler()
{
    static PresetsAlerts::Handler handler;
    return handler;
}

std::string Fill(std::string text, const std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string placeholder = "%" + std::to_string(i + 1);
        const auto at = text.find(placeholder);
        if (at != std::string::npos)
            text.replace(at, placeholder.size(), values[i]);
    }
    return text;
}

// A long text quoted in a message is cut after a few words, so that the message
// stays readable; the text itself is not touched.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < kShown) {
        if (!PresetsText::NextCodePoint(text, pos))
            ++pos;
        ++count;
    }
    if (pos >= text.size())
        return PresetsText::ReplaceInvalidUtf8(text);
    return PresetsText::ReplaceInvalidUtf8(text.substr(0, pos)) + "\u2026";
}
} // namespace

namespace PresetsAlerts
{
Handler SetHandler(Handler handler)
{
    auto previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

void Show(const PresetsAlert& alert)
{
    if (CurrentHandler()) {
        CurrentHandler()(alert);
        return;
    }
    std::cerr << "Sivlo: " << alert.message << ' ' << alert.explanation << '\n';
}

PresetsAlert DamagedFile(const std::filesystem::path& file)
{
    return {Locales::kCommandActionStoragePresetCorruptedMESSAGE(),
            Fill(Locales::kCommandActionStoragePresetCorruptedEXPLANATION(), {file.string()})};
}

PresetsAlert FileNotRead(const std::filesystem::path& file, std::string_view reason)
{
    return {Locales::kPresetsFileNotReadMESSAGE(),
            Fill(Locales::kPresetsFileNotReadEXPLANATION(), {file.string(), std::string(reason)})};
}

PresetsAlert FileNotSaved(const std::filesystem::path& file, std::string_view reason)
{
    return {Locales::kPresetsFileNotSavedMESSAGE(),
            Fill(Locales::kPresetsFileNotSavedEXPLANATION(), {file.string(), std::string(reason)})};
}

PresetsAlert FolderNotCreated(const std::filesystem::path& folder, std::string_view reason)
{
    return {Locales::kPresetsFolderNotCreatedMESSAGE(),
            Fill(Locales::kPresetsFolderNotCreatedEXPLANATION(), {folder.string(), std::string(reason)})};
}

PresetsAlert NameAlreadyUsed()
{
    return {Locales::kEditPresetWDAlreadyUsedMESSAGE(), Locales::kEditPresetWDAlreadyUsedEXPLANATION()};
}

std::optional<PresetsAlert> NameProblem(std::string_view name)
{
    using KorviaPrefsFormat::TextProblem;
    switch (KorviaPrefsFormat::CheckMacRomanField(name, KorviaPrefsFormat::kMaxNameBytes)) {
    case TextProblem::None:
        return std::nullopt;
    case TextProblem::NotMacRoman:
        return PresetsAlert{Locales::kPresetsFileNameNotStorableMESSAGE(),
                            Fill(Locales::kPresetsFileNameNotMacRomanEXPLANATION(), {Quoted(name)})};
    case TextProblem::TooLong:
        break;
    }
    return PresetsAlert{Locales::kPresetsFileNameNotStorableMESSAGE(),
                        Fill(Locales::kPresetsFileNameTooLongEXPLANATION(), {Quoted(name)})};
}

std::optional<PresetsAlert> ReplaceTextProblem(std::string_view text)
{
    using KorviaPrefsFormat::TextProblem;
    switch (KorviaPrefsFormat::CheckMacRomanField(text, KorviaPrefsFormat::kMaxStringBytes)) {
    case TextProblem::None:
        return std::nullopt;
    case TextProblem::NotMacRoman:
        return PresetsAlert{Locales::kPresetsFileTextNotStorableMESSAGE(),
                            Fill(Locales::kPresetsFileTextNotMacRomanEXPLANATION(), {Quoted(text)})};
    case TextProblem::TooLong:
        break;
    }
    return PresetsAlert{Locales::kPresetsFileTextNotStorableMESSAGE(),
                        Fill(Locales::kPresetsFileTextTooLongEXPLANATION(), {Quoted(text)})};
}
} // namespace PresetsAlerts
