/*
 * Supplies the error-report window's texts by handing a fixed key, an English default and the
 * caller's language to LookupLocalizedText. The getters keep no state and do not depend on each
 * other, so they can be called in any order. The keys are spelled out by hand: renaming a getter
 * does not rename its key, and both have to be changed together to keep the naming rule stated in
 * the header.
 */
#include "texts/KorviaDebugLocalizable.h"

#include "texts/LocalizedText.h"

namespace KorviaDebugLocalizable
{
std::string kErrorWD_Message(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_Message", "An error occurred.", language);
}

std::string kErrorWD_Submessage(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_Submessage",
                               "A detailed error log is available.", language);
}

std::string kErrorWD_ShowDetailBTN(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_ShowDetailBTN", "Show details", language);
}

std::string kErrorWD_HideDetailBTN(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_HideDetailBTN", "Hide details", language);
}

std::string kErrorWD_SaveBTN(std::string_view language)
{
    // The escape stands for the single ellipsis character, not three periods; a translation stored
    // under this key replaces the whole caption, ellipsis included.
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_SaveBTN", "Save As\u2026", language);
}

std::string kErrorWD_closeBTN(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_closeBTN", "Close", language);
}

std::string kErrorWD_quitBTN(std::string_view language)
{
    return LookupLocalizedText("KorviaDebugLocalizable.kErrorWD_quitBTN", "Quit", language);
}
} // namespace KorviaDebugLocalizable
