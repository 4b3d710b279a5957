#pragma once

#include <string>
#include <string_view>

// The lookup behind every localised text: the text stored under `key` for
// `language` (empty: the user's current language), else `englishDefault`
// unchanged. Callable from any thread; holds no Qt.
//
// Translations are gettext catalogues named "sivlo.mo" whose message ids are
// the keys, found as <folder>/<language>/LC_MESSAGES/sivlo.mo in, in this
// order: the folder named by SIVLO_LOCALE_DIR, share/sivlo/locale beside the
// program's installation, and the installed data folder's "locale". A
// non-empty `language` is a colon-separated list of locale names ("pt_BR").
std::string LookupLocalizedText(std::string_view key, std::string_view englishDefault,
                                std::string_view language);

// Forgets the user's language and every catalogue read so far, so that the next
// lookup reads the environment and the files again. The program never needs
// this (its language and files do not change while it runs); tests that change
// them do. Not to be called while other threads look texts up.
void ResetLocalizedTextsForTesting();
