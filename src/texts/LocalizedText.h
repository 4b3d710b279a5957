#pragma once

#include <string>
#include <string_view>

// The lookup behind every localised text: the text stored under `key` for
// `language` (empty: the user's current language), else `englishDefault`
// unchanged. Callable from any thread; holds no Qt.
std::string LookupLocalizedText(std::string_view key, std::string_view englishDefault,
                                std::string_view language);
