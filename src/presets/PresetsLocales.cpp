/*
 * Defines the getters for the presets' messages, each generated by one macro from a name and an
 * English text. A getter hands its key, that text and the requested language to
 * LookupLocalizedText and returns the result.
 */
#include "presets/PresetsLocales.h"

#include "texts/LocalizedText.h"

// The key is built from the getter's own identifier, so kPresetsFileNotSavedMESSAGE is looked up
// as "Locales.kPresetsFileNotSavedMESSAGE", and renaming a getter changes its key as well. The
// default for language stands in the header and must not be repeated here, since C++ accepts a
// default argument only once in the same scope.
#define SIVLO_PRESETS_LOCALE(name, englishDefault)                                          \
    std::string name(std::string_view language)                                            \
    {                                                                                      \
        return LookupLocalizedText("Locales." #name, englishDefault, language);            \
    }

namespace Locales
{
// No getter takes values for %1 and %2, so these have to be filled in after the lookup. A text
// split over several lines is still one macro argument, because adjacent string literals are
// joined and commas inside quotes do not separate arguments.
SIVLO_PRESETS_LOCALE(kPresetsFileNotSavedMESSAGE, "Your presets could not be saved.")
SIVLO_PRESETS_LOCALE(kPresetsFileNotSavedEXPLANATION,
                     "Sivlo could not write the file \"%1\" (%2). Your last change to the presets was not kept.")
SIVLO_PRESETS_LOCALE(kPresetsFileNotReadMESSAGE, "Your presets could not be read.")
SIVLO_PRESETS_LOCALE(kPresetsFileNotReadEXPLANATION,
                     "Sivlo could not read the file \"%1\" (%2). It will not change that file until it can be read.")
SIVLO_PRESETS_LOCALE(kPresetsFileSetAsideMESSAGE, "Your damaged presets file was kept aside.")
SIVLO_PRESETS_LOCALE(kPresetsFileSetAsideEXPLANATION,
                     "Sivlo moved the damaged file \"%1\" to \"%2\" and keeps your presets in a new file "
                     "from now on. The presets of the damaged file are not in the new one.")
SIVLO_PRESETS_LOCALE(kPresetsFolderNotCreatedMESSAGE, "The folder for your presets could not be created.")
SIVLO_PRESETS_LOCALE(kPresetsFolderNotCreatedEXPLANATION,
                     "Sivlo could not create the folder \"%1\" (%2). Presets cannot be saved until it exists.")
SIVLO_PRESETS_LOCALE(kPresetsFileNameNotStorableMESSAGE, "This name cannot be used for a preset.")
SIVLO_PRESETS_LOCALE(kPresetsFileNameNotMacRomanEXPLANATION,
                     "The name \"%1\" holds characters that a presets file cannot store. Please use only "
                     "letters, digits and signs of Western European languages and try again.")
SIVLO_PRESETS_LOCALE(kPresetsFileNameTooLongEXPLANATION,
                     "The name \"%1\" is too long: a preset name can hold at most 255 characters.")
SIVLO_PRESETS_LOCALE(kPresetsFileTextNotStorableMESSAGE, "This replace entry cannot be saved.")
SIVLO_PRESETS_LOCALE(kPresetsFileTextNotMacRomanEXPLANATION,
                     "The text \"%1\" holds characters that a presets file cannot store. Please use only "
                     "letters, digits and signs of Western European languages and try again.")
SIVLO_PRESETS_LOCALE(kPresetsFileTextTooLongEXPLANATION,
                     "The text \"%1\" is too long: a replace entry can hold at most 32767 characters in each field.")
} // namespace Locales
