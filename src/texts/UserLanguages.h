#pragma once

#include <string>
#include <string_view>
#include <vector>

// The desktop's language settings, as the environment gives them.
struct LocaleEnvironment {
    std::string language;   // LANGUAGE: a colon-separated list of preferred languages
    std::string lcAll;      // LC_ALL
    std::string lcMessages; // LC_MESSAGES
    std::string lang;       // LANG

    // The values of this process's environment (absent variables read as empty).
    static LocaleEnvironment FromProcess();
};

// The names of the catalogues to try for a text, best first: for "pt_BR.UTF-8"
// "pt_BR" then "pt". `request` names the languages the caller wants, as a
// colon-separated list of locale names; empty means the user's own, from
// LANGUAGE, then the first set of LC_ALL, LC_MESSAGES and LANG. The list ends
// at the first English entry ("C", "POSIX" or any "en" locale), since the
// built-in texts are English: a user who puts English before French sees
// English, not French. Malformed entries are skipped, so the names are always
// safe to use as a folder name.
std::vector<std::string> CatalogueLanguages(std::string_view request, const LocaleEnvironment& environment);
