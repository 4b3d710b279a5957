#include "texts/LocalizedText.h"

std::string LookupLocalizedText(std::string_view, std::string_view englishDefault, std::string_view)
{
    return std::string(englishDefault);
}
