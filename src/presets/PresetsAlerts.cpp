/*
 * Builds the user messages about presets and delivers them. The builder functions pair a short
 * localised message with an explanation, filled in where needed with paths, reasons or quoted
 * text, and only return the alert. Show hands an alert to the one installed handler, or to the
 * standard error stream when there is none. That handler is shared by the whole process, and
 * SetHandler swaps it without locking.
 */
#include "presets/PresetsAlerts.h"

#include "engine/Globals.h"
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
    // A local static is made on the first call, so a handler can be installed even while other
    // static objects are being initialised.
    static PresetsAlerts::Handler handler;
    return handler;
}

// A long text quoted in a message is cut after a few words, so that the message
// stays readable; the text itself is not touched.
std::string Quoted(std::string_view text)
{
    // Counted in characters, not bytes: a text of 40 characters is shown whole, and one of 41 is
    // cut to its first 40 plus an ellipsis.
    constexpr std::size_t kShown = 40;
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < kShown) {
        // A byte that starts no valid character counts as one shown character; stepping over it
        // here keeps the loop moving.
        if (!PresetsText::NextCodePoint(text, pos))
            ++pos;
        ++count;
    }
    if (pos >= text.size())
        return PresetsText::ReplaceInvalidUtf8(text);
    // The cut falls between characters, since pos stops only at their boundaries.
    return PresetsText::ReplaceInvalidUtf8(text.substr(0, pos)) + "\u2026";
}
} // namespace

namespace PresetsAlerts
{
Handler SetHandler(Handler handler)
{
    // The old handler must be moved out before the assignment overwrites it; ScopedHandler depends
    // on getting it back.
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
            Globals::FormatString(Locales::kCommandActionStoragePresetCorruptedEXPLANATION(), {file.string()})};
}

PresetsAlert FileNotRead(const std::filesystem::path& file, std::string_view reason)
{
    return {Locales::kPresetsFileNotReadMESSAGE(),
            Globals::FormatString(Locales::kPresetsFileNotReadEXPLANATION(), {file.string(), std::string(reason)})};
}

PresetsAlert FileNotSaved(const std::filesystem::path& file, std::string_view reason)
{
    return {Locales::kPresetsFileNotSavedMESSAGE(),
            Globals::FormatString(Locales::kPresetsFileNotSavedEXPLANATION(), {file.string(), std::string(reason)})};
}

PresetsAlert FileSetAside(const std::filesystem::path& file, const std::filesystem::path& aside)
{
    return {Locales::kPresetsFileSetAsideMESSAGE(),
            Globals::FormatString(Locales::kPresetsFileSetAsideEXPLANATION(), {file.string(), aside.string()})};
}

PresetsAlert FolderNotCreated(const std::filesystem::path& folder, std::string_view reason)
{
    return {Locales::kPresetsFolderNotCreatedMESSAGE(),
            Globals::FormatString(Locales::kPresetsFolderNotCreatedEXPLANATION(), {folder.string(), std::string(reason)})};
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
                            Globals::FormatString(Locales::kPresetsFileNameNotMacRomanEXPLANATION(), {Quoted(name)})};
    case TextProblem::TooLong:
        // Leaves the switch for the too-long message below, so that every path ends in a return.
        break;
    }
    return PresetsAlert{Locales::kPresetsFileNameNotStorableMESSAGE(),
                        Globals::FormatString(Locales::kPresetsFileNameTooLongEXPLANATION(), {Quoted(name)})};
}

// The same test as in NameProblem, but with the limit of a String value, 32767 bytes instead of
// 255.
std::optional<PresetsAlert> ReplaceTextProblem(std::string_view text)
{
    using KorviaPrefsFormat::TextProblem;
    switch (KorviaPrefsFormat::CheckMacRomanField(text, KorviaPrefsFormat::kMaxStringBytes)) {
    case TextProblem::None:
        return std::nullopt;
    case TextProblem::NotMacRoman:
        return PresetsAlert{Locales::kPresetsFileTextNotStorableMESSAGE(),
                            Globals::FormatString(Locales::kPresetsFileTextNotMacRomanEXPLANATION(), {Quoted(text)})};
    case TextProblem::TooLong:
        break;
    }
    return PresetsAlert{Locales::kPresetsFileTextNotStorableMESSAGE(),
                        Globals::FormatString(Locales::kPresetsFileTextTooLongEXPLANATION(), {Quoted(text)})};
}
} // namespace PresetsAlerts
